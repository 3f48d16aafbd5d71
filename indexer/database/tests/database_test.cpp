// The access layer against the real embedded engine.
#include <gtest/gtest.h>

#include <filesystem>

#include "indexer/database/client_library.h"
#include "indexer/database/database.h"
#include "indexer/database/query.h"
#include "indexer/database/transaction.h"
#include "tests/support/firebird_env.h"
#include "tests/support/temp_dir.h"

namespace findlark::db {
namespace {

using findlark::testsupport::kClientLib;

// Each test gets a fresh database file in its own temporary directory, with table T already
// created and committed by SetUp.
class DatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        findlark::testsupport::UsePrivateFirebird();
        FParams = {kClientLib, FDir / "t.db", "SYSDBA", "masterkey", {}};
        FDatabase = std::make_unique<TDatabase>(FParams);
        // PAGE_SIZE 4096 here is the value ReportsPageSizeAndAllocation expects back from Info.
        FDatabase->CreateDatabase("CREATE DATABASE '" + FParams.Database +
                                  "' USER 'SYSDBA' PASSWORD 'x' PAGE_SIZE 4096 DEFAULT CHARACTER SET UTF8");
        TTransaction tr(*FDatabase);
        tr.Start();
        TQuery ddl(tr);
        // NAME is limited to eight characters for the too-long test. NOTE is never written, so it
        // always reads back NULL.
        ddl.SetSQL(
            "CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(8) NOT NULL, BIG BIGINT, TS TIMESTAMP, "
            "FLAG SMALLINT, NOTE VARCHAR(100))");
        ddl.Execute();
        tr.Commit();
    }

    findlark::testsupport::TTempDir FDir;
    TConnectionParams FParams;
    std::unique_ptr<TDatabase> FDatabase;
};

