#pragma once
// The local IPv4 interfaces of the calling thread's network namespace, and the choice
// of the one whose segment holds an address.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace findlark {

using THardwareAddress = std::array<std::uint8_t, 6>;

struct TNetInterface {
    std::string Name;
    unsigned Index = 0;
    unsigned Flags = 0;           // IFF_* bits
    std::uint32_t Address = 0;    // network byte order, like every address here
    std::uint32_t Netmask = 0;
    std::uint32_t Broadcast = 0;  // the subnet's broadcast address; 0 when it has none
    // Ethernet-like interfaces only: the 6-byte address of the link layer.
    std::optional<THardwareAddress> HardwareAddress;
};

// One entry per IPv4 address of each interface that is up. Raises EOSError when the
// system cannot list them.
std::vector<TNetInterface> LocalIPv4Interfaces();

// The interface on which an ARP request for the address goes out: an interface that
// speaks ARP (not loopback, not point-to-point, not NOARP, with an Ethernet address)
// whose subnet holds the address; the longest prefix wins. Nothing for an address
// off every local segment.
const TNetInterface* FindArpInterface(const std::vector<TNetInterface>& interfaces, std::uint32_t address);

}  // namespace findlark
