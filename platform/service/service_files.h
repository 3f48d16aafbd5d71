#pragma once
// Where the service-control layer keeps a service's files. All paths follow the
// FINDLARK_ROOT mapping of the system paths.

#include <string>

namespace findlark {

// Raises findlark::Exception for a name that cannot name a unit file: it must be
// 1 to 200 characters of ASCII letters, digits, "_", "-", "." and ":", beginning
// with a letter or digit.
void ValidateServiceName(const std::string& name);

std::string UnitFilePath(const std::string& name);     // /etc/systemd/system/<name>.service
std::string EnabledLinkPath(const std::string& name);  // .../multi-user.target.wants/<name>.service

// Files of the standalone runner.
std::string PidFilePath(const std::string& name);           // /run/findlark/<name>.pid
std::string StateFilePath(const std::string& name);         // /run/findlark/<name>.state
std::string NotifySocketPath(const std::string& name);      // /run/findlark/<name>.notify
std::string ServiceLockPath(const std::string& name);       // /run/findlark/<name>.lock
std::string ServiceOutputPath(const std::string& name);     // /var/log/findlark/<name>.out

}  // namespace findlark
