#pragma once
// Name resolution on the local network by NetBIOS name queries: the answer computers
// give for their own names when no name server knows them.

#include <cstdint>
#include <string_view>

namespace findlark {

// Broadcasts a name query for the computer name (its workstation name, suffix 0x00) on
// every local interface that has a broadcast address and waits up to the time-out for
// a positive answer. True and the first address answered (network byte order). False
// for a name that is not a valid NetBIOS name, when no interface can broadcast, when
// nobody answers, or on any failure. Each call has its own socket.
bool ResolveNetBiosName(std::string_view name, std::int32_t timeoutMs, std::uint32_t& address);

}  // namespace findlark
