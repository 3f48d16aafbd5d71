/*
 * Builds a zero-filled log record holding the level and the message, cut to the record's UTF-16
 * buffer, and reads the message back to UTF-8.
 */
#include "shared/common/log_record.h"

#include "platform/utf.h"

namespace findlark {

TLogRecord MakeLogRecord(std::string_view text, TLogMsgLevel level) {
    TLogRecord record;
    record.Clear();
    CopyToFixed(text, record.FMsg);
    record.FMsgLevel = level;
    return record;
}

std::string LogRecordText(const TLogRecord& record) { return FixedToUtf8(record.FMsg); }

}  // namespace findlark
