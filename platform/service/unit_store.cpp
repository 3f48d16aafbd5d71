/*
 * Keeps each service's unit file and its enabling symlink on disk. ReadUnit parses the unit file
 * and takes the start type from whether the link exists, WriteUnit replaces the file atomically
 * without touching the link, and LinkUnit creates or removes the link alone. Removing a missing
 * file is no error, but any failure to read the unit file is reported as a service that is not
 * installed.
 */
#include "platform/service/unit_store.h"

#include "platform/atomic_file.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "platform/service/service_files.h"
#include "platform/service/unit_file.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace findlark {
namespace {

[[noreturn]] void RaiseFileError(int code, const std::string& what, const std::string& path) {
    throw EOSError(code, what + " " + path + ": " + SystemErrorText(code, SysErrorMessage(code)));
}

// An absent file counts as removed, so removing twice, or removing what was never made, succeeds.
void RemoveFile(const std::string& path) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        RaiseFileError(errno, "Cannot remove", path);
}

}  // namespace

void RaiseNotInstalled(const std::string& name) {
    throw EOSError(ENOENT, "The service " + name + " is not installed");
}

bool UnitExists(const std::string& name) {
    struct stat info {};
    return ::stat(UnitFilePath(name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

TServiceConfig ReadUnit(const std::string& name) {
    ValidateServiceName(name);
    const std::string path = UnitFilePath(name);
    std::string text;
    if (!ReadWholeFile(path, text))
        RaiseNotInstalled(name);
    TServiceConfig config = ParseUnitFile(text, path);
    config.StartType = IsUnitEnabled(name) ? TServiceStartType::stAutomatic : TServiceStartType::stOnDemand;
    return config;
}

void WriteUnit(const std::string& name, const TServiceConfig& config) {
    // Formatting comes first, so an invalid configuration raises before any folder or file is
    // made.
    const std::string text = FormatUnitFile(config);
    ForceDirectories(SystemdUnitFolderPath());
    ReplaceFileAtomically(UnitFilePath(name), text, 0644);
}

void RemoveUnit(const std::string& name) {
    // The link goes first: if either removal raises, no link is left pointing at a removed unit
    // file.
    RemoveFile(EnabledLinkPath(name));
    RemoveFile(UnitFilePath(name));
}

bool IsUnitEnabled(const std::string& name) {
    struct stat info {};
    // lstat rather than stat, so a link whose target is missing still counts as enabled.
    return ::lstat(EnabledLinkPath(name).c_str(), &info) == 0;
}

void LinkUnit(const std::string& name, bool enabled) {
    const std::string link = EnabledLinkPath(name);
    if (!enabled) {
        RemoveFile(link);
        return;
    }
    if (IsUnitEnabled(name))
        return;
    ForceDirectories(ExtractFileDir(link));
    // Relative, so that the link stays right when the whole tree moves.
    if (::symlink(("../" + name + ".service").c_str(), link.c_str()) != 0 && errno != EEXIST)
        RaiseFileError(errno, "Cannot create", link);
}

}  // namespace findlark
