/*
 * Tests the service log end to end. WriteLogMessage puts every record into the shared in-memory
 * queue, and also appends errors to the log file and sends them to a system-log socket under the
 * test root. FlushLogQueue later moves the queued records into the EVENTLOG table through a
 * prepared insert, all or nothing. A failure escaping a TBaseThread is logged under the thread's
 * name. LogFlushTest builds a real database with the schema before each test.
 */
#include "indexer/logging/log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "indexer/core/base_thread.h"
#include "indexer/database/client_library.h"
#include "indexer/database/query.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/logging/log_file.h"
#include "indexer/storage/connection.h"
#include "indexer/storage/schema.h"
#include "indexer/tests/indexer_fixture.h"
#include "tests/support/datagram_sink.h"

namespace findlark::indexer {
namespace {

using namespace std::chrono_literals;

class LogTest : public testsupport::TIndexerTest {
protected:
    // Gives an empty string when nothing has been written yet, so tests can search the result
    // either way.
    std::string LogFile() const {
        return std::filesystem::exists(LogFilePath()) ? findlark::testsupport::ReadFile(LogFilePath()) : "";
    }
};

// The file must end in CRLF and hold exactly one line, which shows the info record stayed out of
// it. The second Receive must time out, so the error reached the system log only once.
TEST_F(LogTest, InformationIsOnlyQueuedErrorsAlsoGoToTheFileAndTheSystemLog) {
    findlark::testsupport::TDatagramSink systemLog(Root("dev/log"));
    WriteLogMessage("Helper", "Scheduled pinging", TLogMsgLevel::mlInfo);
    WriteLogMessage("Control pipe", "Communication error #2: broken", TLogMsgLevel::mlError);

    EXPECT_EQ(testsupport::QueuedLogTexts(),
              (std::vector<std::string>{"Helper: Scheduled pinging", "Control pipe: Communication error #2: broken"}));
    const std::string file = LogFile();
    EXPECT_EQ(file.find("Scheduled pinging"), std::string::npos);
    ASSERT_GE(file.size(), 2u);
    EXPECT_EQ(file.substr(file.size() - 2), "\r\n");
    // <short date> <long time> <source>: <text>
    EXPECT_NE(file.find(" Control pipe: Communication error #2: broken\r\n"), std::string::npos) << file;
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 1);

    const auto datagram = systemLog.Receive(5s);
    ASSERT_TRUE(datagram);
    EXPECT_NE(datagram->find("Findlark["), std::string::npos);
    EXPECT_NE(datagram->find("Control pipe: Communication error #2: broken"), std::string::npos);
    EXPECT_FALSE(systemLog.Receive(100ms));
}

// The queued text is cut to its first 255 characters, counting the source, colon and space. The
// file keeps all 300 x's.
TEST_F(LogTest, LongTextIsCutInTheTableButWholeInTheFile) {
    const std::string text(300, 'x');
    WriteLogMessage("System", text, TLogMsgLevel::mlError);
    EXPECT_EQ(testsupport::QueuedLogTexts().front(), ("System: " + text).substr(0, 255));
    EXPECT_NE(LogFile().find("System: " + text + "\r\n"), std::string::npos);
}

// After 1200 writes the newest kept record is number 1000, so writes past the limit are dropped
// rather than pushing out old records.
TEST_F(LogTest, QueueHoldsAtMost1001Records) {
    for (int i = 0; i < 1200; ++i) WriteLogMessage("Helper", std::to_string(i), TLogMsgLevel::mlInfo);
    const auto texts = testsupport::QueuedLogTexts();
    ASSERT_EQ(texts.size(), 1001u);
    EXPECT_EQ(texts.back(), "Helper: 1000");
}

// Putting a directory at the log path makes the file write fail for an error-level message.
TEST_F(LogTest, UnwritableLogFileRaisesAndQueuesNothing) {
    // A folder where the log file should be.
    std::filesystem::create_directories(LogFilePath());
    EXPECT_THROW(WriteLogMessage("System", "lost", TLogMsgLevel::mlError), EOSError);
    EXPECT_TRUE(testsupport::QueuedLogTexts().empty());
    // The lock was released: others can still log.
    WriteLogMessage("System", "kept", TLogMsgLevel::mlInfo);
    EXPECT_EQ(testsupport::QueuedLogTexts().size(), 1u);
}

// Member order matters: on destruction the prepared query goes before the transaction, and the
// transaction before the database it belongs to.
class LogFlushTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        FConnection = Connection();
        std::filesystem::create_directories(std::filesystem::path(FConnection.PrimaryDatabase).parent_path());
        // The folder is made first so the database file can be created in it.
        CreateDatabaseIfMissing(FConnection);
        FDatabase = std::make_unique<db::TDatabase>(ConnectionParams(FConnection));
        FTransaction = std::make_unique<db::TTransaction>(*FDatabase);
        FInsert = std::make_unique<db::TQuery>(*FTransaction);
        FInsert->SetSQL(kInsertEventSql);
        FInsert->Prepare();
    }

    // Reads each stored row as its type and text in its own unit of work, after a flush.
    std::vector<std::string> Stored() {
        std::vector<std::string> rows;
        db::RunUnitOfWork(*FTransaction, [&] {
            db::TQuery select(*FTransaction);
            select.SetSQL("SELECT MSG_TYPE, MSG FROM EVENTLOG");
            for (select.Open(); !select.Eof(); select.Next())
                rows.push_back(select.AsString(0) + " " + select.AsString(1));
        });
        return rows;
    }

    TDBConnection FConnection;
    std::unique_ptr<db::TDatabase> FDatabase;
    std::unique_ptr<db::TTransaction> FTransaction;
    std::unique_ptr<db::TQuery> FInsert;
};

