#pragma once
// A program run by a test: started with its own arguments and extra environment,
// stopped with a signal, and killed when the test ends without having waited for it.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace findlark::testsupport {

class TChildProcess {
public:
    // Starts the program; stdout and stderr go to the given file (appended), or stay
    // the test's own when it is empty. Raises when the program cannot be started.
    TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment, const std::string& outputFile = "");
    ~TChildProcess();  // kills and reaps a child still running
    TChildProcess(const TChildProcess&) = delete;
    TChildProcess& operator=(const TChildProcess&) = delete;

    pid_t Pid() const noexcept { return FPid; }
    void Signal(int signal);

    // Waits for the program to end; its exit status (128 + signal number when a
    // signal ended it), or nothing when it is still running after the time-out.
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    bool Running();

private:
    pid_t FPid = -1;
    std::optional<int> FStatus;
};

// Runs a program to its end (killing it after the time-out) and gives its exit status
// and what it wrote to stdout and stderr together.
struct TRunResult {
    int Status = -1;
    std::string Output;
};
TRunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

void SleepMs(int milliseconds);

// Polls a condition every 50 ms until it holds or the time-out passes.
template <class TCondition>
bool WaitUntil(TCondition condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        SleepMs(50);
    }
    return true;
}

}  // namespace findlark::testsupport
