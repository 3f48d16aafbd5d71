#include "indexer/crawl/crawl_control.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "indexer/core/globals.h"
#include "indexer/crawl/network_browser.h"
#include "platform/errors.h"

namespace findlark::indexer {
namespace {

// Serialises starting and stopping, so that the scheduler and the control pipe
// cannot both start a browser, nor a start slip into a stop.
std::mutex CrawlControlLock;

constexpr int kStopPolls = 120;
constexpr auto kStopPoll = std::chrono::milliseconds(500);

}  // namespace

bool IsCrawling() {
    {
        TSectionGuard guard(BrowserLock);
        if (NetworkBrowser != nullptr) return true;
    }
    {
        TQueueLock lock(HostQueue);
        if (HostQueue.Count() > 0) return true;
    }
    return ActiveHostBrowsers.load() > 0;
}

void StartCrawling(TCrawlingMode mode) {
    std::lock_guard control(CrawlControlLock);
    if (IsCrawling()) return;
    TSettings settings;
    {
        TSectionGuard guard(SettingsLock);
        GlobalSettings.RealTime.LastCrawlingMode = mode;
        settings = GlobalSettings;
    }
    CrawlStopRequested.store(false);
    TSectionGuard guard(BrowserLock);
    auto browser = std::make_unique<TNetworkBrowser>(settings, mode);
    browser->Start();
    NetworkBrowser = browser.release();
}

void StopCrawling() {
    std::lock_guard control(CrawlControlLock);
    if (!IsCrawling()) return;
    CrawlStopRequested.store(true);
    // Taken out under the lock, stopped outside it: a browser that finishes at this
    // moment finds the reference gone, leaves freeing itself to us, and never waits
    // for the lock we would hold while waiting for it.
    TNetworkBrowser* browser = nullptr;
    {
        TSectionGuard guard(BrowserLock);
        std::swap(browser, NetworkBrowser);
    }
    if (browser != nullptr) {
        browser->Terminate();
        browser->WaitFor();
        delete browser;
    }
    ClearHostQueue();
    for (int polls = 0; ActiveHostBrowsers.load() > 0; ++polls) {
        if (polls >= kStopPolls) throw Exception("Crawling could not be stopped in 60 seconds");
        std::this_thread::sleep_for(kStopPoll);
    }
}

void ClearHostQueue() {
    TQueueLock lock(HostQueue);
    HostQueue.Clear();
}

}  // namespace findlark::indexer
