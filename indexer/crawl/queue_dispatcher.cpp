/*
 * Runs as its own thread and polls the shared host queue about once a second. Each pass copies the
 * global settings under SettingsLock. While ActiveHostBrowsers is below NumOfThreads, it then
 * starts one host browser thread per dequeued computer, 200 ms apart. An end marker halts the
 * draining until the counter falls to zero. FinishCrawl then logs the result and, for a crawl that
 * was not stopped, stores its end time in the run-time settings and saves them.
 */
#include "indexer/crawl/queue_dispatcher.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include "indexer/config/settings_store.h"
#include "indexer/core/globals.h"
#include "indexer/crawl/host_browser.h"
#include "indexer/logging/log.h"

namespace findlark::indexer {
namespace {

using std::chrono::milliseconds;

// Checks and dequeues under one lock. The caller's earlier QueueEmpty test used a separate lock,
// so the queue may have emptied in between, and the empty optional covers that.
std::optional<THostItem> TakeNext() {
    TQueueLock lock(HostQueue);
    if (HostQueue.Count() == 0) return std::nullopt;
    return HostQueue.Dequeue();
}

bool QueueEmpty() {
    TQueueLock lock(HostQueue);
    return HostQueue.Count() == 0;
}

}  // namespace

void TQueueDispatcher::DoExecute() {
    while (!Terminated()) {
        TSettings settings;
        {
            TSectionGuard guard(SettingsLock);
            settings = GlobalSettings;
        }
        // A thread count below one would leave every crawl waiting for ever.
        const std::int32_t threads = std::max(settings.NumOfThreads, 1);
        while (!QueueEmpty() && ActiveHostBrowsers.load() < threads && !Terminated()) {
            const std::optional<THostItem> item = TakeNext();
            if (!item) break;
            if (item->HostName() != kEndMarker) {
                // Counted before it starts, so that neither the end of the crawl nor a
                // stop can miss a browser whose thread has not begun to run.
                ++ActiveHostBrowsers;
                try {
                    StartFreeThread<THostBrowser>(*item, settings.RealTime.Token, settings);
                } catch (...) {
                    --ActiveHostBrowsers;
                    throw;
                }
                SleepUnlessTerminated(milliseconds(200));
                continue;
            }
            while (!Terminated() && ActiveHostBrowsers.load() > 0) SleepUnlessTerminated(milliseconds(1000));
            FinishCrawl(item->FCrawlingMode);
        }
        if (!Terminated()) SleepUnlessTerminated(milliseconds(1000));
    }
}

void TQueueDispatcher::FinishCrawl(TCrawlingMode mode) {
    const std::string word = mode == TCrawlingMode::cmComplete ? "Complete" : "Incremental";
    // A stopped crawl clears both anchors, and CheckSchedule starts a kind only while its anchor
    // is above zero.
    if (CrawlStopRequested.load()) {
        WriteLogMessage(GetThreadName(), word + " crawling forcibly finished", TLogMsgLevel::mlInfo);
        TSectionGuard guard(SettingsLock);
        GlobalSettings.RealTime.LastCompleteCrawl = 0;
        GlobalSettings.RealTime.LastIncrementalCrawl = 0;
        return;
    }
    WriteLogMessage(GetThreadName(), word + " crawling successfully finished", TLogMsgLevel::mlInfo);
    {
        TSectionGuard guard(SettingsLock);
        const TDateTime now = Now();
        if (mode == TCrawlingMode::cmComplete) {
            GlobalSettings.RealTime.LastCompleteCrawl = now;
            // A complete crawl also fills a zero incremental anchor, so incremental crawls are
            // then scheduled from it.
            if (GlobalSettings.RealTime.LastIncrementalCrawl == 0) GlobalSettings.RealTime.LastIncrementalCrawl = now;
        } else {
            GlobalSettings.RealTime.LastIncrementalCrawl = now;
        }
    }
    SaveSettings(TSaveScope::ssRuntime);
}

}  // namespace findlark::indexer
