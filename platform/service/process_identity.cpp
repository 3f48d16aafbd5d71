#include "platform/service/process_identity.h"

#include "platform/atomic_file.h"

#include <climits>
#include <cstdlib>
#include <unistd.h>

namespace findlark {
namespace {

std::string ProcFile(pid_t pid, const char* name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

bool ReadProcFile(pid_t pid, const char* name, std::string& content) {
    try {
        return ReadWholeFile(ProcFile(pid, name), content);
    } catch (const std::exception&) {
        return false;  // gone while being read, or not ours to read
    }
}

// A zombie has ended; only its parent has not collected it yet.
bool IsLive(pid_t pid) {
    std::string stat;
    if (!ReadProcFile(pid, "stat", stat))
        return false;
    // "pid (command) S ...": the command may hold anything, so look after its last ')'.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size())
        return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X' && state != 'x';
}

std::string CanonicalPath(const std::string& path) {
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::string Executable(pid_t pid) {
    char target[PATH_MAX];
    const ssize_t length = ::readlink(ProcFile(pid, "exe").c_str(), target, sizeof target - 1);
    if (length <= 0)
        return {};
    std::string path(target, static_cast<std::size_t>(length));
    // The program file was replaced (an update) while the process runs.
    constexpr std::string_view Deleted = " (deleted)";
    if (path.ends_with(Deleted))
        path.resize(path.size() - Deleted.size());
    return path;
}

}  // namespace

bool ProcessRunsProgram(pid_t pid, const std::string& program) {
    if (pid <= 0 || !IsLive(pid))
        return false;
    const std::string canonical = CanonicalPath(program);
    const std::string executable = Executable(pid);
    if (!executable.empty() && (executable == canonical || executable == program))
        return true;
    std::string commandLine;
    if (!ReadProcFile(pid, "cmdline", commandLine))
        return false;
    std::size_t start = 0;
    for (int index = 0; index < 3 && start < commandLine.size(); ++index) {
        auto end = commandLine.find('\0', start);
        if (end == std::string::npos)
            end = commandLine.size();
        const std::string argument = commandLine.substr(start, end - start);
        if (argument == program || argument == canonical)
            return true;
        start = end + 1;
    }
    return false;
}

}  // namespace findlark
