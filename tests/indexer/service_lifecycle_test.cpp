// The real service program: start, stop, settings, database creation, logging and
// the install switches.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tests/indexer/indexer_process.h"
#include "indexer/database/database.h"
#include "indexer/database/query.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/storage/schema.h"
#include "platform/ipc/pipe_names.h"
#include "platform/ipc/socket.h"
#include "platform/service/service_manager.h"
#include "tests/support/firebird_env.h"
#include "tests/support/pam_fixture.h"
#include "tests/support/scoped_environment.h"

namespace findlark::testsupport {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Returns 0 when stat fails; comparing inodes before and after a restart shows whether the
// database file was replaced rather than opened again.
ino_t InodeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Matches substrings, so event lines are found whatever prefix or timestamp surrounds the message.
bool Contains(const std::vector<std::string>& lines, const std::string& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(ServiceLifecycle, FirstStartCreatesTheDatabaseAndStopWritesTheSettings) {
    TIndexerRoot root;
    {
        TIndexerProcess indexer(root);
        // When the start fails, the process's captured output is printed so the cause shows in the
        // test result.
        ASSERT_TRUE(indexer.WaitReady()) << ReadFile(root.OutputPath());
        EXPECT_TRUE(fs::exists(root.DatabasePath()));
        // The key exists, but no value was written.
        EXPECT_EQ(root.ReadHive().find('='), std::string::npos) << root.ReadHive();
        EXPECT_EQ(indexer.Stop(), 0);
    }
    // After the clean stop, the hive holds the thread count and the database path even though the
    // first start found neither value; no Runtime value may appear.
    const std::string hive = root.ReadHive();
    EXPECT_NE(hive.find("\"NumOfThreads\"=dword:0000000a"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"Primary\"=\"" + root.DatabasePath() + "\""), std::string::npos);
    EXPECT_EQ(hive.find("Runtime"), std::string::npos);

    // Informational messages from a run without errors go only to the event table, so the log file
    // and the system log stay empty.
    std::vector<std::string> events = root.EventLog();
    EXPECT_TRUE(Contains(events, "System: Findlark started successfully"));
    EXPECT_TRUE(Contains(events, "Helper: Database: PRIMARY.DB (size "));
    EXPECT_TRUE(Contains(events, "System: Clean shutdown has been completed"));
    // Information goes to the table only.
    EXPECT_EQ(root.ReadLogFile(), "");
    // Collect(0ms) takes only the datagrams that have already arrived, without waiting, so an
    // empty result means nothing was sent during the run.
    EXPECT_TRUE(root.SystemLog().Collect(0ms).empty());

    // A second start finds the database and creates nothing: the first run's
    // events are still there.
    const auto inode = InodeOf(root.DatabasePath());
    {
        TIndexerProcess indexer(root);
        ASSERT_TRUE(indexer.WaitReady());
        EXPECT_EQ(indexer.Stop(), 0);
    }
    // The same inode shows the database was opened, not recreated, and two start messages show the
    // first run's events survived.
    EXPECT_EQ(InodeOf(root.DatabasePath()), inode);
    events = root.EventLog();
    EXPECT_EQ(std::count(events.begin(), events.end(), "System: Findlark started successfully"), 2);
}

TEST(ServiceLifecycle, ErrorsReachTheLogFileTheSystemLogAndTheTable) {
    TIndexerRoot root;
    // PAM knows crawler with one password while the hive stores another, so the logon at start-up
    // fails.
    WritePamUsers(root.Root(), {{"crawler", "right"}});
    root.WriteHive(
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Account]\n"
        "\"UserName\"=\"crawler\"\n"
        "\"UserPass\"=\"d3Jvbmc=\"\n");  // "wrong"
    {
        TIndexerProcess indexer(root);
        // The service still becomes ready: the failed logon is logged, not fatal.
        ASSERT_TRUE(indexer.WaitReady()) << ReadFile(root.OutputPath());
        EXPECT_EQ(indexer.Stop(), 0);
    }
    const std::string expected = "System: Logon failed: System Error.  Code: 7.\nAuthentication failure";
    const std::string logFile = root.ReadLogFile();
    // The message is preceded by a space and ends in CRLF in the log file, and the success message
    // stays out of the file.
    EXPECT_NE(logFile.find(" " + expected + "\r\n"), std::string::npos) << logFile;
    EXPECT_EQ(logFile.find("started successfully"), std::string::npos);
    // WaitFor waits up to five seconds for the datagram, so Collect(0ms) then returns it at once;
    // rfind at position 0 only matches at the start, so the datagram must begin with <27>.
    ASSERT_TRUE(root.SystemLog().WaitFor(expected, 5s));
    const std::string datagram = root.SystemLog().Collect(0ms).front();
    EXPECT_EQ(datagram.rfind("<27>", 0), 0u) << datagram;
    EXPECT_NE(datagram.find(" Findlark["), std::string::npos) << datagram;
    EXPECT_TRUE(Contains(root.EventLog(), expected));
}

TEST(ServiceLifecycle, ExpiredComputersGoAtTheFirstHourlyCheck) {
    TIndexerRoot root;
    // A database prepared beforehand: one computer crawled three weeks ago, one today.
    root.PrepareDatabase([](db::TDatabase&) {});
    // In Firebird, subtracting an integer from a timestamp subtracts days, so \\OLD was scanned 21
    // days ago and \\NEW has no LAST_SCAN; the folder and file belong to host 1 and must go with
    // it.
    root.ExecuteOnDatabase({"INSERT INTO HOSTS (ID, HOST_NAME, LAST_SCAN) VALUES (1, '\\\\OLD', CURRENT_TIMESTAMP - 21)",
                            "INSERT INTO HOSTS (ID, HOST_NAME) VALUES (2, '\\\\NEW')",
                            "INSERT INTO FOLDERS (HOST_ID, ID, NAME) VALUES (1, 1, 'Public')",
                            "INSERT INTO FILES (FOLDER_ID, FILE_NAME, FILE_EXTN, FILE_SIZE, FILE_DATE, FILE_ATTRS) "
                            "VALUES (1, 'a.txt', 'TXT', 1, CURRENT_TIMESTAMP, 32)"});
    {
        // With FINDLARK_LOG_ECHO set, the test polls the process's output file for the cleanup
        // message, for up to 60 seconds.
        TIndexerProcess indexer(root, {{"FINDLARK_LOG_ECHO", "1"}});
        ASSERT_TRUE(indexer.WaitReady()) << ReadFile(root.OutputPath());
        EXPECT_TRUE(WaitUntil([&] { return ReadFile(root.OutputPath()).find("DB cleanup") != std::string::npos; }, 60s));
        EXPECT_EQ(indexer.Stop(), 0);
    }
    EXPECT_TRUE(Contains(root.EventLog(), "Helper: DB cleanup: 1 computers have been deleted"));
    // The file is opened directly, as SYSDBA, only after the service has stopped.
    db::TDatabase database({kClientLib, root.DatabasePath(), "SYSDBA", "", {}});
    db::TTransaction transaction(database);
    db::RunUnitOfWork(transaction, [&] {
        db::TQuery query(transaction);
        // MIN(HOST_NAME) || COUNT(*) puts two facts in one string: with only \\NEW left it reads
        // "\\NEW1", while with both hosts still there it would be "\\NEW2".
        query.SetSQL("SELECT (SELECT MIN(HOST_NAME) || COUNT(*) FROM HOSTS), (SELECT COUNT(*) FROM FOLDERS), "
                     "(SELECT COUNT(*) FROM FILES) FROM RDB$DATABASE");
        query.Open();
        EXPECT_EQ(query.AsString(0), "\\\\NEW1");
        EXPECT_EQ(query.AsInteger(1), 0);
        EXPECT_EQ(query.AsInteger(2), 0);
    });
}

TEST(ServiceLifecycle, AStopGivesOpenSearchConnectionsThirtySecondsThenCutsThemOff) {
    TIndexerRoot root;
    TScopedEnvironment client(root.ClientEnvironment());
    TIndexerProcess indexer(root, {{"FINDLARK_LOG_ECHO", "1"}});
    ASSERT_TRUE(indexer.WaitReady());
    std::vector<TSocket> silent;
    // Three connections that never send a request.
    for (int i = 0; i < 3; ++i) silent.push_back(ConnectUnix(SearchSocketPath(), SOCK_STREAM, 5s));
    // The three are accepted and wait for their requests.
    std::this_thread::sleep_for(500ms);
    // The stop still exits with 0 after the wait, although three connections could not be shut
    // down.
    EXPECT_EQ(indexer.Stop(), 0);
    const std::string output = ReadFile(root.OutputPath());
    EXPECT_NE(output.find("System: Shutting down active connections 3"), std::string::npos) << output;
    EXPECT_NE(output.find("System: Unable to shutdown 3 active connections"), std::string::npos) << output;
}

// name becomes the test's suffix; dbParams is pasted as the body of the DBParams section and has
// to end in a newline; reason must appear in the logged exception.
struct FailedStartCase {
    const char* name;
    const char* dbParams;  // values of the DBParams key
    const char* reason;    // part of the startup exception's text
};

class FailedStart : public ::testing::TestWithParam<FailedStartCase> {};

TEST_P(FailedStart, ExitsNonZeroLogsTheReasonAndKeepsTheHive) {
    TIndexerRoot root;
    // A valid thread count sits in a second section, so the check below also shows that a failed
    // start leaves valid settings unwritten.
    root.WriteHive(std::string("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\DBParams]\n") +
                   GetParam().dbParams + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Indexing]\n"
                   "\"NumOfThreads\"=dword:00000003\n");
    // Snapshot taken before the start: unlike a clean stop, a failed start must not write the
    // settings back.
    const std::string hive = root.ReadHive();
    TIndexerProcess indexer(root);
    EXPECT_FALSE(indexer.WaitReady());
    EXPECT_NE(indexer.WaitExit(), 0);
    const std::string prefix = "Findlark: Unexpected startup exception: ";
    const std::string logFile = root.ReadLogFile();
    EXPECT_NE(logFile.find(prefix), std::string::npos) << logFile;
    EXPECT_NE(logFile.find(GetParam().reason), std::string::npos) << logFile;
    EXPECT_TRUE(root.SystemLog().WaitFor(prefix, 5s));
    EXPECT_EQ(root.ReadHive(), hive);
}

