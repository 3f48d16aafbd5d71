#include "indexer/ping/scheduled_pinging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <string>
#include <thread>
#include <vector>

#include "indexer/database/transaction.h"
#include "indexer/ping/ping_host.h"
#include "indexer/ping/tests/ping_database_test.h"
#include "indexer/storage/connection.h"

namespace findlark::indexer {
namespace {

using testsupport::kPassFinished;
using testsupport::kPassStarted;
using testsupport::THostRow;

TEST(PingPassDue, RunsAtTheStartAndEveryIntervalThereafter) {
    const struct {
        std::int32_t Interval;
        std::uint32_t Counter;
        bool Due;
    } cases[] = {
        {30, 0, true},       {30, 1, false},      {30, 1799, false},     {30, 1800, true},
        {30, 3600, true},    {30, 5400, true},    {30, 5401, false},     {1, 60, true},
        {1, 90, false},      {0, 0, true},        {0, 60, false},        {0, 1800, false},
        {-5, 0, true},       {-5, 300, false},    {INT_MAX, 0, true},    {INT_MAX, UINT32_MAX, false},
        {71582788, 4294967280u, true},  // the longest period that still fits the counter
    };
    for (const auto& c : cases)
        EXPECT_EQ(PingPassDue(c.Counter, c.Interval), c.Due) << "interval " << c.Interval << ", counter " << c.Counter;
}

// Computers \\127.0.0.1 to \\127.0.0.<count>, all stored as alive. ARP cannot reach
// loopback addresses, so a pass finds each of them dead at once without a packet.
std::vector<THostRow> LoopbackHosts(int count) {
    std::vector<THostRow> hosts;
    for (int n = 1; n <= count; ++n) hosts.push_back({"\\\\127.0.0." + std::to_string(n), 1});
    return hosts;
}

using ScheduledPingingTest = testsupport::TPingDatabaseTest;

TEST_F(ScheduledPingingTest, PassesRunOnlyAtDueCounters) {
    SetPingSettings(pmArp, 30, 100, 1);
    for (const std::uint32_t counter : {0u, 1u, 60u, 1799u, 1800u, 1801u, 3600u}) {
        {
            TQueueLock lock(LogQueue);
            LogQueue.Clear();
        }
        ScheduledPinging(counter, *FTransaction, FHelper);
        const bool due = counter % 1800 == 0;
        EXPECT_EQ(Logged(kPassStarted), due) << counter;
        EXPECT_EQ(Logged(kPassFinished), due) << counter;
    }
}

// Every update of a pass is in one transaction: an update refused in the second batch
// takes back those of the first, and the helper goes on.
TEST_F(ScheduledPingingTest, AFailingPassLeavesEveryAliveValueAsItWas) {
    AddHosts(LoopbackHosts(25));
    Execute("ALTER TABLE HOSTS ADD CONSTRAINT HOSTS_TEST_KEEP CHECK (HOST_NAME <> '\\\\127.0.0.22' OR ALIVE = 1)");
    SetPingSettings(pmArp, 30, 100, 1);

    EXPECT_NO_THROW(ScheduledPinging(0, *FTransaction, FHelper));

    EXPECT_EQ(AliveValues(), std::vector<int>(25, 1));
    const std::vector<std::string> texts = testsupport::QueuedLogTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], kPassStarted);
    EXPECT_EQ(texts[1].rfind("Helper: Unexpected exception: ", 0), 0u) << texts[1];
    EXPECT_NE(texts[1].find("HOSTS_TEST_KEEP"), std::string::npos) << texts[1];
    EXPECT_FALSE(FTransaction->InTransaction());
}

TEST_F(ScheduledPingingTest, AnUnreachableDatabaseIsLoggedNotRaised) {
    SetPingSettings(pmArp, 30, 100, 1);
    db::TDatabase database(ConnectionParams(Connection("missing/nothing.db")));
    db::TTransaction transaction(database);

    EXPECT_NO_THROW(ScheduledPinging(0, transaction, FHelper));

    const std::vector<std::string> texts = testsupport::QueuedLogTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1].rfind("Helper: Unexpected exception: ", 0), 0u) << texts[1];
}

// A helper told to stop starts no further pinger; the ones running are waited for,
// their results written, and what was tested is committed.
TEST_F(ScheduledPingingTest, TerminationEndsThePassAfterTheRunningPingers) {
    AddHosts(LoopbackHosts(45));
    SetPingSettings(pmArp, 30, 100, 1);
    std::thread stopper([this] {
        while (!Logged(kPassStarted)) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        FHelper.Terminate();
    });
    ScheduledPinging(0, *FTransaction, FHelper);
    stopper.join();

    const std::vector<int> values = AliveValues();
    const auto tested = std::count(values.begin(), values.end(), 0);
    EXPECT_GT(tested, 0);
    EXPECT_LT(tested, 45);
    // Tested in the order stored: the first computers only.
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end())) << ::testing::PrintToString(values);
    EXPECT_TRUE(Logged(kPassFinished));
}

}  // namespace
}  // namespace findlark::indexer
