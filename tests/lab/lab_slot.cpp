#include "tests/lab/lab_slot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/errors.h"

namespace findlark::lab {
namespace {

std::string ReadAll(int fd) {
    std::string text;
    char buffer[512];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

}  // namespace

std::string TLabSlot::LockFolder() {
    std::error_code error;
    return std::filesystem::is_directory("/run/lock", error) ? "/run/lock/findlark-lab" : "/tmp/findlark-lab";
}

TLabSlot::TLabSlot() {
    for (int number = 0; number < kCount; ++number) {
        if (TryClaim(number)) return;
    }
    throw Exception("all " + std::to_string(kCount) + " test lab slots in " + LockFolder() + " are taken");
}

bool TLabSlot::TryClaim(int number) {
    const std::string path = LockFolder() + "/slot-" + std::to_string(number);
    // A releasing holder removes the file, and maybe the folder, while others open it:
    // whoever locked a file that is no longer the one at the path tries again.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (::mkdir(LockFolder().c_str(), 0755) != 0 && errno != EEXIST)
            throw Exception("cannot make " + LockFolder() + ": " + SysErrorMessage(errno));
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == ENOENT) continue;
            throw Exception("cannot open " + path + ": " + SysErrorMessage(errno));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int code = errno;
            ::close(fd);
            if (code == EWOULDBLOCK) return false;
            throw Exception("cannot lock " + path + ": " + SysErrorMessage(code));
        }
        struct stat opened {};
        struct stat current {};
        if (::fstat(fd, &opened) != 0 || ::stat(path.c_str(), &current) != 0 || opened.st_ino != current.st_ino ||
            opened.st_dev != current.st_dev) {
            ::close(fd);
            continue;
        }
        FNumber = number;
        FFile = fd;
        FPath = path;
        FPreviousFolder = ReadAll(fd);
        return true;
    }
    return false;
}

void TLabSlot::RecordFolder(const std::string& folder) {
    if (::ftruncate(FFile, 0) != 0 ||
        ::pwrite(FFile, folder.data(), folder.size(), 0) != static_cast<ssize_t>(folder.size()))
        throw Exception("cannot write " + FPath + ": " + SysErrorMessage(errno));
}

TLabSlot::~TLabSlot() {
    if (FFile < 0) return;
    // Removed while still locked: a process that opened the old file finds out that it
    // is no longer at the path and opens the path again.
    ::unlink(FPath.c_str());
    ::close(FFile);
    ::rmdir(LockFolder().c_str());
}

}  // namespace findlark::lab
