/*
 * Writes log lines prefixed with the local short date and long time, either to standard error when
 * echoing is on or appended to the .log file in the log folder. Failures of the file write are
 * raised as OS errors.
 */
#include "indexer/logging/log_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/errors.h"
#include "platform/locale_format.h"
#include "platform/paths.h"
#include "platform/program_path.h"

namespace findlark::indexer {

namespace {
std::string DatedLine(const std::string& text) { return FormatShortDateLongTime(CurrentLocalTime()) + " " + text; }
}  // namespace

std::string LogFilePath() { return LogFolderPath() + "/" + ProgramFileName() + ".log"; }

void EchoLogLine(const std::string& text) {
    // Decided once, on the first call in the process; later changes to the environment variable or
    // to standard error are not seen.
    static const bool echo = [] {
        const char* forced = std::getenv("FINDLARK_LOG_ECHO");
        return ::isatty(STDERR_FILENO) == 1 || (forced != nullptr && std::string(forced) == "1");
    }();
    if (!echo) return;
    const std::string line = DatedLine(text) + "\n";
    // A terminal that went away is no reason to fail the message.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

void AppendLogFileLine(const std::string& text) {
    const std::string path = LogFilePath();
    ForceDirectories(ExtractFileDir(path));
    const std::string line = DatedLine(text) + "\r\n";
    // O_APPEND places every write at the current end of the file; the 0640 mode applies only when
    // the file is created here.
    const int file = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (file < 0) RaiseOSError(errno);
    // One write of the whole line keeps lines whole even beside other writers.
    const ssize_t written = ::write(file, line.data(), line.size());
    // Saved before close, which may overwrite errno.
    const int error = errno;
    ::close(file);
    if (written < 0) RaiseOSError(error);
    // A short write sets no errno of its own, so it is reported as ENOSPC.
    if (static_cast<std::size_t>(written) != line.size()) RaiseOSError(ENOSPC);
}

}  // namespace findlark::indexer
