// The control socket of the real service, driven with the control client library.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <grp.h>

#include <algorithm>
#include <thread>

#include "bench/index_fill.h"
#include "indexer/database/database.h"
#include "indexer/database/query.h"
#include "indexer/database/transaction.h"
#include "platform/ipc/pipe_names.h"
#include "platform/ipc/socket.h"
#include "shared/common/settings_xml.h"
#include "shared/controlclient/control_answer.h"
#include "shared/controlclient/control_request.h"
#include "shared/controlclient/control_transport.h"
#include "tests/indexer/running_indexer.h"
#include "tests/support/firebird_env.h"
#include "tests/support/pam_fixture.h"

namespace findlark::testsupport {
namespace {

using namespace std::chrono_literals;

// Sends the raw request text over the control socket and parses the reply; the second overload
// builds the request text for a bare command.
TControlAnswer Call(const std::string& request) { return TControlAnswer(CallControlPipe(request)); }
TControlAnswer Call(TControlCommand command) { return Call(BuildControlRequest(command)); }

// Matches substrings, so an event-log line is found even when it carries extra text before or
// after.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

class ControlPipeTest : public ::testing::Test {
protected:
    TRunningIndexer FService;
};

TEST_F(ControlPipeTest, GetConfigOfAFreshInstallation) {
    FService.Start();
    const TControlAnswer answer = Call(TControlCommand::ccGetConfig);
    EXPECT_EQ(answer.Statuses(), (std::vector<std::string>{"OK"}));
    const TSettings settings = *answer.Settings();
    EXPECT_EQ(settings.NumOfThreads, 10);
    EXPECT_EQ(settings.PingTimeOut, 1000);
    EXPECT_EQ(settings.PersistenceMultiplier, 2);
    const pugi::xml_node runtime = answer.Root().child("runtimeinfo");
    EXPECT_STREQ(runtime.child("username").text().get(), "SYSTEM");
    // A fresh installation reports the 30 December 1899 timestamp for both crawls.
    EXPECT_STREQ(runtime.child("crawl-complete").attribute("lastdone").value(), "1899-12-30T00:00:00Z");
    EXPECT_STREQ(runtime.child("crawl-incremental").attribute("scheduled").value(), "1899-12-30T00:00:00Z");
    EXPECT_STREQ(runtime.child("crawl-complete").text().get(), "false");
    // The helper thread fills in the database figures at its first cycle.
    EXPECT_TRUE(WaitUntil(
        [&] {
            // DbName is filled in asynchronously, so the test polls fresh GetConfig answers for up
            // to 10 seconds.
            return Call(TControlCommand::ccGetConfig).RuntimeInfo()->DbName == FService.Root().DatabasePath();
        },
        10s));

    // Only root and the group findlark may talk to the service.
    struct stat info {};
    ASSERT_EQ(::stat(ControlSocketPath().c_str(), &info), 0);
    // The expected mode depends on the host: 0660 only when a group named findlark exists, and
    // 0600 otherwise.
    EXPECT_EQ(info.st_mode & 0777, ::getgrnam("findlark") != nullptr ? 0660u : 0600u);
}

TEST_F(ControlPipeTest, SetConfigChangesSettingsAndAFailedLogonKeepsTheAccount) {
    // The PAM fixture knows user crawler with password "right", so only that pair can log on later
    // in the test.
    WritePamUsers(FService.Root().Root(), {{"crawler", "right"}});
    FService.Start();
    TSettings settings = *Call(TControlCommand::ccGetConfig).Settings();
    settings.NumOfThreads = 7;
    settings.FileTypesToBeIndexedList = "*.pdf,\"my docs*\"";
    EXPECT_EQ(Call(BuildSetConfigRequest(settings)).Statuses(), (std::vector<std::string>{"OK"}));
    // The accepted setting must show up in the hive as a dword, which proves that SetConfig stores
    // settings.
    EXPECT_NE(FService.Root().ReadHive().find("\"NumOfThreads\"=dword:00000007"), std::string::npos);

    // A snapshot taken before the failing request, so it can be compared with the hive afterwards.
    const std::string hive = FService.Root().ReadHive();
    settings.LogonUserName = "crawler";
    settings.LogonPassword = "wrong";
    settings.NumOfThreads = 9;
    const std::string raw = CallControlPipe(BuildSetConfigRequest(settings));
    // The answer carries CR LF pairs; an XML reader makes them line feeds.
    EXPECT_NE(raw.find("Authentication failure\r\n\r\nPlease verify"), std::string::npos) << raw;
    // Parsing turns each CR LF into a line feed, which is why the expected text below uses \n.
    const std::vector<std::string> statuses = TControlAnswer(raw).Statuses();
    ASSERT_EQ(statuses.size(), 2u);
    EXPECT_EQ(statuses[0],
              "Logon failed: System Error.  Code: 7.\nAuthentication failure\n\nPlease verify the specified user "
              "name and password.");
    // One request can carry several statuses: the logon failure first, then OK for the rest of the
    // settings.
    EXPECT_EQ(statuses[1], "OK");
    EXPECT_EQ(FService.Root().ReadHive(), hive);  // nothing written now
    const TSettings kept = *Call(TControlCommand::ccGetConfig).Settings();
    EXPECT_EQ(kept.LogonUserName, "");
    EXPECT_EQ(kept.NumOfThreads, 9);  // the other settings are in effect

    settings.LogonPassword = "right";
    // The same settings with the right password now succeed and change the reported user name.
    EXPECT_EQ(Call(BuildSetConfigRequest(settings)).Status(), "OK");
    const TControlAnswer answer = Call(TControlCommand::ccGetConfig);
    EXPECT_STREQ(answer.Root().child("runtimeinfo").child("username").text().get(), "crawler");
    ASSERT_EQ(FService.Stop(), 0);
    // The account change reaches the event log; the test stops the service before reading the log.
    EXPECT_TRUE(Contains(FService.Root().EventLog(), "System: Interactive user account changed to 'crawler'"));
}

TEST_F(ControlPipeTest, MalformedRequestsAreAnsweredAndTheServiceGoesOn) {
    FService.Start();
    struct Case {
        std::string request;
        std::string status;
    } cases[] = {
        {"<request><command>GetConfig</command></request>", "Unknown command"},
        {"<request><nothing/></request>", "Malformed request #1"},
        {"<request><command>getconfig</comm", "Malformed request #2"},
        {"#SHUTDOWN#", "Malformed request #2"},  // the stop message only counts in UTF-16
        {"<request><command>setconfig</command></request>", "No required node found"},
        {"<request><command>getevents</command><skip>abc</skip></request>", "'abc' is not a valid integer value"},
    };
    // The request text is printed on failure, since several cases share the same expected status.
    for (const Case& c : cases) EXPECT_EQ(Call(c.request).Statuses(), (std::vector<std::string>{c.status})) << c.request;

    // A request the socket cannot take in one message gets no answer.
    TSocket client = ConnectUnix(ControlSocketPath(), SOCK_SEQPACKET, 5s);
    // 70000 bytes is more than one message the service takes; the read is capped at 65535 bytes.
    client.SendMessage(TBytes(70000, 'x'), 5s);
    EXPECT_TRUE(client.ReceiveMessage(65535, 10s).empty());
    // A GetConfig that still answers OK after the oversized message shows that the service keeps
    // running.
    EXPECT_EQ(Call(TControlCommand::ccGetConfig).Status(), "OK");

    ASSERT_EQ(FService.Stop(), 0);
    const std::vector<std::string> events = FService.Root().EventLog();
    EXPECT_TRUE(Contains(events, "System: Command failed: No required node found"));
    // Both failures also leave entries in the event log, which is read after Stop.
    EXPECT_TRUE(Contains(events, "Control pipe: Communication error #2: Cannot read from pipe #2"));
}

TEST_F(ControlPipeTest, EventsArePagedNewestFirstAndCleared) {
    FService.Root().PrepareDatabase([](db::TDatabase&) {});
    std::vector<std::string> inserts;
    // 150 events dated 1000 down to 851 minutes before insertion, so all of them are older than
    // the start's own events; event 0 is the oldest and, as 0 % 3, has type 0.
    for (int i = 0; i < 150; ++i)
        inserts.push_back("INSERT INTO EVENTLOG (TS, MSG, MSG_TYPE) VALUES (DATEADD(MINUTE, " + std::to_string(i - 1000) +
                          ", CURRENT_TIMESTAMP), 'Old: event " + std::to_string(i) + "', " + std::to_string(i % 3) + ")");
    FService.Root().ExecuteOnDatabase(inserts);
    FService.Start();
    // The start's own events are stored by the helper's first cycles, the last of them
    // at the end of its first ping pass.
    ASSERT_TRUE(WaitUntil(
        [] {
            const std::vector<TControlEvent> events = Call(BuildGetEventsRequest()).Events();
            return std::any_of(events.begin(), events.end(), [](const TControlEvent& event) {
                return event.Text == "Helper: Scheduled pinging has been finished";
            });
        },
        60s));

    const std::vector<TControlEvent> first = Call(BuildGetEventsRequest()).Events();
    // Without a skip count, only the 100 newest events come back, ordered by descending timestamp.
    ASSERT_EQ(first.size(), 100u);
    EXPECT_TRUE(std::is_sorted(first.begin(), first.end(),
                               [](const TControlEvent& a, const TControlEvent& b) { return a.Ts > b.Ts; }));
    const std::vector<TControlEvent> second = Call(BuildGetEventsRequest(100)).Events();
    // Skipping 100 leaves at least the remaining 50 inserted events plus any newer start events,
    // and the oldest comes last.
    EXPECT_GE(second.size(), 50u);
    EXPECT_EQ(second.back().Text, "Old: event 0");
    EXPECT_EQ(second.back().Type, 0);
    const TControlAnswer beyond = Call(BuildGetEventsRequest(100000));
    EXPECT_TRUE(beyond.Events().empty());
    // A skip past the end still returns an events node and OK, just with no entries.
    EXPECT_TRUE(beyond.Root().child("events"));
    EXPECT_EQ(beyond.Status(), "OK");

    const TControlAnswer cleared = Call(TControlCommand::ccClrEvents);
    EXPECT_EQ(cleared.Status(), "OK");
    EXPECT_TRUE(cleared.Root().child("events"));
    EXPECT_TRUE(cleared.Events().empty());
    // Stopping while idle still logs "Crawling forcibly finished", which becomes the only event
    // after the clear.
    EXPECT_EQ(Call(TControlCommand::ccStopCrawl).Status(), "OK");  // idle: nothing to stop
    std::vector<TControlEvent> after;
    EXPECT_TRUE(WaitUntil(
        [&] {
            after = Call(BuildGetEventsRequest()).Events();
            return !after.empty();
        },
        30s));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.front().Text, "System: Crawling forcibly finished");
}

TEST_F(ControlPipeTest, CleanupEmptiesTheIndex) {
    // The database is filled before Start, so cleanup works on rows that were there when the
    // service opened it.
    FService.Root().PrepareDatabase([](db::TDatabase& database) { indexer::FillIndex(database, {2, 1, 2, 3}); });
    FService.Start();
    EXPECT_EQ(Call(TControlCommand::ccCleanupDb).Status(), "OK");
    ASSERT_EQ(FService.Stop(), 0);
    EXPECT_TRUE(Contains(FService.Root().EventLog(), "System: Database cleanup has been completed"));
    // The database is opened directly only after Stop, and the three table counts are summed into
    // one row from the single-row RDB$DATABASE, so any leftover row makes the result non-zero.
    db::TDatabase database({kClientLib, FService.Root().DatabasePath(), "SYSDBA", "", {}});
    db::TTransaction transaction(database);
    transaction.Start();
    db::TQuery count(transaction);
    count.SetSQL("SELECT (SELECT COUNT(*) FROM HOSTS) + (SELECT COUNT(*) FROM FOLDERS) + (SELECT COUNT(*) FROM FILES) "
                 "FROM RDB$DATABASE");
    count.Open();
    EXPECT_EQ(count.AsInteger(0), 0);
    count.Close();
    transaction.Commit();
}

}  // namespace
}  // namespace findlark::testsupport
