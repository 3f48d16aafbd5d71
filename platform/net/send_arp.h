#pragma once
// The reachability test of the local segment: an ARP request for an IPv4 address.

#include <cstdint>

#include "platform/net/interfaces.h"

namespace findlark {

// Asks for the hardware address of a network-order IPv4 address with ARP requests on
// the local interface whose subnet holds the address, and waits for a reply from it.
// The timing is the system's own for that interface (net.ipv4.neigh.<if>.mcast_solicit
// requests, retrans_time_ms apart; 3 requests a second apart when unreadable). The
// local computer's own address answers with the interface's hardware address at once.
// False, without a request, for an address off every local segment; false when the
// process may not send link-layer packets (CAP_NET_RAW), or on any other failure.
// Callable from many threads at once: each call has its own socket.
bool SendArp(std::uint32_t address, THardwareAddress& hardwareAddress);

}  // namespace findlark
