#pragma once
// The ARP messages of an IPv4-over-Ethernet request: the 28 bytes after the Ethernet
// header (which the packet socket adds and removes).

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "platform/net/interfaces.h"

namespace findlark::detail {

inline constexpr std::size_t kArpPacketSize = 28;
using TArpPacket = std::array<std::uint8_t, kArpPacketSize>;

// "Who has target? Tell sender": addresses in network byte order.
TArpPacket BuildArpRequest(const THardwareAddress& senderHardware, std::uint32_t senderAddress,
                           std::uint32_t targetAddress);

// The sender's hardware address when the packet is an IPv4-over-Ethernet ARP reply
// sent by the given address; nothing otherwise.
std::optional<THardwareAddress> ArpReplyFrom(std::span<const std::uint8_t> packet, std::uint32_t address);

}  // namespace findlark::detail
