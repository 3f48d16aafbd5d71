#pragma once
// Tests of ping passes against a real index database: a fresh database per test, the
// Ping settings, computers with their ALIVE values, and a stand-in for the helper
// thread whose termination a pass watches.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "indexer/database/database.h"
#include "indexer/database/transaction.h"
#include "indexer/tests/indexer_fixture.h"
#include "platform/thread.h"

namespace findlark::indexer::testsupport {

inline constexpr const char* kPassStarted = "Helper: Scheduled pinging of previously crawled computers";
inline constexpr const char* kPassFinished = "Helper: Scheduled pinging has been finished";

struct THostRow {
    std::string Name;
    int Alive = 1;
};

class TStandInHelper : public TThread {
protected:
    void Execute() override {}
};

class TPingDatabaseTest : public TIndexerTest {
protected:
    void SetUp() override;
    void TearDown() override;

    static void SetPingSettings(std::int32_t method, std::int32_t interval, std::int32_t timeOut, std::int32_t retries);
    void Execute(const std::string& sql);
    // Stored with IDs 1, 2, ... in the order given.
    void AddHosts(const std::vector<THostRow>& hosts);
    // ALIVE of every computer, by ID.
    std::vector<int> AliveValues();
    static bool Logged(const std::string& text);

    std::unique_ptr<db::TDatabase> FDatabase;
    std::unique_ptr<db::TTransaction> FTransaction;
    TStandInHelper FHelper;
};

}  // namespace findlark::indexer::testsupport
