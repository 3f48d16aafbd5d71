#pragma once
// The errors of a search or browse exchange, apart from the value stream's and the
// zlib layer's own.

#include <string>

#include "platform/errors.h"

namespace findlark {

// No server of the list could be reached. LastFailure() says why the last one failed.
class ESearchConnectError : public Exception {
public:
    explicit ESearchConnectError(const std::string& lastFailure);
    const std::string& LastFailure() const noexcept { return FLastFailure; }

private:
    std::string FLastFailure;
};

// The server answered with an error reply; the message is the reply's whole text,
// "ERROR: " included.
class ESearchServerError : public Exception {
public:
    using Exception::Exception;
};

// A reply that is not what the request asks for: a wrong stream version or field
// count, data after its end, or a transfer that broke off.
class ESearchReplyError : public Exception {
public:
    using Exception::Exception;
};

}  // namespace findlark
