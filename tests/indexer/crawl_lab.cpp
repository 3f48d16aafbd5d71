/*
 * Drives a crawl test environment: it builds a lab of SMB servers plus a crawler host, runs the
 * indexer service with the crawler host's environment, and changes settings through the control
 * socket with a read-modify-write of GetConfig and SetConfig. Servers are added with AddServer,
 * and Start then calls StartServers before adding the crawler host and launching the service.
 * Crawl notes how many finish messages the service output already holds, requests a crawl, and
 * waits until that count grows. Find and FullNames query the finished index through Search.
 */
#include "tests/indexer/crawl_lab.h"

#include <algorithm>
#include <stdexcept>

#include "shared/controlclient/control_answer.h"
#include "shared/controlclient/control_request.h"
#include "shared/controlclient/control_transport.h"
#include "shared/searchclient/search_client.h"
#include "tests/lab/lab_client.h"
#include "tests/support/pam_fixture.h"

namespace findlark::testsupport {

TCrawlLab::TCrawlLab() : FLab(std::make_unique<lab::TLab>()) {
    // The PAM users exist before any logon, so a later SetConfig with the crawl account can
    // succeed.
    WritePamUsers(FService.Root().Root(), {{kCrawlUser, kCrawlPassword}, {"bob", "b0b"}});
}

TCrawlLab::~TCrawlLab() = default;

lab::TSmbServer& TCrawlLab::AddServer(const std::string& name, const lab::TSmbServerOptions& options) {
    lab::TSmbServer& server = FLab->AddHost(name).AddSmbServer(options);
    // Each server accepts the same crawl account that ConfigureCrawl passes to the service.
    server.AddUser(kCrawlUser, kCrawlPassword);
    return server;
}

void TCrawlLab::Start(const std::map<std::string, std::string>& extra) {
    FLab->StartServers();
    FLab->AddHost("crawler");
    FEnvironment = FLab->Client().Environment();
    // Entries from extra are applied last, so they can replace both the lab environment and this
    // log setting.
    FEnvironment["FINDLARK_LOG_ECHO"] = "1";
    for (const auto& [name, value] : extra) FEnvironment[name] = value;
    StartService();
}

void TCrawlLab::StartService() {
    FService.Start(FEnvironment, FLab->Host("crawler").Command(IndexerProgram(), {}));
}

void TCrawlLab::Configure(const std::function<void(TSettings&)>& edit) {
    TSettings settings = *TControlAnswer(CallControlPipe(BuildControlRequest(TControlCommand::ccGetConfig))).Settings();
    edit(settings);
    const TControlAnswer answer(CallControlPipe(BuildSetConfigRequest(settings)));
    // A status other than OK is turned into an exception, so a rejected setting stops the test
    // early.
    if (answer.Status() != "OK") throw std::runtime_error("setconfig: " + answer.Status());
}

void TCrawlLab::ConfigureCrawl(const std::vector<std::string>& computers) {
    Configure([&](TSettings& settings) {
        settings.LogonUserName = kCrawlUser;
        settings.LogonPassword = kCrawlPassword;
        settings.ComputersToBeIndexedMode = 2;
        std::string list;
        // Joins the names with commas, so {"a", "b"} becomes "a,b" and an empty list gives "".
        for (const std::string& computer : computers) list += (list.empty() ? "" : ",") + computer;
        settings.ComputersToBeIndexedList = list;
        settings.PingMethod = 1;
        settings.PingTimeOut = 500;
    });
}

std::string TCrawlLab::Output() const { return ReadFile(FService.Root().OutputPath()); }

std::size_t TCrawlLab::FinishedCrawls() const {
    const std::string output = Output();
    std::size_t count = 0;
    for (const char* text : {"crawling successfully finished", "crawling forcibly finished"})
        for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) ++count;
    return count;
}

void TCrawlLab::WaitForCrawlEnd(std::size_t finishedBefore, std::chrono::seconds timeout) {
    if (!WaitUntil([&] { return FinishedCrawls() > finishedBefore; }, timeout))
        throw std::runtime_error("the crawl did not end:\n" + Output());
}

void TCrawlLab::Crawl() {
    // The count is taken before StartCrawl, so finish messages from earlier crawls cannot satisfy
    // the wait.
    const std::size_t before = FinishedCrawls();
    const TControlAnswer answer(CallControlPipe(BuildControlRequest(TControlCommand::ccStartCrawl)));
    if (answer.Status() != "OK") throw std::runtime_error("startcrawl: " + answer.Status());
    WaitForCrawlEnd(before);
}

std::vector<TSearchResultRow> TCrawlLab::Find(TSearchParams params) {
    // The limit is raised on the caller's copy, so a test sees every row of a lab-sized index.
    params.Limit = 10000;
    return Search({"."}, params);
}

std::vector<std::string> TCrawlLab::FullNames(TSearchParams params) {
    std::vector<std::string> names;
    for (const TSearchResultRow& row : Find(params)) names.push_back(row.FullName());
    // Sorted, so tests can compare with a fixed list whatever order the search returns.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace findlark::testsupport
