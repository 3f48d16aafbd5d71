// Crawl rate: the service crawls a share of 100,000 files in 1,000 folders on a
// computer of the test lab. Printed next to each other, from the same run: the bare
// recursive listing of the share by smbclient, the same listing through the crawl's
// SMB helper without any database work, and the whole crawl into the index; then the
// service's peak memory. Needs root (network namespaces).
//
//   findlark-bench-crawl [FOLDERS [FILES_PER_FOLDER]]      (default: 1000 100)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "indexer/smb/smb_session.h"
#include "tests/indexer/crawl_lab.h"
#include "tests/lab/lab_client.h"
#include "tests/lab/lab_requirements.h"
#include "tests/lab/share_files.h"
#include "tests/lab/smb_tools.h"
#include "tests/support/scoped_environment.h"

namespace {

using namespace findlark;
using namespace findlark::testsupport;
using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()>& work) {
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Peak resident memory of a process, from /proc.
double PeakMegabytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Lists the folder and everything below it through the session; the number of files.
long ListTree(indexer::TSmbSession& session, const std::string& path) {
    long files = 0;
    for (const indexer::TSmbEntry& entry : session.ListFolder(path)) {
        if (entry.IsDirectory())
            files += ListTree(session, path + "\\" + entry.Name);
        else
            ++files;
    }
    return files;
}

void Row(const char* what, double seconds, long files, double baseline) {
    std::printf("%-44s %9.2f %12.0f %9.2f\n", what, seconds, static_cast<double>(files) / seconds, seconds / baseline);
}

}  // namespace

int main(int argc, char** argv) {
    const int folders = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int perFolder = argc > 2 ? std::atoi(argv[2]) : 100;
    if (const std::string reason = lab::LabUnavailableReason({"smbd", "smbpasswd", "smbclient"}); !reason.empty()) {
        std::fprintf(stderr, "findlark-bench-crawl: %s\n", reason.c_str());
        return 2;
    }
    const long files = static_cast<long>(folders) * perFolder;
    TCrawlLab crawl;
    lab::TSmbServer& server = crawl.AddServer("pc1");
    lab::MakeTree(server.AddShare("big").Path(), folders, perFolder);
    crawl.Start();
    const lab::TLabHost& crawler = crawl.Lab().Host("crawler");
    const std::string address = crawl.Lab().Host("pc1").Address();

    // The bare listing, as a client program does it.
    const double bare = Seconds([&] {
        const TRunResult result =
            lab::RunSmbTool(crawler, crawl.Lab().Client(), "smbclient",
                            {"//" + address + "/big", "-U", std::string(kCrawlUser) + "%" + kCrawlPassword, "-c",
                             "recurse; ls"},
                            std::chrono::minutes(10));
        if (result.Status != 0) std::fprintf(stderr, "smbclient failed:\n%s\n", result.Output.c_str());
    });

    // The same tree through the crawl's helper process, one request per folder.
    long listed = 0;
    const double helper = Seconds([&] {
        TScopedEnvironment home(crawl.Lab().Client().Environment());
        crawler.Inside([&] {
            indexer::TSmbOptions options;
            options.HelperProgram = FINDLARK_SMB_HELPER_PROGRAM;
            indexer::TSmbSession session({"", kCrawlUser, kCrawlPassword}, options);
            listed = ListTree(session, "\\\\" + address + "\\big");
        });
    });

    // The whole crawl into the index.
    crawl.ConfigureCrawl({"\\\\" + address});
    const double whole = Seconds([&] { crawl.Crawl(); });
    const double peak = PeakMegabytes(crawl.Service().Pid());

    std::printf("share of %ld files in %d folders\n\n", files, folders);
    std::printf("%-44s %9s %12s %9s\n", "", "seconds", "files/s", "ratio");
    Row("smbclient -c 'recurse; ls'", bare, files, bare);
    Row("listing through the SMB helper (no database)", helper, listed, bare);
    Row("crawl into the index", whole, files, bare);
    std::printf("\nindexer peak memory: %.1f MB\n", peak);
    return 0;
}
