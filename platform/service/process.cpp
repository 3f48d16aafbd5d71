/*
 * Runs child processes in two ways. RunProcessAndWait spawns the program with posix_spawn, with
 * descriptors from 3 up closed, and gives it until a deadline. WaitForChild retries a non-blocking
 * waitpid and sleeps between tries on a pidfd or a 20 ms timer; a child still running at the
 * deadline is handed back by pid, unreaped. RunProcessForOutput spawns through PATH with standard
 * output and error sharing one pipe, reads until end of pipe, then reaps with a blocking waitpid.
 * ExitCodeOf folds each wait status into a single code.
 */
#include "platform/service/process.h"

#include "platform/errors.h"
#include "platform/service/descriptor.h"
#include "platform/spawn.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <csignal>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Both spawn calls pass the caller's own environment unchanged.
extern char** environ;

namespace findlark {
namespace {

std::vector<char*> ArgumentVector(const std::vector<std::string>& command) {
    std::vector<char*> arguments;
    for (const auto& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    return arguments;
}

// exit(3) gives 3, and an end by SIGTERM (15) gives 128 + 15 = 143. Any other status gives -1.
int ExitCodeOf(int status) {
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return -1;
}

// Reaps the child if it has ended; false while it runs.
bool TryReap(pid_t pid, int& exitCode) {
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(pid, &status, WNOHANG);
    while (result < 0 && errno == EINTR);
    // waitpid returns 0 while the child runs and pid once it has ended and been reaped.
    if (result == pid) {
        exitCode = ExitCodeOf(status);
        return true;
    }
    // Errors other than EINTR raise, for example ECHILD when this pid was already reaped.
    if (result < 0)
        RaiseOSError(errno);
    return false;
}

// Blocks until the child ends, retrying on EINTR.
int Reap(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            RaiseOSError(errno);
    }
    return ExitCodeOf(status);
}

// Waits for the child to end or the deadline to pass: through a pidfd when the
// kernel offers one, by polling otherwise.
bool WaitForChild(pid_t pid, std::chrono::steady_clock::time_point deadline, int& exitCode) {
    // pidfd_open returns -1 where it is unavailable; the descriptor then stays -1 and the loop
    // falls back to sleeping. A pidfd turns readable when the process ends.
    const TDescriptor pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    for (;;) {
        if (TryReap(pid, exitCode))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // The poll result is ignored because the next TryReap decides; each wait is capped at 1000
        // ms.
        if (pidfd.Get() >= 0) {
            pollfd entry{pidfd.Get(), POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(20)));
        }
    }
}

}  // namespace

TProcessResult RunProcessAndWait(const std::vector<std::string>& command, std::chrono::milliseconds timeout) {
    TProcessResult result;
    // An empty command is reported as poNotStarted with EINVAL rather than raised.
    if (command.empty()) {
        result.Error = EINVAL;
        return result;
    }
    TSpawnActions actions;
    // Closes every descriptor from 3 up in the child only, leaving 0 to 2 inherited.
    actions.Check(::posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3));
    const auto arguments = ArgumentVector(command);
    const TSpawnAttributes attributes;
    pid_t pid = 0;
    // posix_spawn returns its error rather than setting errno, and it does no PATH lookup.
    const int error =
        ::posix_spawn(&pid, command.front().c_str(), actions.Get(), attributes.Get(), arguments.data(), environ);
    if (error != 0) {
        result.Error = error;
        return result;
    }
    if (WaitForChild(pid, std::chrono::steady_clock::now() + timeout, result.ExitCode)) {
        result.Outcome = TProcessOutcome::poExited;
    } else {
        result.Outcome = TProcessOutcome::poTimedOut;
        // Pid is filled in only on timeout, for the caller to signal and reap.
        result.Pid = pid;
    }
    return result;
}

TProcessOutput RunProcessForOutput(const std::vector<std::string>& command) {
    if (command.empty())
        throw EOSError(EINVAL, "No program to run");
    int pipeEnds[2];
    // The child receives the write end only through the dup2 actions onto 1 and 2.
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        RaiseOSError(errno);
    TDescriptor reader(pipeEnds[0]);
    TDescriptor writer(pipeEnds[1]);
    pid_t pid = 0;
    int error = 0;
    {
        TSpawnActions actions;
        actions.Check(::posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0));
        actions.Check(::posix_spawn_file_actions_adddup2(actions.Get(), writer.Get(), 1));
        actions.Check(::posix_spawn_file_actions_adddup2(actions.Get(), writer.Get(), 2));
        actions.Check(::posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3));
        const TSpawnAttributes attributes;
        const auto arguments = ArgumentVector(command);
        error = ::posix_spawnp(&pid, command.front().c_str(), actions.Get(), attributes.Get(), arguments.data(),
                               environ);
    }
    // This process's write end must close before reading, or read would never return 0 while the
    // child runs or after it ends.
    writer.Close();
    if (error != 0)
        throw EOSError(error, "Cannot run " + command.front() + ": " + SystemErrorText(error, SysErrorMessage(error)));
    TProcessOutput output;
    char buffer[4096];
    // Reads until 0, when every holder of the write end, including the child's own children, has
    // closed it, or until an error other than EINTR.
    for (;;) {
        const ssize_t count = ::read(reader.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        output.Text.append(buffer, static_cast<std::size_t>(count));
    }
    // The child is reaped only after its output has ended.
    output.ExitCode = Reap(pid);
    return output;
}

}  // namespace findlark
