/*
 * Starts the helper with posix_spawn and holds its pid and the session's end of a socket pair
 * until the helper is reaped. The constructor moves the child's end above kSmbHelperSocket, lets
 * the spawn dup2 it into place, then closes the parent's copy. End and Kill both close the socket
 * and reap. End first waits out a grace time, with a pidfd when one opens. Reap records how the
 * helper ended for ExitDescription.
 */
#include "indexer/smb/smb_helper_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "indexer/smb/smb_session.h"
#include "platform/errors.h"
#include "platform/spawn.h"

extern char** environ;

namespace findlark::indexer {
namespace {

[[noreturn]] void RaiseStartError(const std::string& program, int code) {
    throw ESmbError(code, "Cannot start the SMB helper " + program + ": " + SysErrorMessage(code));
}

// Starts "program --smb-helper" with the socket as its kSmbHelperSocket, standard
// input and output reading and writing nothing, every other descriptor above standard
// error closed, and a process group of its own (a terminal's Ctrl-C must not reach it:
// the session ends it).
pid_t SpawnHelper(const std::string& program, int socket) {
    TSpawnActions actions;
    // The dup2 runs only in the child, so there the child's end appears as kSmbHelperSocket, while
    // the parent keeps its own number.
    TSpawnActions::Check(::posix_spawn_file_actions_adddup2(actions.Get(), socket, kSmbHelperSocket));
    TSpawnActions::Check(::posix_spawn_file_actions_addopen(actions.Get(), 0, "/dev/null", O_RDONLY, 0));
    TSpawnActions::Check(::posix_spawn_file_actions_addopen(actions.Get(), 1, "/dev/null", O_WRONLY, 0));
    // Closing everything above the helper socket keeps descriptors without close-on-exec from
    // reaching the helper.
    TSpawnActions::Check(::posix_spawn_file_actions_addclosefrom_np(actions.Get(), kSmbHelperSocket + 1));
    const TSpawnAttributes attributes(true);
    // The copies give posix_spawn the non-const char arrays it takes.
    std::string argument0 = program;
    std::string argument1 = kSmbHelperSwitch;
    char* arguments[] = {argument0.data(), argument1.data(), nullptr};
    pid_t pid = -1;
    TSpawnActions::Check(::posix_spawn(&pid, program.c_str(), actions.Get(), attributes.Get(), arguments, environ));
    return pid;
}

// A descriptor number above the helper's socket number, so that the spawn's dup2
// always makes a new descriptor (which drops close-on-exec).
int AboveHelperSocket(int descriptor) {
    if (descriptor > kSmbHelperSocket)
        return descriptor;
    // Takes the lowest free number above kSmbHelperSocket. The original is closed either way, and
    // errno is restored from the dup so the caller reports the dup's failure, not close's.
    const int moved = ::fcntl(descriptor, F_DUPFD_CLOEXEC, kSmbHelperSocket + 1);
    const int error = errno;
    ::close(descriptor);
    if (moved < 0)
        errno = error;
    return moved;
}

std::string DescribeStatus(int status) {
    if (WIFEXITED(status))
        return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        const char* text = ::sigdescr_np(number);
        // sigdescr_np can return null. Then only the number is shown; otherwise, for example,
        // "signal 9" is followed by its description in parentheses.
        return "signal " + std::to_string(number) + (text != nullptr ? std::string(" (") + text + ")" : std::string());
    }
    return "status " + std::to_string(status);
}

}  // namespace

TSmbHelperProcess::TSmbHelperProcess(const std::string& program) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        RaiseStartError(program, errno);
    FSocket = ends[0];
    const int childEnd = AboveHelperSocket(ends[1]);
    if (childEnd < 0) {
        const int error = errno;
        CloseSocket();
        RaiseStartError(program, error);
    }
    // A spawn failure raised as EOSError becomes ESmbError with the same code. Every failure path
    // closes both ends before raising.
    try {
        const int flags = ::fcntl(FSocket, F_GETFL);
        if (flags < 0 || ::fcntl(FSocket, F_SETFL, flags | O_NONBLOCK) != 0)
            RaiseStartError(program, errno);
        FPid = SpawnHelper(program, childEnd);
    } catch (const EOSError& error) {
        ::close(childEnd);
        CloseSocket();
        RaiseStartError(program, error.Code());
    } catch (...) {
        ::close(childEnd);
        CloseSocket();
        throw;
    }
    ::close(childEnd);
}

// The destructor grants one second before killing.
TSmbHelperProcess::~TSmbHelperProcess() { End(std::chrono::seconds(1)); }

void TSmbHelperProcess::CloseSocket() noexcept {
    if (FSocket >= 0)
        ::close(FSocket);
    FSocket = -1;
}

void TSmbHelperProcess::End(std::chrono::milliseconds grace) noexcept {
    CloseSocket();
    // Only a helper not yet reaped is waited for. One that outlives the grace is killed and then
    // reaped with a blocking wait.
    if (FPid > 0 && !WaitForExit(grace))
        Kill();
}

void TSmbHelperProcess::Kill() noexcept {
    if (FPid > 0)
        ::kill(FPid, SIGKILL);
    CloseSocket();
    Reap(true);
}

void TSmbHelperProcess::Reap(bool wait) noexcept {
    if (FPid <= 0)
        return;
    int status = 0;
    pid_t result;
    do
        result = ::waitpid(FPid, &status, wait ? 0 : WNOHANG);
    while (result < 0 && errno == EINTR);
    // FPid becomes -1 once reaped, so later calls do nothing and kill never reaches a reused pid.
    if (result == FPid) {
        FExitDescription = DescribeStatus(status);
        FPid = -1;
    } else if (result < 0) {
        // Somebody else reaped it (a SIGCHLD handler set to ignore): nothing to wait for.
        FPid = -1;
    }
}

bool TSmbHelperProcess::WaitForExit(std::chrono::milliseconds timeout) noexcept {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // A pidfd becomes readable when the process ends, so poll sleeps until exit or the deadline.
    // Without one, the loop falls back to 10 ms sleeps.
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, FPid, 0));
    for (;;) {
        Reap(false);
        if (FPid <= 0)
            break;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        if (pidfd >= 0) {
            pollfd entry{pidfd, POLLIN, 0};
            ::poll(&entry, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
    if (pidfd >= 0)
        ::close(pidfd);
    return FPid <= 0;
}

}  // namespace findlark::indexer
