#pragma once
// The helper thread's periodic database work: expiring computers that no crawl has
// rewritten for too long, and the database figures the console shows.

#include <string>

#include "indexer/database/database.h"
#include "indexer/database/transaction.h"

namespace findlark::indexer {

inline constexpr const char* kExpireHostsSql =
    "DELETE FROM HOSTS WHERE CAST((CURRENT_TIMESTAMP - LAST_SCAN) * 24 * 60 AS INTEGER) >= :TS";

// Deletes every computer (with its folders and files) older than the persistence
// interval in one unit of work on the given transaction, and logs how many went.
void RemoveExpiredHosts(db::TTransaction& transaction);

// "Database: <FILE NAME> (size <n> MB)" for the start-up log.
std::string DatabaseSizeMessage(const std::string& databasePath, const db::TDatabaseInfo& info);

// Stores the database's path and size (modulo 2^32) in the run-time settings.
void UpdateDbInfo(db::TDatabase& database);

}  // namespace findlark::indexer
