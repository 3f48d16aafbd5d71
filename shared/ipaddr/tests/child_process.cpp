/*
 * Runs test checks in a forked child, so they can change namespaces, mounts, sysctls and user ids
 * without touching the test process, and supplies such steps. The child reports through a pipe as
 * one mark character followed by a message, which RunInChild turns into passed, skipped or failed.
 * Each helper returns an empty string on success and an error text otherwise, so a body can return
 * the first non-empty result.
 */
#include "shared/ipaddr/tests/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <net/if.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace findlark::testsupport {
namespace {

constexpr unsigned kChildTimeLimitSeconds = 60;
constexpr char kSkipMark = 'S';
constexpr char kFailMark = 'F';
constexpr char kPassMark = 'P';

std::string ErrnoText(const std::string& what) { return what + ": " + std::strerror(errno); }

void WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

std::string ReadAll(int fd) {
    std::string text;
    char chunk[512];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return text;
        text.append(chunk, static_cast<std::size_t>(n));
    }
}

// _exit skips the exit handlers and static destructors of the copied test process.
[[noreturn]] void ChildMain(int fd, const std::function<std::string()>& body) {
    // A hanging check ends the child instead of the test run.
    ::alarm(kChildTimeLimitSeconds);
    std::string report;
    try {
        const std::string result = body();
        // An empty result means pass, a leading skip mark means skip, and any other text is a
        // failure message.
        if (result.empty()) {
            report = std::string(1, kPassMark);
        } else if (result.front() == kSkipMark) {
            report = result;
        } else {
            report = kFailMark + result;
        }
    } catch (const std::exception& e) {
        report = kFailMark + std::string("exception: ") + e.what();
    }
    WriteAll(fd, report);
    ::close(fd);
    ::_exit(0);
}

}  // namespace

std::string SkipText(const std::string& reason) { return kSkipMark + reason; }

bool IsRoot() { return ::geteuid() == 0; }

TChildOutcome RunInChild(const std::function<std::string()>& body) {
    int fds[2];
    // O_CLOEXEC keeps the pipe out of programs the body starts, such as RunCommand's shell, which
    // would otherwise hold the write end open.
    if (::pipe2(fds, O_CLOEXEC) != 0) return {TChildOutcome::ckFailed, ErrnoText("pipe")};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {TChildOutcome::ckFailed, ErrnoText("fork")};
    }
    if (pid == 0) {
        ::close(fds[0]);
        ChildMain(fds[1], body);
    }
    ::close(fds[1]);
    // Closing the parent's write end first is what lets ReadAll reach end of file once the child
    // exits.
    const std::string report = ReadAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return {TChildOutcome::ckFailed, "child ended by signal " + std::to_string(WTERMSIG(status))};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty())
        return {TChildOutcome::ckFailed, "child ended without a report"};
    const std::string message = report.substr(1);
    switch (report.front()) {
        case kPassMark:
            return {TChildOutcome::ckPassed, message};
        case kSkipMark:
            return {TChildOutcome::ckSkipped, message};
        default:
            return {TChildOutcome::ckFailed, message};
    }
}

std::string EnterNewNetNamespace() {
    // A new network namespace starts with only a loopback interface, and that interface is down.
    if (::unshare(CLONE_NEWNET) != 0) return ErrnoText("unshare(CLONE_NEWNET)");
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return ErrnoText("socket");
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
        error = ErrnoText("SIOCGIFFLAGS lo");
    } else {
        request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
        if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) error = ErrnoText("SIOCSIFFLAGS lo");
    }
    ::close(fd);
    return error;
}

std::string UsePrivateHostsFile(const std::string& content) {
    if (::unshare(CLONE_NEWNS) != 0) return ErrnoText("unshare(CLONE_NEWNS)");
    // Without private propagation, the bind mount below could reach the parent namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return ErrnoText("making mounts private");
    std::string path = (std::filesystem::temp_directory_path() / "findlark-hosts-XXXXXX").string();
    const int fd = ::mkstemp(path.data());
    if (fd < 0) return ErrnoText("mkstemp");
    // mkstemp creates the file with mode 0600; changing it to 0644 lets other users read it,
    // including the child after DropPrivileges.
    WriteAll(fd, content);
    ::fchmod(fd, 0644);
    ::close(fd);
    // The mount keeps the file alive; the name goes at once so nothing is left behind.
    const int mounted = ::mount(path.c_str(), "/etc/hosts", nullptr, MS_BIND, nullptr);
    const std::string error = mounted != 0 ? ErrnoText("bind-mounting the hosts file") : "";
    ::unlink(path.c_str());
    return error;
}

std::string RunCommand(const std::string& command) {
    // The braces make the redirection cover the whole command line, so a command list is silenced
    // as a whole.
    const int status = std::system(("{ " + command + "; } >/dev/null 2>&1").c_str());
    if (status == 0) return "";
    // The status is the raw wait status, so exit code 1 shows as 256.
    return "command failed (status " + std::to_string(status) + "): " + command;
}

std::string SetPingGroupRange(const std::string& range) {
    std::ofstream file("/proc/sys/net/ipv4/ping_group_range");
    file << range << '\n';
    file.close();
    // Checked after close, so a write refused while flushing is still reported.
    if (!file) return "cannot write net.ipv4.ping_group_range";
    return "";
}

std::string DropPrivileges() {
    constexpr uid_t kNobody = 65534;
    // Supplementary groups and the group id are dropped first, because once the user id is no
    // longer root, setgroups and setgid are refused.
    if (::setgroups(0, nullptr) != 0) return ErrnoText("setgroups");
    if (::setgid(kNobody) != 0) return ErrnoText("setgid");
    if (::setuid(kNobody) != 0) return ErrnoText("setuid");
    return "";
}

bool HasIPv6Loopback() {
    std::ifstream file("/proc/net/if_inet6");
    const std::string table((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The file lists each address as 32 hex digits without colons, and this string is ::1. A
    // missing file reads as empty and gives false.
    return table.find("00000000000000000000000000000001") != std::string::npos;
}

}  // namespace findlark::testsupport
