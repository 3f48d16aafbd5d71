/*
 * Tests CheckSchedule. It compares the last-crawl anchors in GlobalSettings with the complete and
 * incremental intervals and either starts a due crawl or, when the host queue is busy, moves the
 * anchor to now and logs the new time. Only the complete anchor is also saved to the registry.
 * TearDown stops any crawl that was started, so each test begins idle.
 */
#include "indexer/crawl/schedule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "indexer/crawl/crawl_control.h"
#include "indexer/tests/indexer_fixture.h"
#include "platform/registry.h"

namespace findlark::indexer {
namespace {

class ScheduleTest : public testsupport::TIndexerTest {
protected:
    // The crawl is stopped before the base TearDown clears the globals it reads.
    void TearDown() override {
        StopCrawling();
        TIndexerTest::TearDown();
    }

    void Set(std::int32_t completeInterval, std::int32_t completeMultiplier, TDateTime lastComplete,
             std::int32_t incrementalInterval, std::int32_t incrementalMultiplier, TDateTime lastIncremental) {
        TSectionGuard guard(SettingsLock);
        GlobalSettings.CompleteCrawlInterval = completeInterval;
        GlobalSettings.CompleteCrawlMultiplier = completeMultiplier;
        GlobalSettings.RealTime.LastCompleteCrawl = lastComplete;
        GlobalSettings.IncrementalCrawlInterval = incrementalInterval;
        GlobalSettings.IncrementalCrawlMultiplier = incrementalMultiplier;
        GlobalSettings.RealTime.LastIncrementalCrawl = lastIncremental;
        GlobalSettings.ComputersToBeIndexedMode = 2;  // an empty list: a crawl that ends at once
    }

    // A queued host makes CheckSchedule treat a crawl as already running.
    static void PretendACrawlRuns() {
        TQueueLock lock(HostQueue);
        HostQueue.Enqueue(MakeHostItem("\\\\BUSY", TCrawlingMode::cmComplete));
    }

    // Matches by prefix because the rescheduling messages end with a time.
    static bool Logged(const std::string& text) {
        const auto texts = testsupport::QueuedLogTexts();
        return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(text, 0) == 0; });
    }

    // Returns true only when the runtime key holds LastCompleteCrawl, showing that the anchor was
    // written out.
    bool RuntimeSaved() {
        TRegistry registry(TRootKey::rkLocalMachine);
        return registry.OpenKey("\\SOFTWARE\\Brindlewood\\Findlark\\Runtime", false) &&
               registry.ValueExists("LastCompleteCrawl");
    }
};

// The complete anchor moves to within one minute (1/1440 of a day) of now.
TEST_F(ScheduleTest, ADueCompleteCrawlIsRescheduledWhileAnotherRuns) {
    const TDateTime yesterday = Now() - 1;
    Set(30, 3, yesterday, 0, 0, 0);
    PretendACrawlRuns();
    CheckSchedule();
    EXPECT_TRUE(Logged("Helper: Complete crawl is due now but another crawling is currently running"));
    EXPECT_TRUE(Logged("Helper: Complete crawl has been rescheduled to "));
    EXPECT_NEAR(GlobalSettings.RealTime.LastCompleteCrawl, Now(), 1.0 / 1440);
    EXPECT_TRUE(RuntimeSaved());
}

// The incremental anchor moves the same way, but nothing reaches the registry.
TEST_F(ScheduleTest, ADueIncrementalCrawlIsPutOffInMemoryOnly) {
    Set(0, 0, 0, 2, 0, Now() - 1);
    PretendACrawlRuns();
    CheckSchedule();
    EXPECT_TRUE(Logged("Helper: Incremental crawl is due now but another crawling is currently running"));
    EXPECT_TRUE(Logged("Helper: Incremental crawl has been rescheduled to "));
    EXPECT_NEAR(GlobalSettings.RealTime.LastIncrementalCrawl, Now(), 1.0 / 1440);
    EXPECT_FALSE(RuntimeSaved());
}

// With interval 1, multiplier 1 and a last run two days ago, the crawl starts, the anchor is reset
// to 0 and the mode is recorded.
TEST_F(ScheduleTest, ADueCrawlStartsAndClearsItsAnchor) {
    Set(1, 1, Now() - 2, 0, 0, 0);
    CheckSchedule();
    EXPECT_TRUE(Logged("Helper: Starting complete crawling"));
    EXPECT_EQ(GlobalSettings.RealTime.LastCompleteCrawl, 0);
    EXPECT_EQ(GlobalSettings.RealTime.LastCrawlingMode, TCrawlingMode::cmComplete);
    EXPECT_TRUE(IsCrawling());
}

// The complete crawl ran half a day ago and is not yet due, and the incremental crawl has an
// anchor of 0, so nothing starts or logs.
TEST_F(ScheduleTest, NothingIsDueBeforeItsTimeOrWithoutAnAnchor) {
    Set(24, 0, Now() - 0.5, 3, 0, 0);
    CheckSchedule();
    EXPECT_TRUE(testsupport::QueuedLogTexts().empty());
    EXPECT_FALSE(IsCrawling());
}

// Multiplier 7 is rejected for the complete crawl and reported once. A negative incremental
// interval is reported too.
TEST_F(ScheduleTest, InvalidIntervalsAreReported) {
    Set(2, 7, Now() - 1, 0, 1, Now() - 1);  // an incremental interval of 0 is off, silently
    CheckSchedule();
    EXPECT_EQ(testsupport::QueuedLogTexts(), (std::vector<std::string>{"Helper: Invalid complete crawl interval specified"}));
    Set(0, 0, 0, -5, 0, Now() - 1);
    CheckSchedule();
    EXPECT_TRUE(Logged("Helper: Invalid incremental crawl interval specified"));
}

}  // namespace
}  // namespace findlark::indexer
