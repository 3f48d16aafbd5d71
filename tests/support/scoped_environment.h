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
    ~TScopedEnvironment();
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    std::map<std::string, std::optional<std::string>> FPrevious;
};

}  // namespace findlark::testsupport
