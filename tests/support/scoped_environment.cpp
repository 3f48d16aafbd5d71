#include "tests/support/scoped_environment.h"

#include <cstdlib>

namespace findlark::testsupport {

TScopedEnvironment::TScopedEnvironment(const std::map<std::string, std::string>& variables) {
    for (const auto& [name, value] : variables) {
        const char* previous = std::getenv(name.c_str());
        FPrevious[name] = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        ::setenv(name.c_str(), value.c_str(), 1);
    }
}

TScopedEnvironment::~TScopedEnvironment() {
    for (const auto& [name, value] : FPrevious) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

}  // namespace findlark::testsupport
