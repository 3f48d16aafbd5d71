#pragma once
// Running other programs: a child that the caller waits for with a time limit (the
// service program starting itself with its install switches), and a child whose
// output the caller collects (systemctl).

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace findlark {

enum class TProcessOutcome {
    poNotStarted,
    poTimedOut,
    poExited,
};

struct TProcessResult {
    TProcessOutcome Outcome = TProcessOutcome::poNotStarted;
    // poExited: the exit code, or 128 + the signal number when a signal ended it.
    int ExitCode = 0;
    // poNotStarted: the errno value that kept it from starting.
    int Error = 0;
    // poTimedOut: the child, still running; the caller may signal and reap it.
    pid_t Pid = 0;
};

// Starts command[0] (a full path) with the arguments that follow, inheriting
// standard input, output and error but no other descriptor, and waits up to
// timeout for it to end.
TProcessResult RunProcessAndWait(const std::vector<std::string>& command, std::chrono::milliseconds timeout);

struct TProcessOutput {
    int ExitCode = 0;  // as in TProcessResult
    std::string Text;  // standard output and error, interleaved as written
};

// Runs command[0] (looked up in PATH when it has no "/") to its end with standard
// input from /dev/null and collects its output. Raises EOSError when it cannot
// be started.
TProcessOutput RunProcessForOutput(const std::vector<std::string>& command);

}  // namespace findlark
