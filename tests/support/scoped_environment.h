#pragma once
// Sets environment variables of the test process for a scope and restores what they
// were before.

#include <map>
#include <optional>
#include <string>

namespace findlark::testsupport {

class TScopedEnvironment {
public:
    explicit TScopedEnvironment(const std::map<std::string, std::string>& variables);
    // Sets one variable, or without a value removes it.
    TScopedEnvironment(const std::string& name, const std::optional<std::string>& value);
    ~TScopedEnvironment();
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    void Set(const std::string& name, const std::optional<std::string>& value);

    std::map<std::string, std::optional<std::string>> FPrevious;
};

}  // namespace findlark::testsupport