// The two cases are a client library that cannot be loaded and a database path under /proc, where
// no file can be created; the lambda names each case after its name field.
INSTANTIATE_TEST_SUITE_P(
    Cases, FailedStart,
    ::testing::Values(FailedStartCase{"ClientLibrary", "\"ClientLib\"=\"libfindlark-missing.so\"\n",
                                      "libfindlark-missing.so"},
                      FailedStartCase{"DatabaseFolder", "\"Primary\"=\"/proc/findlark/primary.db\"\n",
                                      "/proc/findlark/primary.db"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(ServiceLifecycle, InstallSwitchesWriteAndRemoveTheUnit) {
    TIndexerRoot root;
    // The unit and its enable link are looked for under the root's own etc tree.
    const std::string unit = root.Path("etc/systemd/system/Findlark.service");
    const std::string enabled = root.Path("etc/systemd/system/multi-user.target.wants/Findlark.service");

    // The calls below show that the custom switches accept either '/' or '-' and any letter case,
    // and that they print nothing.
    TRunResult result = root.RunSwitches({"/sinstall"});
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_EQ(result.Output, "");
    ASSERT_TRUE(fs::exists(unit));
    // symlink_status checks the link itself rather than where it points.
    EXPECT_TRUE(fs::exists(fs::symlink_status(enabled)));
    const std::string text = ReadFile(unit);
    EXPECT_NE(text.find("Description=A search engine that indexes files in your local area network"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(IndexerProgram()), std::string::npos) << text;
    const std::string pam = root.Path("etc/pam.d/findlark");
    EXPECT_NE(ReadFile(pam).find("@include common-auth"), std::string::npos);

    // Installed already: nothing happens, nothing is said.
    const auto written = fs::last_write_time(unit);
    result = root.RunSwitches({"-SINSTALL"});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Output, "");
    EXPECT_EQ(fs::last_write_time(unit), written);

    // The framework's own switch reports its result unless told to be silent.
    result = root.RunSwitches({"-Uninstall"});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Output, "Service uninstalled successfully\n");
    EXPECT_FALSE(fs::exists(unit));
    EXPECT_FALSE(fs::exists(fs::symlink_status(enabled)));
    EXPECT_FALSE(fs::exists(pam));

    result = root.RunSwitches({"/suninstall"});  // not installed: nothing to do
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Output, "");
}

TEST(ServiceLifecycle, SuninstallStopsARunningServiceFirst) {
    TIndexerRoot root;
    ASSERT_EQ(root.RunSwitches({"-sinstall"}).Status, 0);
    {
        // Started by the service manager, detached from the test, with the root's
        // environment.
        TScopedEnvironment environment(root.Environment());
        // The unit must already be running before the scope ends and the environment is restored.
        const auto manager = OpenServiceManager();
        manager->StartService("Findlark");
        ASSERT_EQ(manager->QueryServiceStatus("Findlark"), TServiceState::svRunning);
    }
    // The clean-shutdown event checked below shows that uninstall stopped the service through its
    // normal stop before removing the unit.
    const TRunResult result = root.RunSwitches({"-suninstall"});
    EXPECT_EQ(result.Status, 0) << result.Output;
    EXPECT_FALSE(fs::exists(root.Path("etc/systemd/system/Findlark.service")));
    EXPECT_TRUE(Contains(root.EventLog(), "System: Clean shutdown has been completed"));
}

}  // namespace
}  // namespace findlark::testsupport
