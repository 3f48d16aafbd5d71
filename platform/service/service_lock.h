#pragma once
// Serialises the changes to one service's files among threads and processes.

#include "platform/atomic_file.h"

#include <string>

namespace findlark {

class TServiceLock {
public:
    // Creates the run folder when needed; raises EOSError.
    explicit TServiceLock(const std::string& name);

private:
    static std::string Prepare(const std::string& name);
    TFileLock FLock;
};

}  // namespace findlark
