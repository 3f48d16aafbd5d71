#pragma once
// Where the programs keep their files. System paths are absolute Linux paths that
// move below $FINDLARK_ROOT when that variable is set (tests, local runs and
// benchmarks use it to keep everything in a private folder); per-user paths follow
// HOME and XDG_CONFIG_HOME instead.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace findlark {

// An absolute system path, taken below $FINDLARK_ROOT when that is set and not
// empty. The environment is read at every call.
std::string MapSystemPath(std::string_view absolutePath);

std::string ServiceHivePath();      // /etc/findlark/system.reg
std::string DataFolderPath();       // /var/lib/brindlewood/findlark
std::string LogFolderPath();        // /var/log/findlark
std::string RunFolderPath();        // /run/findlark
std::string SyslogSocketPath();     // /dev/log
std::string SystemdUnitFolderPath();  // /etc/systemd/system
std::string PamConfigFolderPath();  // /etc/pam.d

// $XDG_CONFIG_HOME/findlark/user.reg; without an absolute XDG_CONFIG_HOME,
// ~/.config/findlark/user.reg (HOME, or the account's home folder).
std::string UserHivePath();

// Creates the folder and every missing parent with the given mode (less the
// umask); an existing folder is fine. Raises EOSError naming the folder that could
// not be made.
void ForceDirectories(const std::string& path, mode_t mode = 0755);

// The folder part of a path ("." for a bare name).
std::string ExtractFileDir(const std::string& path);

}  // namespace findlark
