/*
 * Builds the programs' file locations. System paths get the $FINDLARK_ROOT prefix, the user hive
 * path follows XDG_CONFIG_HOME or the home folder, and ForceDirectories makes a chain of folders
 * one level at a time. Environment reads the variable afresh on each call and treats an unset
 * variable as empty.
 */
#include "platform/paths.h"

#include "platform/errors.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace findlark {
namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

std::string WithoutTrailingSlashes(std::string path) {
    // A lone "/" is kept so the root stays a path, while "/a//" becomes "/a".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

std::string HomeFolder() {
    std::string home = Environment("HOME");
    if (!home.empty())
        return home;
    // getpwuid_r stores the entry's strings in this 16384-byte buffer. An entry that does not fit
    // makes the call fail and leads to the exception below.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir)
        return found->pw_dir;
    throw Exception("Cannot find the home folder: HOME is not set and the account has none");
}

}  // namespace

std::string MapSystemPath(std::string_view absolutePath) {
    // A root of "/srv/x/" becomes "/srv/x", so "/etc/pam.d" maps to "/srv/x/etc/pam.d". The plain
    // concatenation relies on absolutePath starting with a slash.
    const std::string root = WithoutTrailingSlashes(Environment("FINDLARK_ROOT"));
    if (root.empty() || root == "/")
        return std::string(absolutePath);
    return root + std::string(absolutePath);
}

std::string ServiceHivePath() { return MapSystemPath("/etc/findlark/system.reg"); }
std::string DataFolderPath() { return MapSystemPath("/var/lib/brindlewood/findlark"); }
std::string LogFolderPath() { return MapSystemPath("/var/log/findlark"); }
std::string RunFolderPath() { return MapSystemPath("/run/findlark"); }
std::string SyslogSocketPath() { return MapSystemPath("/dev/log"); }
std::string SystemdUnitFolderPath() { return MapSystemPath("/etc/systemd/system"); }
std::string PamConfigFolderPath() { return MapSystemPath("/etc/pam.d"); }

std::string UserHivePath() {
    // The XDG rules ignore a relative XDG_CONFIG_HOME.
    std::string config = WithoutTrailingSlashes(Environment("XDG_CONFIG_HOME"));
    if (config.empty() || config.front() != '/')
        config = WithoutTrailingSlashes(HomeFolder()) + "/.config";
    // An XDG_CONFIG_HOME of "/" is cleared so that the result is "/findlark/user.reg" rather than
    // starting with "//".
    if (config == "/")
        config.clear();
    return config + "/findlark/user.reg";
}

// "/a/b" gives "/a", "/a" gives "/", and "b" gives ".". A trailing slash is only cut off, so "/a/"
// gives "/a".
std::string ExtractFileDir(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

void ForceDirectories(const std::string& path, mode_t mode) {
    if (path.empty())
        throw EOSError(ENOENT, "Cannot create a folder with an empty name");
    // Walk down from the top so that each parent exists before its child is made.
    std::string::size_type position = 0;
    while (position != std::string::npos) {
        // Searching from position + 1 passes over a leading slash, so "/a/b" yields "/a" and then
        // "/a/b". Parts ending in a slash, which come from doubled or trailing slashes, are
        // skipped.
        position = path.find('/', position + 1);
        const std::string part = path.substr(0, position);
        if (part.empty() || part.back() == '/')
            continue;
        if (::mkdir(part.c_str(), mode) == 0)
            continue;
        // errno is saved before stat can overwrite it.
        const int error = errno;
        struct stat info {};
        if (::stat(part.c_str(), &info) == 0 && S_ISDIR(info.st_mode))
            continue;
        // mkdir reports EEXIST when a file that is not a folder holds the name. That is reported
        // as ENOTDIR, while other mkdir errors pass through unchanged.
        const int code = error == EEXIST ? ENOTDIR : error;
        throw EOSError(code, "Cannot create folder " + part + ": " + SystemErrorText(code, SysErrorMessage(code)));
    }
}

}  // namespace findlark
