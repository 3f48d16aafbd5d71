// A service program for the tests of the service control layer. It runs until
// SIGTERM and, as its switches say:
//   --report FILE        writes FINDLARK_ROOT, the working folder and its open
//                        descriptors and NOTIFY_SOCKET to FILE (atomically)
//                        after starting
//   --ready-after MS     sends READY=1 after MS milliseconds
//   --ignore-term        ignores SIGTERM (then only SIGKILL ends it)
//   --exit CODE          ends at once with CODE
// Other arguments are ignored, so tests may add any to check the command line.

#include "platform/service/notify.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string OpenDescriptors() {
    std::string list;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr)
        return "?";
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own)
            continue;
        list += (list.empty() ? "" : ",") + std::string(entry->d_name);
    }
    ::closedir(folder);
    return list;
}

void WriteReport(const std::string& path) {
    char folder[4096] = "?";
    if (::getcwd(folder, sizeof folder) == nullptr)
        std::strcpy(folder, "?");
    const char* root = std::getenv("FINDLARK_ROOT");
    const char* notify = std::getenv("NOTIFY_SOCKET");
    const std::string descriptors = OpenDescriptors();  // before the report's own is open
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary);
        out << "root=" << (root ? root : "") << "\n"
            << "cwd=" << folder << "\n"
            << "fds=" << descriptors << "\n"
            << "notify=" << (notify ? notify : "") << "\n";
    }
    std::rename(temporary.c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    std::string report;
    long readyAfter = -1;
    bool ignoreTerm = false;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (argument == "--report" && hasValue)
            report = argv[++i];
        else if (argument == "--ready-after" && hasValue)
            readyAfter = std::atol(argv[++i]);
        else if (argument == "--ignore-term")
            ignoreTerm = true;
        else if (argument == "--exit" && hasValue)
            return std::atoi(argv[++i]);
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    if (ignoreTerm)
        std::signal(SIGTERM, SIG_IGN);
    else
        ::sigprocmask(SIG_BLOCK, &stop, nullptr);
    if (!report.empty())
        WriteReport(report);
    if (readyAfter >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(readyAfter));
        findlark::NotifyReady();
    }
    if (ignoreTerm) {
        for (;;)
            ::pause();
    }
    int signal = 0;
    ::sigwait(&stop, &signal);
    findlark::NotifyStopping();
    return 0;
}
