#pragma once
// Error objects of the whole system: every error is an exception carrying the
// message text that callers log, answer with or show.

#include <stdexcept>
#include <string>

namespace findlark {

class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A text that does not convert to the value asked for.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failing operating-system call; the message is SystemErrorText of the code.
class EOSError : public Exception {
public:
    EOSError(int code, const std::string& message);
    int Code() const noexcept { return FCode; }
    // The system's own words for the failure, without the "System Error. Code" line.
    std::string Reason() const;

private:
    int FCode;
};

// The operating system's own text for an errno value.
std::string SysErrorMessage(int code);

// "System Error.  Code: <code>." followed by a line break and the message.
std::string SystemErrorText(int code, const std::string& message);

// Raises EOSError for an errno value with the system's text for it.
[[noreturn]] void RaiseOSError(int code);

}  // namespace findlark
