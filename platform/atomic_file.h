#pragma once
// Whole-file replacement that readers never see half done, and the lock that
// serialises writers of one file across processes.

#include <string>
#include <string_view>
#include <sys/types.h>

namespace findlark {

// An exclusive flock on a lock file (created with mode 0600 when missing), held for
// the object's life. Separate objects exclude each other also within one process.
class TFileLock {
public:
    explicit TFileLock(const std::string& lockPath);
    ~TFileLock();
    TFileLock(const TFileLock&) = delete;
    TFileLock& operator=(const TFileLock&) = delete;

private:
    int FHandle;
};

// Reads the whole file into content; false when it does not exist. Other failures
// raise EOSError naming the file.
bool ReadWholeFile(const std::string& path, std::string& content);

// The temporaries ReplaceFileAtomically makes are named <path>.tmp.XXXXXX.
std::string TemporaryPrefix(const std::string& path);

// Writes content to a new temporary file in the same folder, syncs it, renames it
// over path and syncs the folder: the path shows either the old or the new content,
// also after a crash. The new file gets the given mode and belongs to the caller.
// Call with the file's lock held: temporaries left by a writer that died are
// removed first. Raises EOSError; the old file then stays as it was.
void ReplaceFileAtomically(const std::string& path, std::string_view content, mode_t mode);

}  // namespace findlark
