/*
 * Creates the folders and files of SMB test shares with fixed Unix modes, exact sizes, optional
 * last-write times and optional DOS attribute bits kept in the user.DOSATTRIB extended attribute.
 * MakeFolder and MakeFile create the node first, together with any missing parents, then store the
 * attributes, and set the time last. MakeTree builds large numbered trees with raw system calls,
 * creating each file relative to its folder's open descriptor. Each failure raises Exception with
 * the path and the system error text.
 */
#include "tests/lab/share_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/errors.h"

namespace findlark::lab {
namespace {

// These modes are applied by an explicit chmod or fchmod, because the mode passed to mkdir or open
// is reduced by the process umask.
constexpr mode_t kFolderMode = 0755;
constexpr mode_t kFileMode = 0644;

[[noreturn]] void Fail(const std::string& what, const std::filesystem::path& path, int code) {
    throw Exception(what + " " + path.string() + ": " + SysErrorMessage(code));
}

// floor rounds toward negative infinity, so tv_nsec stays in 0..999,999,999 as timespec requires:
// a time 1.5 s before the epoch becomes tv_sec -2 and tv_nsec 500,000,000.
timespec ToTimespec(TFileTime time) {
    const auto since = time.time_since_epoch();
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    timespec value{};
    value.tv_sec = static_cast<time_t>(seconds.count());
    value.tv_nsec = static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count());
    return value;
}

// Writes the low `bytes` bytes of value, lowest first; for value 0x22 and 4 bytes it appends 22 00
// 00 00.
void AppendLittleEndian(std::string& out, std::uint64_t value, int bytes) {
    for (int index = 0; index < bytes; ++index) out.push_back(static_cast<char>((value >> (8 * index)) & 0xff));
}

void MakeFolders(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) throw Exception("cannot make the folder " + path.string() + ": " + error.message());
}

}  // namespace

std::string DosAttributeBlob(std::uint32_t attributes) {
    // xattr_DOSATTRIB as Samba writes it: an empty legacy hex string and its padding,
    // version 5, the union level 5 and padding, the valid-field flags (attributes
    // only), the attributes, and the creation time (unused).
    std::string blob(2, '\0');
    // With the two leading zero bytes, the blob is always 2+2+2+2+4+4+8 = 24 bytes long.
    AppendLittleEndian(blob, 5, 2);
    AppendLittleEndian(blob, 5, 2);
    AppendLittleEndian(blob, 0, 2);
    AppendLittleEndian(blob, 0x1, 4);
    AppendLittleEndian(blob, attributes, 4);
    AppendLittleEndian(blob, 0, 8);
    return blob;
}

void SetDosAttributes(const std::filesystem::path& path, std::uint32_t attributes) {
    const std::string blob = DosAttributeBlob(attributes);
    if (::setxattr(path.c_str(), "user.DOSATTRIB", blob.data(), blob.size(), 0) != 0)
        Fail("cannot store the DOS attributes (user extended attributes) of", path, errno);
}

void SetModified(const std::filesystem::path& path, TFileTime time) {
    // The first element is the access time and the second the modification time, and both get the
    // same value; flag 0 follows a symbolic link to its target.
    const timespec times[2] = {ToTimespec(time), ToTimespec(time)};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) Fail("cannot set the time of", path, errno);
}

void MakeFolder(const std::filesystem::path& path, const TFolderSpec& details) {
    MakeFolders(path);
    if (::chmod(path.c_str(), kFolderMode) != 0) Fail("cannot set the mode of", path, errno);
    if (details.Attributes) SetDosAttributes(path, *details.Attributes);
    if (details.Modified) SetModified(path, *details.Modified);
}

void MakeFile(const std::filesystem::path& path, const TFileSpec& details) {
    if (path.has_parent_path()) MakeFolders(path.parent_path());
    // O_TRUNC empties an existing file, so afterwards its size is exactly details.Size.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
    if (fd < 0) Fail("cannot make the file", path, errno);
    int code = 0;
    // ftruncate extends the empty file with zero bytes, which gives the all-zero content the spec
    // describes. errno is saved before close so that close cannot overwrite it, and the descriptor
    // is closed before Fail raises.
    if (::fchmod(fd, kFileMode) != 0 || ::ftruncate(fd, static_cast<off_t>(details.Size)) != 0) code = errno;
    ::close(fd);
    if (code != 0) Fail("cannot fill the file", path, code);
    if (details.Attributes) SetDosAttributes(path, *details.Attributes);
    // The time is set last because ftruncate updates the modification time.
    if (details.Modified) SetModified(path, *details.Modified);
}

void MakeTree(const std::filesystem::path& root, int folders, int filesPerFolder, std::uint64_t fileSize) {
    MakeFolder(root);
    char name[32];
    for (int folder = 0; folder < folders; ++folder) {
        std::snprintf(name, sizeof name, "folder%04d", folder);
        const std::filesystem::path folderPath = root / name;
        // EEXIST is accepted, so a tree can be made again over an earlier one; its files are
        // truncated back to the given size.
        if (::mkdir(folderPath.c_str(), kFolderMode) != 0 && errno != EEXIST)
            Fail("cannot make the folder", folderPath, errno);
        if (::chmod(folderPath.c_str(), kFolderMode) != 0) Fail("cannot set the mode of", folderPath, errno);
        // Each folder is opened once, and its files are created with openat relative to it, so the
        // full path is not resolved again for every file.
        const int folderFd = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0) Fail("cannot open the folder", folderPath, errno);
        int code = 0;
        for (int file = 0; file < filesPerFolder && code == 0; ++file) {
            std::snprintf(name, sizeof name, "file%04d.dat", file);
            const int fd = ::openat(folderFd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode);
            if (fd < 0) {
                code = errno;
                break;
            }
            // O_TRUNC already leaves the file empty, so ftruncate is skipped for size 0.
            if (::fchmod(fd, kFileMode) != 0 || (fileSize > 0 && ::ftruncate(fd, static_cast<off_t>(fileSize)) != 0))
                code = errno;
            ::close(fd);
        }
        ::close(folderFd);
        if (code != 0) Fail("cannot make the files of", folderPath, code);
    }
}

}  // namespace findlark::lab
