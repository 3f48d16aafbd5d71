#pragma once
// ICMP echo messages: building a request and recognising its reply in what a socket
// delivers. Pure functions over bytes; the packets come from the network.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace findlark::detail {

// The payload of every echo request.
inline constexpr std::array<std::uint8_t, 32> kEchoData{
    'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p',
    'q', 'r', 's', 't', 'u', 'v', 'w', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'};

inline constexpr std::size_t kIcmpHeaderSize = 8;
using TEchoRequest = std::array<std::uint8_t, kIcmpHeaderSize + kEchoData.size()>;

// The Internet checksum (one's complement of the one's-complement sum of 16-bit words).
std::uint16_t InternetChecksum(std::span<const std::uint8_t> data);

// Type 8, code 0, identifier and sequence number in network order, kEchoData, checksum.
TEchoRequest BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence);

struct TExpectedReply {
    std::uint16_t Sequence = 0;
    std::uint16_t Identifier = 0;
    // Raw sockets deliver the IP header and every echo reply of the host, so the
    // identifier is ours to check; datagram ICMP sockets strip the header and the
    // kernel hands them only replies carrying the identifier it assigned.
    bool RawSocket = false;
};

// True when the packet is an echo reply (type 0, code 0) to our request: matching
// sequence number (and identifier on raw sockets) and our payload.
bool IsEchoReplyTo(std::span<const std::uint8_t> packet, const TExpectedReply& expected);

}  // namespace findlark::detail