// The rows show the level mapping and the order: the info record, stored as type 2, comes before
// the warning, stored as type 1.
TEST_F(LogFlushTest, StoresTheQueueOldestFirstAndEmptiesIt) {
    WriteLogMessage("Helper", "one", TLogMsgLevel::mlInfo);
    WriteLogMessage("Helper", "two \xE2\x82\xAC", TLogMsgLevel::mlWarning);
    FlushLogQueue(*FTransaction, *FInsert);
    EXPECT_TRUE(testsupport::QueuedLogTexts().empty());
    EXPECT_EQ(Stored(), (std::vector<std::string>{"2 Helper: one", "1 Helper: two \xE2\x82\xAC"}));
    FlushLogQueue(*FTransaction, *FInsert);  // nothing queued: nothing stored
    EXPECT_EQ(Stored().size(), 2u);
}

// The trigger refuses only the second record, so an empty table afterwards proves the first insert
// was undone with it.
TEST_F(LogFlushTest, FailedFlushStoresNothingAndKeepsTheQueue) {
    WriteLogMessage("Helper", "first", TLogMsgLevel::mlInfo);
    WriteLogMessage("Helper", "second", TLogMsgLevel::mlInfo);
    // The second insert fails: the first one must be rolled back with it.
    db::RunUnitOfWork(*FTransaction,
                      [&] { FDatabase->ExecuteImmediate(*FTransaction, "CREATE EXCEPTION REFUSED 'refused'"); });
    db::RunUnitOfWork(*FTransaction, [&] {
        FDatabase->ExecuteImmediate(*FTransaction,
                                    "CREATE TRIGGER REFUSE FOR EVENTLOG BEFORE INSERT AS BEGIN "
                                    "IF (NEW.MSG = 'Helper: second') THEN EXCEPTION REFUSED; END");
    });
    EXPECT_THROW(FlushLogQueue(*FTransaction, *FInsert), db::EDatabaseError);
    EXPECT_EQ(testsupport::QueuedLogTexts().size(), 2u);
    EXPECT_TRUE(Stored().empty());
}

// Its work always throws, so the thread always ends with an escaping error.
class FailingThread : public TBaseThread {
public:
    std::string GetThreadName() const override { return "Pinger"; }

protected:
    void DoExecute() override { throw Exception("no route"); }
};

// WaitFor returns after the failure has been caught. The message is then queued and in the file,
// prefixed by 'Unexpected exception: '.
TEST_F(LogTest, AnErrorEscapingAThreadIsLoggedUnderItsName) {
    auto thread = StartThread<FailingThread>();
    thread->WaitFor();
    EXPECT_EQ(testsupport::QueuedLogTexts(), (std::vector<std::string>{"Pinger: Unexpected exception: no route"}));
    EXPECT_NE(LogFile().find("Pinger: Unexpected exception: no route"), std::string::npos);
}

}  // namespace
}  // namespace findlark::indexer
