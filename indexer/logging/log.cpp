/*
 * Every message is echoed and queued under the queue lock, and errors also go to the system log
 * and the log file at once. The helper later writes the whole queue to EVENTLOG in one unit of
 * work.
 */
#include "indexer/logging/log.h"

#include "indexer/core/globals.h"
#include "indexer/database/query.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/logging/log_file.h"
#include "platform/syslog/system_log.h"
#include "shared/common/log_record.h"

namespace findlark::indexer {

void WriteLogMessage(const std::string& source, const std::string& text, TLogMsgLevel level) {
    const std::string joined = source + ": " + text;
    TQueueLock guard(LogQueue);
    EchoLogLine(joined);
    if (level == TLogMsgLevel::mlError) {
        WriteSystemEventLog(kServiceName, joined);
        AppendLogFileLine(joined);
    }
    // The count is checked before each enqueue, so at most kLogQueueLimit records wait and later
    // ones are dropped without notice.
    if (LogQueue.Count() < kLogQueueLimit) LogQueue.Enqueue(MakeLogRecord(joined, level));
}

void FlushLogQueue(db::TTransaction& transaction, db::TQuery& insertEvent) {
    TQueueLock guard(LogQueue);
    if (LogQueue.Count() == 0) return;
    db::RunUnitOfWork(transaction, [&] {
        for (const TLogRecord& record : LogQueue) {
            insertEvent.SetString("MSG", LogRecordText(record));
            insertEvent.SetInteger("MSG_TYPE", static_cast<std::int32_t>(record.FMsgLevel));
            insertEvent.Execute();
        }
    });
    // Reached only after the commit; an error from RunUnitOfWork skips it, so the records remain
    // for the next flush.
    LogQueue.Clear();
}

}  // namespace findlark::indexer
