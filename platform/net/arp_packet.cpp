/*
 * Builds and checks the 28-byte ARP payload of IPv4 over Ethernet at fixed offsets. The header
 * words sit at 0, 2 and 6, the two length bytes at 4 and 5, the sender hardware address at 8, the
 * sender address at 14, the target hardware address at 18 and the target address at 24.
 * ArpReplyFrom checks the same header fields and the sender address before it copies the sender's
 * hardware address out.
 */
#include "platform/net/arp_packet.h"

#include <algorithm>
#include <cstring>

namespace findlark::detail {
namespace {

constexpr std::uint16_t kHardwareEthernet = 1;
constexpr std::uint16_t kProtocolIPv4 = 0x0800;
constexpr std::uint16_t kOpRequest = 1;
constexpr std::uint16_t kOpReply = 2;

// Offsets inside the packet.
constexpr std::size_t kSenderHardware = 8;
constexpr std::size_t kSenderAddress = 14;
constexpr std::size_t kTargetAddress = 24;

// Big-endian: 0x0800 is written as 0x08 and then 0x00.
void PutWord(TArpPacket& packet, std::size_t offset, std::uint16_t value) {
    packet[offset] = static_cast<std::uint8_t>(value >> 8);
    packet[offset + 1] = static_cast<std::uint8_t>(value & 0xFFu);
}

std::uint16_t Word(std::span<const std::uint8_t> packet, std::size_t offset) {
    return static_cast<std::uint16_t>((packet[offset] << 8) | packet[offset + 1]);
}

}  // namespace

TArpPacket BuildArpRequest(const THardwareAddress& senderHardware, std::uint32_t senderAddress,
                           std::uint32_t targetAddress) {
    // Zero-initialised, so every byte not set below, including the target hardware address, goes
    // out as zero.
    TArpPacket packet{};
    PutWord(packet, 0, kHardwareEthernet);
    PutWord(packet, 2, kProtocolIPv4);
    packet[4] = 6;  // hardware address length
    packet[5] = 4;  // protocol address length
    PutWord(packet, 6, kOpRequest);
    std::copy(senderHardware.begin(), senderHardware.end(), packet.begin() + kSenderHardware);
    // Network-order addresses are already the bytes of the wire.
    std::memcpy(packet.data() + kSenderAddress, &senderAddress, 4);
    // The target hardware address (offset 18) stays zero: it is what is asked for.
    std::memcpy(packet.data() + kTargetAddress, &targetAddress, 4);
    return packet;
}

std::optional<THardwareAddress> ArpReplyFrom(std::span<const std::uint8_t> packet, std::uint32_t address) {
    // This check keeps every later read within bytes 0 to 27; a longer packet, such as one with
    // trailing padding, is still accepted.
    if (packet.size() < kArpPacketSize) return std::nullopt;
    if (Word(packet, 0) != kHardwareEthernet || Word(packet, 2) != kProtocolIPv4) return std::nullopt;
    if (packet[4] != 6 || packet[5] != 4 || Word(packet, 6) != kOpReply) return std::nullopt;
    std::uint32_t sender = 0;
    std::memcpy(&sender, packet.data() + kSenderAddress, 4);
    // Raw bytes are compared, so the caller's address must be in network byte order as well.
    if (sender != address) return std::nullopt;
    THardwareAddress hardware{};
    std::copy_n(packet.begin() + kSenderHardware, hardware.size(), hardware.begin());
    return hardware;
}

}  // namespace findlark::detail
