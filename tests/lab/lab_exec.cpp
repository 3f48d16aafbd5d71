// findlark-lab-exec: runs a program as if on one computer of the test lab.
//
//   findlark-lab-exec --netns <namespace file> [--hostname <name>]
//                     [--bind <source> <target>]... -- <program> [<argument>...]
//
// The program joins the computer's network namespace, gets the computer's host name
// (a UTS namespace of its own) and a mount namespace of its own in which each
// <source> file or folder is bound over <target> and /sys shows the computer's
// interfaces. Nothing of this reaches the rest of the machine. The program replaces
// this one (same process id), so whoever started it can signal and reap it directly.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kSetupFailed = 126;
constexpr int kExecFailed = 127;

struct TRequest {
    std::string Netns;
    std::string HostName;
    std::vector<std::pair<std::string, std::string>> Binds;
    std::vector<std::string> Command;
};

[[noreturn]] void Fail(const std::string& what, int code = kSetupFailed) {
    std::cerr << "findlark-lab-exec: " << what;
    if (errno != 0) std::cerr << ": " << std::strerror(errno);
    std::cerr << '\n';
    std::exit(code);
}

[[noreturn]] void Usage() {
    errno = 0;
    Fail("usage: findlark-lab-exec --netns <file> [--hostname <name>] [--bind <source> <target>]... -- <program> [<argument>...]",
         2);
}

TRequest Parse(int argc, char** argv) {
    TRequest request;
    int index = 1;
    for (; index < argc; ++index) {
        const std::string option = argv[index];
        const int left = argc - index - 1;
        if (option == "--") {
            ++index;
            break;
        }
        if (option == "--netns" && left >= 1) {
            request.Netns = argv[++index];
        } else if (option == "--hostname" && left >= 1) {
            request.HostName = argv[++index];
        } else if (option == "--bind" && left >= 2) {
            std::string source = argv[++index];
            std::string target = argv[++index];
            request.Binds.emplace_back(std::move(source), std::move(target));
        } else {
            Usage();
        }
    }
    for (; index < argc; ++index) request.Command.emplace_back(argv[index]);
    if (request.Netns.empty() || request.Command.empty()) Usage();
    return request;
}

void JoinNetwork(const std::string& netns) {
    const int fd = ::open(netns.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + netns);
    if (::setns(fd, CLONE_NEWNET) != 0) Fail("cannot join " + netns);
    ::close(fd);
}

void SetHostName(const std::string& name) {
    if (::unshare(CLONE_NEWUTS) != 0) Fail("cannot make a UTS namespace");
    if (::sethostname(name.c_str(), name.size()) != 0) Fail("cannot set the host name " + name);
}

// A mount namespace that receives nothing new from the machine and sends nothing back,
// /sys remounted so that it lists this computer's interfaces, and the binds.
void PrivateMounts(const std::vector<std::pair<std::string, std::string>>& binds) {
    if (::unshare(CLONE_NEWNS) != 0) Fail("cannot make a mount namespace");
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) Fail("cannot make / a slave mount");
    // Where sysfs cannot be mounted (some containers) /sys stays empty: programs that
    // enumerate interfaces use netlink, which needs no /sys.
    if (::umount2("/sys", MNT_DETACH) == 0) ::mount("sysfs", "/sys", "sysfs", 0, nullptr);
    for (const auto& [source, target] : binds) {
        if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
            Fail("cannot bind " + source + " over " + target);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const TRequest request = Parse(argc, argv);
    JoinNetwork(request.Netns);
    if (!request.HostName.empty()) SetHostName(request.HostName);
    PrivateMounts(request.Binds);

    std::vector<char*> arguments;
    arguments.reserve(request.Command.size() + 1);
    for (const auto& argument : request.Command) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    ::execvp(arguments[0], arguments.data());
    Fail("cannot run " + request.Command[0], kExecFailed);
}
