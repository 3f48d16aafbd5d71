/*
 * Finds lab processes by scanning /proc, either by the identity of their network namespace or by
 * text in their command line, and kills whatever a finder returns until it returns nothing.
 */
#include "tests/lab/lab_processes.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "tests/lab/netns.h"
#include "tests/support/child_process.h"

namespace findlark::lab {
namespace {

// The process ids in /proc, this process left out.
std::vector<pid_t> AllProcesses() {
    std::vector<pid_t> pids;
    const pid_t self = ::getpid();
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
        // Only entries starting with a digit reach stol, so folders such as self or sys never make
        // it throw.
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        if (pid != self) pids.push_back(pid);
    }
    return pids;
}

}  // namespace

std::vector<pid_t> ProcessesInNetns(const std::string& name) {
    std::vector<pid_t> found;
    struct stat wanted {};
    // Without the namespace's file nothing can match, so the list is empty.
    if (::stat(NetnsPath(name).c_str(), &wanted) != 0) return found;
    for (const pid_t pid : AllProcesses()) {
        // A zombie has left its namespaces: the link no longer resolves.
        struct stat own {};
        const std::string link = "/proc/" + std::to_string(pid) + "/ns/net";
        // Same device and inode means the same namespace; a process that ended between listing and
        // stat simply fails the stat.
        if (::stat(link.c_str(), &own) == 0 && own.st_ino == wanted.st_ino && own.st_dev == wanted.st_dev)
            found.push_back(pid);
    }
    return found;
}

std::vector<pid_t> ProcessesMentioning(const std::string& text) {
    std::vector<pid_t> found;
    if (text.empty()) return found;
    for (const pid_t pid : AllProcesses()) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
        // cmdline separates arguments with NUL bytes, so text without a NUL matches within a
        // single argument.
        const std::string line((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (line.find(text) != std::string::npos) found.push_back(pid);
    }
    return found;
}

bool KillAll(const std::function<std::vector<pid_t>()>& finder, std::chrono::milliseconds timeout) {
    return testsupport::WaitUntil(
        [&] {
            const auto pids = finder();
            for (const pid_t pid : pids) ::kill(pid, SIGKILL);
            // Success only comes from a round whose finder listed no process; kill errors, such as
            // for a process already gone, are ignored.
            return pids.empty();
        },
        timeout);
}

}  // namespace findlark::lab
