/*
 * Sets or removes environment variables and records the earlier state of each one, value or
 * absent. The destructor then puts that state back by setting or unsetting the variable.
 */
#include "tests/support/scoped_environment.h"

#include <cstdlib>

namespace findlark::testsupport {
namespace {

void Apply(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

}  // namespace

TScopedEnvironment::TScopedEnvironment(const std::map<std::string, std::string>& variables) {
    for (const auto& [name, value] : variables) Set(name, value);
}

TScopedEnvironment::TScopedEnvironment(const std::string& name, const std::optional<std::string>& value) {
    Set(name, value);
}

TScopedEnvironment::~TScopedEnvironment() {
    for (const auto& [name, value] : FPrevious) Apply(name, value);
}

void TScopedEnvironment::Set(const std::string& name, const std::optional<std::string>& value) {
    const char* previous = std::getenv(name.c_str());
    // An absent variable is recorded as nullopt, so the destructor unsets it rather than setting
    // it to an empty value.
    FPrevious.emplace(name, previous != nullptr ? std::optional<std::string>(previous) : std::nullopt);
    Apply(name, value);
}

}  // namespace findlark::testsupport
