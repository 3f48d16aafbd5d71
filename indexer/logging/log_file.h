#pragma once
// The plain-text log of errors: UTF-8 without byte-order mark, one line per message
// ending with CR LF, only ever appended to.

#include <string>

namespace findlark::indexer {

// The log folder followed by the program's file name and ".log".
std::string LogFilePath();

// Appends "<short date> <long time> <text>" and CR LF, creating the file and its
// folder when missing. Raises EOSError when that fails.
void AppendLogFileLine(const std::string& text);

// When standard error is a terminal (the service run by hand in the foreground), or
// FINDLARK_LOG_ECHO=1 asks for it (a service manager that keeps the output),
// writes the same line there, so that whoever runs it sees every message.
void EchoLogLine(const std::string& text);

}  // namespace findlark::indexer
