/*
 * Implements the fixture that gives each ping test an index database. SetUp makes sure the
 * database's directory exists, calls CreateDatabaseIfMissing, then opens one connection and one
 * transaction. Every helper here runs its own unit of work on that transaction. TearDown releases
 * the transaction and then the database, before the base fixture tears down. The settings and log
 * helpers are static and work on process-wide state.
 */
#include "indexer/ping/tests/ping_database_test.h"

#include <algorithm>
#include <filesystem>

#include "indexer/database/query.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/storage/connection.h"
#include "indexer/storage/schema.h"

namespace findlark::indexer::testsupport {

void TPingDatabaseTest::SetUp() {
    TIndexerTest::SetUp();
    const TDBConnection connection = Connection();
    // create_directories makes every missing parent and does nothing when the directory is already
    // there.
    std::filesystem::create_directories(std::filesystem::path(connection.PrimaryDatabase).parent_path());
    CreateDatabaseIfMissing(connection);
    FDatabase = std::make_unique<db::TDatabase>(ConnectionParams(connection));
    // The transaction is built on *FDatabase, so it is made after the database and reset before it
    // in TearDown.
    FTransaction = std::make_unique<db::TTransaction>(*FDatabase);
}

void TPingDatabaseTest::TearDown() {
    FTransaction.reset();
    FDatabase.reset();
    TIndexerTest::TearDown();
}

void TPingDatabaseTest::SetPingSettings(std::int32_t method, std::int32_t interval, std::int32_t timeOut,
                                        std::int32_t retries) {
    // The lock is held so a reader that takes the same lock never sees a mix of old and new ping
    // values.
    TSectionGuard guard(SettingsLock);
    GlobalSettings.PingMethod = method;
    GlobalSettings.PingInterval = interval;
    GlobalSettings.PingTimeOut = timeOut;
    GlobalSettings.PingRetries = retries;
}

void TPingDatabaseTest::Execute(const std::string& sql) {
    db::RunUnitOfWork(*FTransaction, [&] {
        db::TQuery query(*FTransaction);
        query.SetSQL(sql);
        query.Execute();
    });
}

void TPingDatabaseTest::AddHosts(const std::vector<THostRow>& hosts) {
    db::RunUnitOfWork(*FTransaction, [&] {
        db::TQuery insert(*FTransaction);
        insert.SetSQL("INSERT INTO HOSTS (ID, HOST_NAME, ALIVE) VALUES (:ID, :HOST_NAME, :ALIVE)");
        // IDs restart at 1 on each call, so the order given is the order AliveValues reads back.
        std::int32_t id = 0;
        for (const THostRow& host : hosts) {
            insert.SetInteger("ID", ++id);
            insert.SetString("HOST_NAME", host.Name);
            insert.SetInteger("ALIVE", host.Alive);
            insert.Execute();
        }
    });
}

std::vector<int> TPingDatabaseTest::AliveValues() {
    std::vector<int> values;
    db::RunUnitOfWork(*FTransaction, [&] {
        db::TQuery query(*FTransaction);
        query.SetSQL("SELECT ALIVE FROM HOSTS ORDER BY ID");
        // Open runs the query; rows are read until Eof, with column 0 being ALIVE.
        for (query.Open(); !query.Eof(); query.Next()) values.push_back(query.AsInteger(0));
    });
    return values;
}

bool TPingDatabaseTest::Logged(const std::string& text) {
    // The match is exact on the whole text, not a substring.
    const std::vector<std::string> texts = QueuedLogTexts();
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

}  // namespace findlark::indexer::testsupport
