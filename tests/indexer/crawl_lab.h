#pragma once
// The service crawling computers of the test lab: the lab with its SMB servers, the
// crawl account (alice, known to PAM and to the servers), and the service running on
// the lab computer "crawler" with the lab's client configuration. Tests configure it
// through the control socket and look at the index through the search socket.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/common/settings.h"
#include "shared/searchclient/search_reply.h"
#include "shared/searchclient/search_request.h"
#include "tests/indexer/running_indexer.h"
#include "tests/lab/lab.h"
#include "tests/lab/lab_host.h"
#include "tests/lab/smb_server.h"

namespace findlark::testsupport {

inline constexpr const char* kCrawlUser = "alice";
inline constexpr const char* kCrawlPassword = "s3cret";

class TCrawlLab {
public:
    TCrawlLab();
    ~TCrawlLab();

    lab::TLab& Lab() { return *FLab; }
    // A computer with an SMB server on which the crawl account may read.
    lab::TSmbServer& AddServer(const std::string& name, const lab::TSmbServerOptions& options = {});
    TRunningIndexer& Service() { return FService; }

    // Starts the servers, then the service on the crawler computer.
    void Start(const std::map<std::string, std::string>& extra = {});
    // Starts the service again after Service().Stop().
    void StartService();

    // The current settings, changed by the edit and sent; the first status must be OK.
    void Configure(const std::function<void(TSettings&)>& edit);
    // The crawl account, the names to crawl (inclusion), a short ping time-out.
    void ConfigureCrawl(const std::vector<std::string>& computers);

    // startcrawl; then waits until a crawl has finished (successfully or not).
    void Crawl();
    // Waits until the log shows one more finished crawl than before the call's count.
    void WaitForCrawlEnd(std::size_t finishedBefore, std::chrono::seconds timeout = std::chrono::seconds(180));
    std::size_t FinishedCrawls() const;
    // The service's output so far (it echoes every log message).
    std::string Output() const;

    // Every file or folder of the index (up to 10,000 rows).
    std::vector<TSearchResultRow> Find(TSearchParams params = {});
    std::vector<std::string> FullNames(TSearchParams params = {});

private:
    std::unique_ptr<lab::TLab> FLab;
    std::map<std::string, std::string> FEnvironment;
    TRunningIndexer FService;
};

}  // namespace findlark::testsupport
