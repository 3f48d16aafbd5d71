/*
 * Starts a program as a child process in a process group of its own, with input from /dev/null
 * and, optionally, output and errors appended to a file, and then tracks its exit. TChildProcess
 * holds the pid and a cached status. Wait polls waitpid and records the status once; Running goes
 * through Wait, and Signal works only while no status is recorded. The destructor kills and reaps
 * the whole group unless a status was recorded. RunProgram joins these with a temporary output
 * file and a time-out.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <thread>

#include "tests/support/temp_dir.h"

extern char** environ;

namespace findlark::testsupport {

void SleepMs(int milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

TChildProcess::TChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment, const std::string& outputFile) {
    // Everything the child needs is prepared before fork: only async-signal-safe
    // calls happen between fork and exec.
    std::vector<std::string> argumentStore{program};
    argumentStore.insert(argumentStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of argumentStore, which stay alive in the parent's frame and
    // are copied into the child by fork until execve.
    for (auto& argument : argumentStore) argv.push_back(argument.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> merged;
    // Starts from the parent's environment. Entries without '=' are dropped, and the given
    // variables then replace any with the same name.
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) merged[name] = value;
    std::vector<std::string> environmentStore;
    for (const auto& [name, value] : merged) environmentStore.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (auto& entry : environmentStore) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int output = -1;
    if (!outputFile.empty()) {
        // O_APPEND lets output and errors share the file without overwriting each other. O_CLOEXEC
        // applies only to this descriptor, not to the copies that dup2 makes as 1 and 2.
        output = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (output < 0) throw std::runtime_error("cannot open " + outputFile);
    }
    FPid = ::fork();
    if (FPid < 0) throw std::runtime_error("fork failed");
    if (FPid == 0) {
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (output >= 0) {
            ::dup2(output, 1);
            ::dup2(output, 2);
        }
        const int input = ::open("/dev/null", O_RDONLY);
        if (input >= 0) ::dup2(input, 0);
        ::execve(program.c_str(), argv.data(), envp.data());
        ::_exit(127);
    }
    // The parent's copy of the file is no longer needed; the child keeps its own.
    if (output >= 0) ::close(output);
}

TChildProcess::~TChildProcess() {
    // Kills the group, then the pid itself, and reaps it so no zombie is left. This is skipped
    // once Wait has recorded a status, because that pid may already be reused.
    if (FPid > 0 && !FStatus) {
        ::kill(-FPid, SIGKILL);
        ::kill(FPid, SIGKILL);
        int status = 0;
        ::waitpid(FPid, &status, 0);
    }
}

void TChildProcess::Signal(int signal) {
    // The signal goes to the child alone, not to its group.
    if (FPid > 0 && !FStatus) ::kill(FPid, signal);
}

bool TChildProcess::Running() {
    // A zero time-out makes Wait check once without sleeping.
    return !Wait(std::chrono::milliseconds(0)).has_value();
}

std::optional<int> TChildProcess::Wait(std::chrono::milliseconds timeout) {
    // waitpid reports an exit only once, so the first status is cached and returned from then on.
    if (FStatus) return FStatus;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(FPid, &status, WNOHANG);
        if (done == FPid) {
            // An exit code is kept as is; a death by signal becomes 128 plus the signal, so
            // SIGKILL (9) gives 137.
            FStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return FStatus;
        }
        // Polls every 20 ms until the deadline. A zero time-out makes exactly one check.
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        SleepMs(20);
    }
}

TRunResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::map<std::string, std::string>& environment, std::chrono::milliseconds timeout) {
    TTempDir folder;
    const std::string outputFile = folder / "output";
    TRunResult result;
    {
        TChildProcess child(program, arguments, environment, outputFile);
        const auto status = child.Wait(timeout);
        // A time-out gives -1. The child is then killed and reaped by the destructor at the
        // closing brace, before the output is read.
        result.Status = status ? *status : -1;
    }
    // The file is read only after the child has ended, so its output is complete.
    result.Output = ReadFile(outputFile);
    return result;
}

}  // namespace findlark::testsupport
