#pragma once
// One exchange on the search socket: a 4-byte little-endian length and the request
// document out, a 4-byte length and the reply body back, one exchange per connection.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bytes.h"

namespace findlark {

// How long the client waits for a connection and for each piece of the reply.
inline constexpr std::chrono::milliseconds kSearchPipeTimeout{120000};
// A reply that announces more than this is refused before anything is read.
inline constexpr std::size_t kMaxSearchReplyBytes = std::size_t{256} << 20;

// Tries the servers in order (names as server_address.h reads them) and returns the
// body of the first one that can be reached: a compressed result. Raises
//   Exception "Too long request" for more than 65534 bytes, before any connection;
//   ESearchConnectError when no server could be reached, naming the last failure;
//   ESearchReplyError when the reachable server breaks off, falls silent for longer
//     than the time-out, or announces more than kMaxSearchReplyBytes (no further
//     server is tried then);
//   ESearchServerError with the whole text of an error reply ("ERROR: ..." included).
TBytes SendRequest(const std::vector<std::string>& servers, std::string_view request,
                   std::chrono::milliseconds timeout = kSearchPipeTimeout);

}  // namespace findlark
