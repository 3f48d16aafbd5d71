/*
 * Checks what the lab needs from the machine and finds programs on disk. LabUnavailableReason
 * tries its checks in order (root, the runner, namespaces, then ip and the requested tools) and
 * returns the text of the first that fails; FindTool serves both it and the lab's command lines.
 */
#include "tests/lab/lab_requirements.h"

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>

#include "platform/errors.h"

namespace findlark::lab {
namespace {

bool IsExecutable(const std::filesystem::path& path) {
    std::error_code error;
    // A folder, or a file this process may not execute, counts as missing.
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// Whether this process may make network namespaces: a child tries it, so a refusal
// (a container without the right, a seccomp filter) is seen without any side effect.
bool CanMakeNetworkNamespaces() {
    static std::once_flag once;
    static bool answer = false;
    std::call_once(once, [] {
        const pid_t child = ::fork();
        // The namespaces made by the child vanish when it exits, so the probe leaves nothing
        // behind.
        if (child == 0) ::_exit(::unshare(CLONE_NEWNET | CLONE_NEWNS | CLONE_NEWUTS) == 0 ? 0 : 1);
        // A failed fork leaves the answer false, and call_once keeps that answer for the whole
        // process.
        if (child < 0) return;
        int status = 0;
        if (::waitpid(child, &status, 0) == child) answer = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    });
    return answer;
}

}  // namespace

std::string FindTool(const std::string& name) {
    // A name with a slash is taken as a path and only checked, never searched.
    if (name.find('/') != std::string::npos) return IsExecutable(name) ? name : std::string();
    std::string folders = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
    if (const char* path = std::getenv("PATH"); path != nullptr && *path != '\0')
        folders = std::string(path) + ":" + folders;
    std::istringstream list(folders);
    for (std::string folder; std::getline(list, folder, ':');) {
        // An empty entry would mean the current folder; it is skipped.
        if (folder.empty()) continue;
        const auto candidate = std::filesystem::path(folder) / name;
        if (IsExecutable(candidate)) return candidate.string();
    }
    return {};
}

std::string RequireTool(const std::string& name) {
    std::string path = FindTool(name);
    if (path.empty()) throw Exception("the test lab needs the program " + name + ", which is not installed");
    return path;
}

const std::string& LabExecProgram() {
    static const std::string program = FINDLARK_LAB_EXEC_PROGRAM;
    return program;
}

std::string LabUnavailableReason(const std::vector<std::string>& tools) {
    if (::geteuid() != 0) return "the network lab needs root (network namespaces, port 445); skipped";
    if (!IsExecutable(LabExecProgram())) return "the lab's program runner " + LabExecProgram() + " is missing; skipped";
    if (!CanMakeNetworkNamespaces()) return "this machine does not let root make network namespaces; skipped";
    std::vector<std::string> needed{"ip"};
    needed.insert(needed.end(), tools.begin(), tools.end());
    for (const auto& tool : needed) {
        if (FindTool(tool).empty())
            return "the network lab needs the program " + tool + ", which is not installed; skipped";
    }
    return {};
}

}  // namespace findlark::lab
