/*
 * Handles files on POSIX: an exclusive flock held for an object's lifetime, reading a whole
 * regular file, and replacing a file through a synced temporary file and rename. Temporaries are
 * named TemporaryPrefix(path) plus mkostemp's six-character suffix. That naming lets a later
 * replace delete leftovers from an interrupted one. Each error raises EOSError with the errno and
 * a message naming the action and the path.
 */
#include "platform/atomic_file.h"

#include "platform/errors.h"
#include "platform/paths.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace findlark {
namespace {

[[noreturn]] void RaiseFileError(int code, const std::string& what, const std::string& path) {
    // The message reads as the action, the path, then the system's text for code.
    throw EOSError(code, what + " " + path + ": " + SystemErrorText(code, SysErrorMessage(code)));
}

// Closes a descriptor on every way out.
class TDescriptor {
public:
    // Takes ownership of handle; a negative handle is ignored.
    explicit TDescriptor(int handle) : FHandle(handle) {}
    ~TDescriptor() {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TDescriptor(const TDescriptor&) = delete;
    TDescriptor& operator=(const TDescriptor&) = delete;
    int Get() const { return FHandle; }
    // Hands the handle over and stores -1, so the destructor does not close it again.
    int Release() {
        const int handle = FHandle;
        FHandle = -1;
        return handle;
    }

private:
    int FHandle;
};

std::string FileNamePart(const std::string& path) {
    const auto slash = path.find_last_of('/');
    // With no "/" the whole path is the name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Deletes files whose name is the prefix plus exactly six characters, the length mkostemp's XXXXXX
// fills. The names are collected before unlinking, and an unreadable folder or a failed unlink is
// ignored.
void RemoveStaleTemporaries(const std::string& path) {
    const std::string folder = ExtractFileDir(path);
    const std::string prefix = FileNamePart(TemporaryPrefix(path));
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr)
        return;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name.size() == prefix.size() + 6 && name.starts_with(prefix))
            stale.emplace_back(name);
    }
    ::closedir(directory);
    for (const auto& name : stale)
        ::unlink((folder + "/" + name).c_str());
}

void WriteAll(int handle, std::string_view content, const std::string& path) {
    while (!content.empty()) {
        // write may take only part of the content, so the loop advances by what was written and
        // retries after EINTR.
        const ssize_t written = ::write(handle, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            RaiseFileError(errno, "Cannot write", path);
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
}

}  // namespace

TFileLock::TFileLock(const std::string& lockPath)
    : FHandle(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
    if (FHandle < 0)
        RaiseFileError(errno, "Cannot open the lock file", lockPath);
    // Blocks until the exclusive lock is granted. If the constructor throws, the destructor does
    // not run, so the handle is closed here first.
    while (::flock(FHandle, LOCK_EX) != 0) {
        if (errno == EINTR)
            continue;
        const int code = errno;
        ::close(FHandle);
        RaiseFileError(code, "Cannot lock", lockPath);
    }
}

// Closing the descriptor releases the flock.
TFileLock::~TFileLock() { ::close(FHandle); }

// Returns false only when the file does not exist, leaving content untouched. Every other failure
// raises.
bool ReadWholeFile(const std::string& path, std::string& content) {
    // Non-blocking, so that a FIFO put in the file's place cannot hang the reader.
    TDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.Get() < 0) {
        if (errno == ENOENT)
            return false;
        RaiseFileError(errno, "Cannot open", path);
    }
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        RaiseFileError(errno, "Cannot read", path);
    // A directory is reported as EISDIR and any other non-regular file as EINVAL.
    if (!S_ISREG(info.st_mode))
        RaiseFileError(S_ISDIR(info.st_mode) ? EISDIR : EINVAL, "Not a regular file:", path);
    // Cleared only once the file is known to be readable.
    content.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t count = ::read(file.Get(), buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            RaiseFileError(errno, "Cannot read", path);
        }
        if (count == 0)
            return true;
        content.append(buffer, static_cast<std::size_t>(count));
    }
}

std::string TemporaryPrefix(const std::string& path) { return path + ".tmp."; }

void ReplaceFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
    // Clears leftovers of earlier interrupted replaces before making a new temporary.
    RemoveStaleTemporaries(path);
    std::string temporary = TemporaryPrefix(path) + "XXXXXX";
    TDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (file.Get() < 0)
        RaiseFileError(errno, "Cannot create a temporary file beside", path);
    try {
        WriteAll(file.Get(), content, temporary);
        // mkostemp creates the file with mode 0600, so the wanted mode is set explicitly.
        if (::fchmod(file.Get(), mode) != 0)
            RaiseFileError(errno, "Cannot set the mode of", temporary);
        // Synced before the rename, so the final name never refers to unwritten data.
        if (::fsync(file.Get()) != 0)
            RaiseFileError(errno, "Cannot sync", temporary);
        // Released first so the TDescriptor does not close it twice. close can report a write
        // error that surfaced late.
        if (::close(file.Release()) != 0)
            RaiseFileError(errno, "Cannot write", temporary);
        // Both names are in the same folder, so the rename replaces path in one step.
        if (::rename(temporary.c_str(), path.c_str()) != 0)
            RaiseFileError(errno, "Cannot replace", path);
    } catch (...) {
        ::unlink(temporary.c_str());
        // The temporary is removed on any failure, and the same exception continues.
        throw;
    }
    // The rename is durable only once the folder is synced.
    const std::string folder = ExtractFileDir(path);
    TDescriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A failure here still raises, even though path already holds the new content.
    if (directory.Get() < 0 || ::fsync(directory.Get()) != 0)
        RaiseFileError(errno, "Cannot sync the folder", folder);
}

}  // namespace findlark
