/*
 * Gives each indexer test a fresh process state. SetUp selects the private database engine and
 * points FINDLARK_ROOT at the test's temporary directory, then clears the settings, the database
 * connection and the log queue. TearDown clears them again, so no test sees another's leftovers.
 */
#include "indexer/tests/indexer_fixture.h"

#include <cstdlib>

#include "shared/common/log_record.h"
#include "tests/support/firebird_env.h"

namespace findlark::indexer::testsupport {
namespace {

// The settings lock is released before the log queue lock is taken, so the two are never held at
// once.
void ResetGlobals() {
    {
        TSectionGuard guard(SettingsLock);
        GlobalSettings.Clear();
    }
    GlobalDBConnection.Clear();
    TQueueLock lock(LogQueue);
    LogQueue.Clear();
}

}  // namespace

void TIndexerTest::SetUp() {
    findlark::testsupport::UsePrivateFirebird();
    ::setenv("FINDLARK_ROOT", FRoot.Path().c_str(), 1);
    ResetGlobals();
}

void TIndexerTest::TearDown() {
    ResetGlobals();
    ::unsetenv("FINDLARK_ROOT");
}

// Only names the file below the root; nothing is created here.
TDBConnection TIndexerTest::Connection(const std::string& file) const {
    TDBConnection connection;
    connection.ClientLib = findlark::testsupport::kClientLib;
    connection.PrimaryDatabase = FRoot / file;
    connection.UserName = "SYSDBA";
    connection.Password = "quillborn";
    return connection;
}

// The texts are copied while the queue lock is held, so the result is one consistent snapshot.
std::vector<std::string> QueuedLogTexts() {
    std::vector<std::string> texts;
    TQueueLock lock(LogQueue);
    for (const TLogRecord& record : LogQueue) texts.push_back(LogRecordText(record));
    return texts;
}

}  // namespace findlark::indexer::testsupport
