#pragma once
// The one entry point through which every part of the service reports. A message
// goes to the EVENTLOG table through the log queue (the helper thread stores it);
// errors also go to the system log and the log file at once.

#include <string>

#include "shared/common/settings.h"

namespace findlark::db {
class TTransaction;
class TQuery;
}  // namespace findlark::db

namespace findlark::indexer {

// Records beyond this many are dropped for the table (the system log and the log
// file still get errors), so a database that cannot be reached never costs more.
inline constexpr std::size_t kLogQueueLimit = 1001;

inline constexpr const char* kInsertEventSql =
    "INSERT INTO EVENTLOG (TS, MSG, MSG_TYPE) VALUES (CURRENT_TIMESTAMP, :MSG, :MSG_TYPE)";

// Callable from any thread at any time. The stored text is source, ": " and text.
// Raises when the log file of an error cannot be written; the message is then not
// queued.
void WriteLogMessage(const std::string& source, const std::string& text, TLogMsgLevel level);

// Stores the queued records, oldest first, in one transaction with the prepared
// insert statement, then empties the queue. On a failure the transaction is rolled
// back, the queue stays as it was, and the error goes to the caller.
void FlushLogQueue(db::TTransaction& transaction, db::TQuery& insertEvent);

}  // namespace findlark::indexer
