#pragma once
// One transaction on the service's control socket (SOCK_SEQPACKET): the request goes
// out as one message, the answer comes back as one message, then the service closes
// the connection. Each message is at most 65535 bytes.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/errors.h"

namespace findlark {

inline constexpr std::chrono::milliseconds kControlPipeTimeout{120000};
inline constexpr std::size_t kMaxControlMessageBytes = 65535;

// The socket could not be reached, the service did not answer within the time-out,
// closed without an answer, or answered with more than the limit.
class EControlPipeError : public Exception {
public:
    using Exception::Exception;
};

// Sends the request and returns the answer's bytes. A request longer than 65535 bytes
// raises Exception "Too long request" and an empty one "Empty request", both before
// connecting; everything else raises EControlPipeError.
std::string CallControlPipe(std::string_view request, std::chrono::milliseconds timeout = kControlPipeTimeout);

}  // namespace findlark
