/*
 * Starts a program through a double fork. The caller forks an intermediate process, which opens a
 * new session, forks the program and exits at once, so the caller reaps only the intermediate and
 * the program is not its child. Both children report to the caller over a close-on-exec pipe as
 * fixed-size TReport records. The intermediate sends the program's pid or a fork error, and the
 * program sends an exec error only if execve returns. The caller waits for the intermediate, reads
 * the first record and then reads again. End of pipe there means the exec took place, because the
 * program's copy of the write end closed with it.
 */
#include "platform/service/detached_start.h"

#include "platform/errors.h"
#include "platform/service/descriptor.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <sys/wait.h>
#include <unistd.h>

namespace findlark {
namespace {

// What the intermediate process and the program report through the pipe.
struct TReport {
    enum TKind : int { rkStarted = 1, rkForkFailed = 2, rkExecFailed = 3 };
    int Kind;
    int Value;  // the pid for rkStarted, an errno value otherwise
};

// The pointers point into texts, which must outlive the vector and stay unchanged; the trailing
// nullptr ends the array as execve expects.
std::vector<char*> PointerVector(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const auto& text : texts)
        pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// From here on only async-signal-safe calls: the caller may have other threads,
// whose locks the forked copy inherits in whatever state they were.
void Report(int pipe, TReport::TKind kind, int value) {
    // One record is far below PIPE_BUF, so the write is atomic and the reader gets it whole or not
    // at all.
    const TReport report{kind, value};
    while (::write(pipe, &report, sizeof report) < 0 && errno == EINTR) {
    }
}

[[noreturn]] void RunProgram(char* const* arguments, char* const* environment, int input, int output, int pipe) {
    // Handlers are reset by execve anyway, but ignored signals stay ignored, so each one is set
    // back to SIG_DFL. The calls for SIGKILL and SIGSTOP simply fail.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &action, nullptr);
    // The blocked-signal mask survives execve, so it is cleared here.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // input and output carry O_CLOEXEC, but the copies made by dup2 do not, so only descriptors 0,
    // 1 and 2 reach the program.
    if (::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 || ::chdir("/") != 0) {
        Report(pipe, TReport::rkExecFailed, errno);
        ::_exit(127);
    }
    // Every other descriptor closes on exec; the report pipe stays usable until then.
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        // When close_range fails, each number up to 65535 is marked one by one; fcntl on a number
        // that is not open just fails.
        for (int handle = 3; handle < 65536; ++handle)
            ::fcntl(handle, F_SETFD, FD_CLOEXEC);
    }
    ::execve(arguments[0], arguments, environment);
    // Reached only when execve failed. The pipe end is still open, because close-on-exec acts only
    // on a successful exec.
    Report(pipe, TReport::rkExecFailed, errno);
    ::_exit(127);
}

// The intermediate is a fork child and so not a group leader, which lets setsid succeed; the
// program then runs in a new session without a controlling terminal.
[[noreturn]] void RunIntermediate(char* const* arguments, char* const* environment, int input, int output,
                                  int pipe) {
    ::setsid();
    const pid_t program = ::fork();
    if (program == 0)
        RunProgram(arguments, environment, input, output, pipe);
    if (program < 0)
        Report(pipe, TReport::rkForkFailed, errno);
    else
        Report(pipe, TReport::rkStarted, program);
    ::_exit(0);
}

// True only for a whole record; end of pipe (0) or a short read gives false.
bool ReadReport(int pipe, TReport& report) {
    for (;;) {
        const ssize_t count = ::read(pipe, &report, sizeof report);
        if (count < 0 && errno == EINTR)
            continue;
        return count == static_cast<ssize_t>(sizeof report);
    }
}

// O_APPEND lets successive runs add to one file; mode 0640 applies only when the file is created,
// less the umask.
int OpenOutput(const std::string& path) {
    const int handle = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOCTTY, 0640);
    return handle >= 0 ? handle : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
}

[[noreturn]] void RaiseStartError(int code, const std::string& program) {
    throw EOSError(code, "Cannot start " + program + ": " + SystemErrorText(code, SysErrorMessage(code)));
}

}  // namespace

pid_t StartDetached(const std::vector<std::string>& command, const std::vector<std::string>& environment,
                    const std::string& outputPath) {
    if (command.empty())
        throw EOSError(EINVAL, "No program to start");
    // The argument and environment arrays are built before fork so the children need no
    // allocation.
    const auto arguments = PointerVector(command);
    const auto variables = PointerVector(environment);
    TDescriptor input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    TDescriptor output(OpenOutput(outputPath));
    if (input.Get() < 0 || output.Get() < 0)
        RaiseStartError(errno, command.front());
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0)
        RaiseStartError(errno, command.front());
    TDescriptor reader(pipeEnds[0]);
    TDescriptor writer(pipeEnds[1]);

    const pid_t intermediate = ::fork();
    if (intermediate == 0)
        RunIntermediate(arguments.data(), variables.data(), input.Get(), output.Get(), writer.Get());
    if (intermediate < 0)
        RaiseStartError(errno, command.front());
    // The caller's write end must close here, or the second ReadReport would never see end of
    // pipe.
    writer.Close();
    int status = 0;
    // The intermediate exits right after its report, so this returns quickly and leaves no zombie;
    // its status is not used.
    while (::waitpid(intermediate, &status, 0) < 0 && errno == EINTR) {
    }

    TReport report{};
    // No whole record means the intermediate ended without reporting; ECHILD stands for that case.
    if (!ReadReport(reader.Get(), report))
        RaiseStartError(ECHILD, command.front());
    if (report.Kind != TReport::rkStarted)
        RaiseStartError(report.Value, command.front());
    const pid_t program = report.Value;
    // The pipe reaches its end when the program has been executed; a report before
    // that means execve failed.
    if (ReadReport(reader.Get(), report))
        RaiseStartError(report.Value, command.front());
    // For a missing program the child reports rkExecFailed with ENOENT, the second read gets it,
    // and "Cannot start /x: ..." is raised instead.
    return program;
}

}  // namespace findlark
