#pragma once
// Starting a service program the way a service manager does: in a session of its
// own, not a child of the caller (it outlives the caller and is never left behind
// as the caller's zombie), working folder "/", standard input from /dev/null,
// standard output and error appended to a file, no other inherited descriptor,
// default signal handling.

#include <string>
#include <sys/types.h>
#include <vector>

namespace findlark {

// Starts command[0] (a full path) with the arguments that follow and exactly the
// given environment ("NAME=value" entries). Output goes to outputPath, or to
// /dev/null when that cannot be opened. Returns the program's pid once it has been
// executed; raises EOSError when it cannot be started.
pid_t StartDetached(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                    const std::string& outputPath);

}  // namespace findlark
