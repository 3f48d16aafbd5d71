#pragma once
// The system event log: error events go to the local syslog daemon as one datagram
// to the /dev/log socket (below FINDLARK_ROOT when that is set), facility daemon,
// severity error, in the classic local format
//   <27>Mmm dd hh:mm:ss <ident>[<pid>]: <message>
// Our own code sends it rather than syslog(3), so that the socket moves with the
// root and nothing process-wide (openlog) is involved.

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace findlark {

// Datagrams stay within this size; longer messages are cut at a character boundary.
constexpr std::size_t MaxSyslogDatagram = 8192;

// Sends message (UTF-8, line breaks and all) as an error event under ident. False
// when it could not be sent (no log daemon, its queue full); never blocks or raises.
bool WriteSystemEventLog(std::string_view ident, std::string_view message) noexcept;

// The datagram for a message of ident's process pid at time (local time).
std::string FormatSyslogDatagram(std::string_view ident, std::string_view message, pid_t pid, std::time_t time);

}  // namespace findlark
