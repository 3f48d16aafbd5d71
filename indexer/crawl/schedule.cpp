/*
 * Decides, from a snapshot of the global settings, whether a complete or an incremental crawl is
 * due, and starts it through StartCrawling. Each kind is checked on its own: an anchor of zero or
 * below switches it off, and its interval in minutes must be positive. A due crawl that meets a
 * running one is not started; its anchor moves to now, which pushes it one interval later.
 * Starting a crawl sets its anchor to zero, so the check does not fire again until the queue
 * dispatcher records the crawl's end.
 */
#include "indexer/crawl/schedule.h"

#include "indexer/config/settings_store.h"
#include "indexer/core/globals.h"
#include "indexer/crawl/crawl_control.h"
#include "indexer/logging/log.h"
#include "platform/locale_format.h"
#include "shared/common/interval.h"

namespace findlark::indexer {
namespace {

constexpr const char* kSource = "Helper";

void Log(const std::string& text, TLogMsgLevel level) { WriteLogMessage(kSource, text, level); }

// "now plus M minutes" in the system's short date and short time format.
std::string RescheduledTo(TDateTime now, std::int32_t minutes) {
    const std::time_t time = DateTimeToTime(IncMinute(now, minutes));
    std::tm local{};
    ::localtime_r(&time, &local);
    return FormatShortDateShortTime(local);
}

// Due once a whole interval has passed: with anchor 10:00 and 60 minutes, it is due from 11:00 on.
bool Due(TDateTime anchor, std::int32_t minutes, TDateTime now) { return now >= IncMinute(anchor, minutes); }

// Moves the anchor of one kind of crawl (a field of the run-time settings).
void SetAnchor(TDateTime TRealTimeSettings::*anchor, TDateTime value) {
    TSectionGuard guard(SettingsLock);
    GlobalSettings.RealTime.*anchor = value;
}

}  // namespace

void CheckSchedule() {
    TSettings settings;
    {
        TSectionGuard guard(SettingsLock);
        settings = GlobalSettings;
    }

    const std::int32_t complete = IntervalToMinutes(settings.CompleteCrawlInterval, settings.CompleteCrawlMultiplier);
    if (settings.RealTime.LastCompleteCrawl > 0) {
        const TDateTime now = Now();
        // A complete crawl interval below one minute is only warned about; nothing starts.
        if (complete < 1) {
            Log("Invalid complete crawl interval specified", TLogMsgLevel::mlWarning);
        } else if (Due(settings.RealTime.LastCompleteCrawl, complete, now)) {
            if (IsCrawling()) {
                Log("Complete crawl is due now but another crawling is currently running", TLogMsgLevel::mlWarning);
                SetAnchor(&TRealTimeSettings::LastCompleteCrawl, now);
                SaveSettings(TSaveScope::ssRuntime);
                Log("Complete crawl has been rescheduled to " + RescheduledTo(now, complete), TLogMsgLevel::mlWarning);
            } else {
                SetAnchor(&TRealTimeSettings::LastCompleteCrawl, 0);
                Log("Starting complete crawling", TLogMsgLevel::mlInfo);
                StartCrawling(TCrawlingMode::cmComplete);
            }
        }
    }

    const std::int32_t incremental =
        IntervalToMinutes(settings.IncrementalCrawlInterval, settings.IncrementalCrawlMultiplier);
    // An incremental interval of zero switches incremental crawls off silently. Only a negative
    // one is warned about below.
    if (settings.RealTime.LastIncrementalCrawl <= 0 || incremental == 0) return;
    if (incremental < 0) {
        Log("Invalid incremental crawl interval specified", TLogMsgLevel::mlWarning);
        return;
    }
    const TDateTime now = Now();
    if (!Due(settings.RealTime.LastIncrementalCrawl, incremental, now)) return;
    if (IsCrawling()) {
        Log("Incremental crawl is due now but another crawling is currently running", TLogMsgLevel::mlWarning);
        SetAnchor(&TRealTimeSettings::LastIncrementalCrawl, now);
        Log("Incremental crawl has been rescheduled to " + RescheduledTo(now, incremental), TLogMsgLevel::mlWarning);
    } else {
        SetAnchor(&TRealTimeSettings::LastIncrementalCrawl, 0);
        Log("Starting incremental crawling", TLogMsgLevel::mlInfo);
        StartCrawling(TCrawlingMode::cmIncremental);
    }
}

}  // namespace findlark::indexer
