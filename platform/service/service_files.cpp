/*
 * Checks service names and builds each file path of a service by appending the name and a fixed
 * suffix to the unit, run and log folders returned by the functions of platform/paths.h.
 */
#include "platform/service/service_files.h"

#include "platform/errors.h"
#include "platform/paths.h"

namespace findlark {
namespace {

// Plain ASCII ranges, so the result does not depend on the locale, unlike isalnum.
bool IsAlphanumeric(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

void ValidateServiceName(const std::string& name) {
    // "my-svc.1" passes, while "-x" fails on its first character and "a/b" fails on "/".
    bool valid = !name.empty() && name.size() <= 200 && IsAlphanumeric(name.front());
    for (const char c : name)
        valid = valid && (IsAlphanumeric(c) || c == '_' || c == '-' || c == '.' || c == ':');
    if (!valid)
        throw Exception("Invalid service name \"" + name +
                        "\": use letters, digits, \"_\", \"-\", \".\" and \":\", beginning with a letter or digit");
}

std::string UnitFilePath(const std::string& name) {
    return SystemdUnitFolderPath() + "/" + name + ".service";
}

std::string EnabledLinkPath(const std::string& name) {
    // The enabled link sits in the multi-user.target wants folder beside the unit file.
    return SystemdUnitFolderPath() + "/multi-user.target.wants/" + name + ".service";
}

// Each file type has its own suffix, so the files of one service do not clash in the run folder.
std::string PidFilePath(const std::string& name) { return RunFolderPath() + "/" + name + ".pid"; }
std::string StateFilePath(const std::string& name) { return RunFolderPath() + "/" + name + ".state"; }
std::string NotifySocketPath(const std::string& name) { return RunFolderPath() + "/" + name + ".notify"; }
std::string ServiceLockPath(const std::string& name) { return RunFolderPath() + "/" + name + ".lock"; }
std::string ServiceOutputPath(const std::string& name) { return LogFolderPath() + "/" + name + ".out"; }

}  // namespace findlark
