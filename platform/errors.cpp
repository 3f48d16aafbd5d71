/*
 * Builds the error exceptions: RaiseOSError wraps the system's text for an errno value with
 * SystemErrorText into an EOSError, and Reason strips that first line off again.
 */
#include "platform/errors.h"

#include <cstring>

namespace findlark {

EOSError::EOSError(int code, const std::string& message) : Exception(message), FCode(code) {}

std::string EOSError::Reason() const {
    const std::string text = what();
    const auto lineBreak = text.find('\n');
    // A message made by SystemErrorText gives back only the text after its first line break; any
    // other message is returned whole.
    if (text.starts_with("System Error.") && lineBreak != std::string::npos) return text.substr(lineBreak + 1);
    return text;
}

std::string SysErrorMessage(int code) {
    char buffer[256];
    // GNU strerror_r returns the text, which need not be in the buffer.
    return ::strerror_r(code, buffer, sizeof buffer);
}

std::string SystemErrorText(int code, const std::string& message) {
    return "System Error.  Code: " + std::to_string(code) + ".\n" + message;
}

void RaiseOSError(int code) {
    throw EOSError(code, SystemErrorText(code, SysErrorMessage(code)));
}

}  // namespace findlark
