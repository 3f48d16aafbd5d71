/*
 * Tests the created database and the maintenance calls built on it. These cover the schema
 * objects, the ALIVE rule, the path procedures, the expiry of old hosts, and the size figures
 * shown on the console. SchemaTest creates a fresh database under the test root for every test. It
 * runs each statement in its own unit of work on one shared transaction, so each change is
 * committed before the next read.
 */
#include "indexer/storage/schema.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "indexer/database/client_library.h"
#include "indexer/database/query.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/storage/connection.h"
#include "indexer/storage/maintenance.h"
#include "indexer/tests/indexer_fixture.h"

namespace findlark::indexer {
namespace {

class SchemaTest : public testsupport::TIndexerTest {
protected:
    // The db folder must exist before the file can be created in it.
    void SetUp() override {
        TIndexerTest::SetUp();
        FConnection = Connection();
        std::filesystem::create_directories(std::filesystem::path(FConnection.PrimaryDatabase).parent_path());
        CreateDatabaseIfMissing(FConnection);
        FDatabase = std::make_unique<db::TDatabase>(ConnectionParams(FConnection));
        FTransaction = std::make_unique<db::TTransaction>(*FDatabase);
    }

    // The first column of every row of a statement, as text.
    std::vector<std::string> Column(const std::string& sql) {
        std::vector<std::string> values;
        db::RunUnitOfWork(*FTransaction, [&] {
            db::TQuery query(*FTransaction);
            query.SetSQL(sql);
            for (query.Open(); !query.Eof(); query.Next()) values.push_back(query.AsString(0));
        });
        return values;
    }

    void Execute(const std::string& sql) {
        db::RunUnitOfWork(*FTransaction, [&] {
            db::TQuery query(*FTransaction);
            query.SetSQL(sql);
            query.Execute();
        });
    }

    // Computer \\PC01 with the share Public, its folder Music and a file in it.
    void AddFixture(int hostId, const std::string& host, const std::string& lastScan) {
        // Folder ids are the host id with 0 or 1 appended, so host 1 gets 10 for the share and 11
        // for Music, and host 2 gets 20 and 21.
        const std::string id = std::to_string(hostId);
        // lastScan is pasted as SQL so a caller can pass an expression such as DATEADD.
        Execute("INSERT INTO HOSTS (ID, HOST_NAME, LAST_SCAN, ALIVE) VALUES (" + id + ", '" + host + "', " + lastScan +
                ", 1)");
        Execute("INSERT INTO FOLDERS (HOST_ID, ID, NAME, PARENT_ID) VALUES (" + id + ", " + id + "0, 'Public', NULL)");
        Execute("INSERT INTO FOLDERS (HOST_ID, ID, NAME, PARENT_ID) VALUES (" + id + ", " + id + "1, 'Music', " + id +
                "0)");
        Execute("INSERT INTO FILES (FOLDER_ID, FILE_NAME, FILE_EXTN, FILE_SIZE, FILE_DATE, FILE_ATTRS) VALUES (" + id +
                "1, 'a.mp3', 'MP3', 10, CURRENT_TIMESTAMP, 32)");
    }