// A single TQuery is executed three times with new values. The parameter is set as "name" to show
// that names match without regard to case.
TEST_F(DatabaseTest, PreparedInsertRunsWithNewValuesAndReadsBack) {
    TTransaction tr(*FDatabase);
    tr.Start();
    TQuery insert(tr);
    insert.SetSQL("INSERT INTO T (ID, NAME, BIG, TS, FLAG) VALUES (:ID, :NAME, :BIG, :TS, :FLAG)");
    for (int i = 1; i <= 3; ++i) {
        insert.SetInteger("ID", i);
        // The UTF-8 "é" takes two bytes, so "café1" is five characters and six bytes, which still
        // fits VARCHAR(8).
        insert.SetString("name", "caf\xC3\xA9" + std::to_string(i));
        // The values 5e9, 1e10 and 1.5e10 exceed the 32-bit range, so they exercise the BIGINT
        // path.
        insert.SetInt64("BIG", 5'000'000'000LL * i);
        // A whole day count plus 0.5, which is noon of that day in TDateTime terms.
        insert.SetDateTime("TS", 42156.5);
        // Row 2 gets a NULL FLAG, and it is the first row the select below returns.
        if (i == 2) insert.SetNull("FLAG"); else insert.SetInteger("FLAG", 1);
        insert.Execute();
        EXPECT_EQ(insert.RowsAffected(), 1u);
    }
    tr.Commit();

    tr.Start();
    TQuery select(tr);
    select.SetSQL("SELECT ID, NAME, BIG, TS, FLAG, NOTE FROM T WHERE ID >= :LOW ORDER BY ID");
    select.SetInteger("LOW", 2);
    // Open fetches the first row immediately, so Eof and the field readers are usable without
    // calling Next.
    select.Open();
    ASSERT_FALSE(select.Eof());
    EXPECT_EQ(select.AsInteger(0), 2);
    EXPECT_EQ(select.AsString(select.FieldIndex("name")), "caf\xC3\xA9" "2");
    EXPECT_EQ(select.AsInt64(2), 10'000'000'000LL);
    EXPECT_DOUBLE_EQ(select.AsDateTime(3), 42156.5);
    // FLAG was explicitly set NULL for row 2. NOTE (field 5) was never inserted.
    EXPECT_TRUE(select.IsNull(4));
    EXPECT_TRUE(select.IsNull(5));
    select.Next();
    ASSERT_FALSE(select.Eof());
    EXPECT_EQ(select.AsInteger(0), 3);
    select.Next();
    EXPECT_TRUE(select.Eof());
    select.Close();
    tr.Commit();
}

// Nine characters fit the parameter's buffer but are refused by the engine on Execute. One hundred
// characters are refused earlier, by SetString itself. An unknown parameter name also raises.
TEST_F(DatabaseTest, TooLongTextAndBadSqlRaiseWithoutWriting) {
    TTransaction tr(*FDatabase);
    tr.Start();
    TQuery insert(tr);
    insert.SetSQL("INSERT INTO T (ID, NAME) VALUES (:ID, :NAME)");
    insert.SetInteger("ID", 1);
    insert.SetString("NAME", "123456789");  // nine characters for a column of eight
    EXPECT_THROW(insert.Execute(), EDatabaseError);
    // longer than the parameter's buffer itself: refused when it is set
    EXPECT_THROW(insert.SetString("NAME", std::string(100, 'x')), EDatabaseError);
    EXPECT_THROW(insert.SetString("MISSING", "x"), EDatabaseError);

    TQuery bad(tr);
    bad.SetSQL("SELECT NOPE FROM T");
    try {
        bad.Open();
        FAIL() << "no error";
    } catch (const EDatabaseError& e) {
        // The error text must name the unknown column, so engine messages reach the exception.
        EXPECT_NE(std::string(e.what()).find("NOPE"), std::string::npos) << e.what();
    }
    tr.Rollback();

    // After the rollback, a count of zero shows that none of the failed statements wrote a row.
    tr.Start();
    TQuery count(tr);
    count.SetSQL("SELECT COUNT(*) FROM T");
    count.Open();
    // COUNT(*) is read with AsInt64.
    EXPECT_EQ(count.AsInt64(0), 0);
    tr.Commit();
}

// The statement is prepared before any Start and then reused across a rollback and a commit. Only
// ID 2 should remain.
TEST_F(DatabaseTest, RollbackDiscardsAndStatementsSurviveTransactions) {
    TTransaction tr(*FDatabase);
    TQuery insert(tr);
    insert.SetSQL("INSERT INTO T (ID, NAME) VALUES (:ID, 'a')");
    insert.Prepare();  // prepared before any transaction runs, used in several
    tr.Start();
    insert.SetInteger("ID", 1);
    insert.Execute();
    tr.Rollback();
    tr.Start();
    insert.SetInteger("ID", 2);
    insert.Execute();
    tr.Commit();

    tr.Start();
    TQuery select(tr);
    select.SetSQL("SELECT ID FROM T");
    select.Open();
    ASSERT_FALSE(select.Eof());
    // AsString also converts an integer field to text.
    EXPECT_EQ(select.AsString(0), "2");
    select.Next();
    EXPECT_TRUE(select.Eof());
    tr.Commit();
}

TEST_F(DatabaseTest, ReportsPageSizeAndAllocation) {
    const TDatabaseInfo info = FDatabase->Info();
    EXPECT_EQ(info.PageSize, 4096u);
    EXPECT_GT(info.AllocatedPages, 0u);
    // Allocated pages times the page size must equal the file's size on disk.
    EXPECT_EQ(info.PageSize * info.AllocatedPages, std::filesystem::file_size(FParams.Database));
}

// A second TDatabase with the same parameters is a separate connection. It sees the row only after
// the first connection has committed.
TEST_F(DatabaseTest, SecondConnectionSeesCommittedRows) {
    TDatabase other(FParams);
    TTransaction mine(*FDatabase), theirs(other);
    mine.Start();
    TQuery insert(mine);
    insert.SetSQL("INSERT INTO T (ID, NAME) VALUES (7, 'x')");
    insert.Execute();
    mine.Commit();
    theirs.Start();
    TQuery select(theirs);
    select.SetSQL("SELECT COUNT(*) FROM T WHERE ID = 7");
    select.Open();
    EXPECT_EQ(select.AsInteger(0), 1);
    theirs.Commit();
}

// Constructing a TDatabase does not raise. Connect raises both when the client library cannot be
// loaded and when the file is absent, and a failed Connect leaves the object disconnected.
TEST(DatabaseErrors, MissingLibraryOrFileRaiseOnFirstUse) {
    findlark::testsupport::UsePrivateFirebird();
    TDatabase noLibrary({"libfindlark-no-such-client.so", "/nonexistent/x.db", "SYSDBA", "", {}});
    EXPECT_THROW(noLibrary.Connect(), EDatabaseError);
    TDatabase noFile({kClientLib, "/nonexistent/x.db", "SYSDBA", "", {}});
    EXPECT_THROW(noFile.Connect(), EDatabaseError);
    EXPECT_FALSE(noFile.Connected());
}

}  // namespace
}  // namespace findlark::db
