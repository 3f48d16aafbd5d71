/*
 * Wraps the ip tool and the kernel's named network namespaces under /run/netns: listing and
 * deleting them, running ip commands as short children whose output becomes the error text, and
 * running test code inside a namespace on a helper thread.
 */
#include "tests/lab/netns.h"

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <thread>

#include "platform/errors.h"
#include "tests/lab/lab_requirements.h"

extern char** environ;

namespace findlark::lab {
namespace {

const char* const kNetnsFolder = "/run/netns";

std::string Joined(const std::vector<std::string>& words) {
    std::string text;
    for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
    return text;
}

// Runs a short program to its end and gives its exit status (-1 when it could not be
// run) and its output. Waits blocking: a lab makes dozens of these calls.
int RunShort(const std::string& program, const std::vector<std::string>& arguments, std::string& output) {
    std::vector<std::string> store{program};
    store.insert(store.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // store owns the strings, so the char pointers stay valid until the spawn.
    for (auto& argument : store) argv.push_back(argument.data());
    argv.push_back(nullptr);

    int pipe[2];
    // O_CLOEXEC keeps both pipe ends out of the child; adddup2 gives it fresh, inheritable copies
    // on 1 and 2.
    if (::pipe2(pipe, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    if (spawned != 0) {
        ::close(pipe[0]);
        output = SysErrorMessage(spawned);
        return -1;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
        if (got > 0) {
            output.append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(pipe[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports 128 plus its number, so SIGKILL gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::string NetnsPath(const std::string& name) { return std::string(kNetnsFolder) + "/" + name; }

std::vector<std::string> ListNetns() {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(kNetnsFolder, error), end; !error && entry != end;
         entry.increment(error))
        names.push_back(entry->path().filename().string());
    return names;
}

void RunIp(const std::vector<std::string>& arguments) {
    // ip is looked up once; if it is missing, RequireTool throws on this first call and the lookup
    // is tried again on the next.
    static const std::string ip = RequireTool("ip");
    std::string output;
    const int status = RunShort(ip, arguments, output);
    if (status != 0)
        throw Exception("ip " + Joined(arguments) + " failed (status " + std::to_string(status) + "): " + output);
}

void DeleteNetns(const std::string& name) {
    std::error_code error;
    // A namespace that is already gone is not an error.
    if (!std::filesystem::exists(NetnsPath(name), error)) return;
    RunIp({"netns", "delete", name});
}

void RunInNetns(const std::string& name, const std::function<void()>& body) {
    const std::string path = NetnsPath(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw Exception("cannot open the network namespace " + path + ": " + SysErrorMessage(errno));
    std::exception_ptr failure;
    // setns affects only the calling thread, so a fresh thread enters the namespace and ends
    // afterwards, leaving the caller's own namespace untouched.
    std::thread worker([&] {
        try {
            if (::setns(fd, CLONE_NEWNET) != 0)
                throw Exception("cannot join the network namespace " + path + ": " + SysErrorMessage(errno));
            body();
        } catch (...) {
            // Any exception, including a failed setns, is carried back and rethrown on the
            // caller's thread.
            failure = std::current_exception();
        }
    });
    // The thread is joined before the descriptor is closed, since it uses fd.
    worker.join();
    ::close(fd);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace findlark::lab