    TDBConnection FConnection;
    std::unique_ptr<db::TDatabase> FDatabase;
    std::unique_ptr<db::TTransaction> FTransaction;
};

// Expects four user tables, two procedures, two generators, the BOOLEAN domain, the FILES_IDX_EXTN
// index and UTF8 as the default character set.
TEST_F(SchemaTest, CreatesTheTenObjectsOnceWithPageSize4096) {
    EXPECT_EQ(FDatabase->Info().PageSize, 4096u);
    EXPECT_EQ(Column("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
              (std::vector<std::string>{"EVENTLOG", "FILES", "FOLDERS", "HOSTS"}));
    EXPECT_EQ(Column("SELECT TRIM(RDB$PROCEDURE_NAME) FROM RDB$PROCEDURES ORDER BY 1"),
              (std::vector<std::string>{"GET_FULL_PATH", "GET_FULL_PATH_WITH_HOST"}));
    EXPECT_EQ(Column("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"),
              (std::vector<std::string>{"GEN_FOLDERS_ID", "GEN_HOSTS_ID"}));
    EXPECT_EQ(Column("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$FIELDS WHERE RDB$FIELD_NAME = 'BOOLEAN'"),
              (std::vector<std::string>{"BOOLEAN"}));
    EXPECT_EQ(Column("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'FILES_IDX_EXTN'"),
              (std::vector<std::string>{"FILES_IDX_EXTN"}));
    EXPECT_EQ(Column("SELECT RDB$CHARACTER_SET_NAME FROM RDB$DATABASE"), (std::vector<std::string>{"UTF8"}));

    // A second call finds the file and creates nothing.
    Execute("INSERT INTO EVENTLOG (TS, MSG, MSG_TYPE) VALUES (CURRENT_TIMESTAMP, 'kept', 2)");
    // Transaction and connection are released so the file is closed. The reopened database still
    // holds the earlier row.
    FTransaction.reset();
    FDatabase.reset();
    CreateDatabaseIfMissing(FConnection);
    FDatabase = std::make_unique<db::TDatabase>(ConnectionParams(FConnection));
    FTransaction = std::make_unique<db::TTransaction>(*FDatabase);
    EXPECT_EQ(Column("SELECT MSG FROM EVENTLOG"), (std::vector<std::string>{"kept"}));
}

// A host inserted without ALIVE gets 1, and the database refuses the value 2.
TEST_F(SchemaTest, AliveAcceptsOnlyZeroAndOneAndDefaultsToOne) {
    Execute("INSERT INTO HOSTS (ID, HOST_NAME) VALUES (1, '\\\\PC01')");
    EXPECT_EQ(Column("SELECT ALIVE FROM HOSTS"), (std::vector<std::string>{"1"}));
    EXPECT_THROW(Execute("UPDATE HOSTS SET ALIVE = 2"), db::EDatabaseError);
    Execute("UPDATE HOSTS SET ALIVE = 0 WHERE ALIVE = 1");
    EXPECT_EQ(Column("SELECT ALIVE FROM HOSTS"), (std::vector<std::string>{"0"}));
}

// GET_FULL_PATH walks up from a folder to its share and ends every part with a backslash. The
// _WITH_HOST variant puts the host name first.
TEST_F(SchemaTest, ProceduresBuildPathsFromTheShareDown) {
    AddFixture(1, "\\\\PC01", "CURRENT_TIMESTAMP");
    EXPECT_EQ(Column("SELECT FULL_PATH FROM GET_FULL_PATH(11)"), (std::vector<std::string>{"Public\\Music\\"}));
    EXPECT_EQ(Column("SELECT FULL_PATH FROM GET_FULL_PATH(10)"), (std::vector<std::string>{"Public\\"}));
    EXPECT_EQ(Column("SELECT FULL_PATH FROM GET_FULL_PATH_WITH_HOST(11)"),
              (std::vector<std::string>{"\\\\PC01\\Public\\Music\\"}));
}

// One host sits one minute past the limit set below and the other ten minutes short of it.
// Deleting the old host removes its two folders and its file, leaving only those of \\NEW.
TEST_F(SchemaTest, ExpiryDeletesOldComputersWithTheirFoldersAndFiles) {
    {
        TSectionGuard guard(SettingsLock);
        GlobalSettings.PersistenceInterval = 2;
        GlobalSettings.PersistenceMultiplier = 2;  // weeks: 20160 minutes
    }
    AddFixture(1, "\\\\OLD", "DATEADD(MINUTE, -20161, CURRENT_TIMESTAMP)");
    AddFixture(2, "\\\\NEW", "DATEADD(MINUTE, -20150, CURRENT_TIMESTAMP)");
    RemoveExpiredHosts(*FTransaction);
    EXPECT_EQ(Column("SELECT HOST_NAME FROM HOSTS"), (std::vector<std::string>{"\\\\NEW"}));
    EXPECT_EQ(Column("SELECT COUNT(*) FROM FOLDERS"), (std::vector<std::string>{"2"}));
    EXPECT_EQ(Column("SELECT COUNT(*) FROM FILES"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(testsupport::QueuedLogTexts(), (std::vector<std::string>{"Helper: DB cleanup: 1 computers have been deleted"}));

    // Nothing expired: nothing logged.
    RemoveExpiredHosts(*FTransaction);
    EXPECT_EQ(testsupport::QueuedLogTexts().size(), 1u);
}

// Multiplier 7 gives no valid period, so even a host scanned ten years ago stays and only a
// warning is logged.
TEST_F(SchemaTest, WrongPersistenceIntervalWarnsAndDeletesNothing) {
    {
        TSectionGuard guard(SettingsLock);
        GlobalSettings.PersistenceInterval = 2;
        GlobalSettings.PersistenceMultiplier = 7;
    }
    AddFixture(1, "\\\\OLD", "DATEADD(DAY, -3650, CURRENT_TIMESTAMP)");
    RemoveExpiredHosts(*FTransaction);
    EXPECT_EQ(Column("SELECT COUNT(*) FROM HOSTS"), (std::vector<std::string>{"1"}));
    EXPECT_EQ(testsupport::QueuedLogTexts(),
              (std::vector<std::string>{"Helper: Unable to remove expired records due to a wrong persistence interval"}));
}

// UpdateDbInfo stores the database path and the page size times the allocated pages.
// DatabaseSizeMessage upper-cases the file name without its folder and shows megabytes: 4096 ×
// 786432 bytes is 3072 MB, and 4096 × 1310720 is 5120 MB.
TEST_F(SchemaTest, DatabaseFiguresForTheConsoleAndTheStartMessage) {
    UpdateDbInfo(*FDatabase);
    const db::TDatabaseInfo info = FDatabase->Info();
    EXPECT_EQ(GlobalSettings.RealTime.DbName, FConnection.PrimaryDatabase);
    EXPECT_EQ(GlobalSettings.RealTime.DbSize, info.PageSize * info.AllocatedPages);
    EXPECT_EQ(DatabaseSizeMessage("/data/primary.db", {4096, 786432}), "Database: PRIMARY.DB (size 3072 MB)");
    // 5 GiB: the megabytes are computed in 64 bits, the run-time size keeps 32.
    EXPECT_EQ(DatabaseSizeMessage("x/caf\xC3\xA9.db", {4096, 1310720}), "Database: CAF\xC3\x89.DB (size 5120 MB)");
}

}  // namespace
}  // namespace findlark::indexer
