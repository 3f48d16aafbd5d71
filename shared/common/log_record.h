#pragma once
// Building and reading the fixed log records.

#include <string>
#include <string_view>

#include "shared/common/settings.h"

namespace findlark {

// A record filled with zeros, holding at most the first 255 UTF-16 code units of the
// text (a surrogate pair is never split) and the level.
TLogRecord MakeLogRecord(std::string_view text, TLogMsgLevel level);

// The text of a record's message, up to its terminating zero.
std::string LogRecordText(const TLogRecord& record);

}  // namespace findlark
