/*
 * Builds ICMP echo request bytes and recognises the matching reply. Multi-byte fields are read and
 * written big-endian (network order) one byte at a time, so host byte order does not matter.
 */
#include "shared/ipaddr/icmp_packet.h"

#include <algorithm>

namespace findlark::detail {
namespace {

constexpr std::uint8_t kEchoReplyType = 0;
constexpr std::uint8_t kEchoRequestType = 8;
constexpr std::uint8_t kIcmpProtocol = 1;
constexpr std::size_t kMinIpHeaderSize = 20;

// Needs at+1 within the span; bytes 0x12 0x34 give 0x1234.
std::uint16_t ReadBigEndian16(std::span<const std::uint8_t> data, std::size_t at) {
    return static_cast<std::uint16_t>((data[at] << 8) | data[at + 1]);
}

}  // namespace

// Sums big-endian 16-bit words, taking an odd last byte as the high half, then folds the carries
// back in. For example, {0x00,0x01,0xF2,0x03} sums to 0xF204 and gives 0x0DFB, and a lone {0x12}
// gives 0xEDFF.
std::uint16_t InternetChecksum(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 1 < data.size(); i += 2) sum += ReadBigEndian16(data, i);
    if (i < data.size()) sum += static_cast<std::uint32_t>(data[i]) << 8;
    while ((sum >> 16) != 0) sum = (sum & 0xFFFFu) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum & 0xFFFFu);
}

TEchoRequest BuildEchoRequest(std::uint16_t identifier, std::uint16_t sequence) {
    TEchoRequest packet{};
    packet[0] = kEchoRequestType;
    packet[1] = 0;
    packet[4] = static_cast<std::uint8_t>(identifier >> 8);
    packet[5] = static_cast<std::uint8_t>(identifier & 0xFFu);
    packet[6] = static_cast<std::uint8_t>(sequence >> 8);
    packet[7] = static_cast<std::uint8_t>(sequence & 0xFFu);
    std::copy(kEchoData.begin(), kEchoData.end(), packet.begin() + kIcmpHeaderSize);
    // The checksum bytes are still zero from value-initialisation here, as the checksum requires;
    // they are filled in only afterwards.
    const std::uint16_t checksum = InternetChecksum(packet);
    packet[2] = static_cast<std::uint8_t>(checksum >> 8);
    packet[3] = static_cast<std::uint8_t>(checksum & 0xFFu);
    return packet;
}

bool IsEchoReplyTo(std::span<const std::uint8_t> packet, const TExpectedReply& expected) {
    if (expected.RawSocket) {
        if (packet.size() < kMinIpHeaderSize || (packet[0] >> 4) != 4) return false;
        // The low nibble counts 32-bit words: 0x45 gives 20 bytes, and options can raise it to 60.
        const std::size_t headerSize = static_cast<std::size_t>(packet[0] & 0x0Fu) * 4;
        if (headerSize < kMinIpHeaderSize || headerSize > packet.size()) return false;
        if (packet[9] != kIcmpProtocol) return false;
        packet = packet.subspan(headerSize);
    }
    if (packet.size() < kIcmpHeaderSize + kEchoData.size()) return false;
    if (packet[0] != kEchoReplyType || packet[1] != 0) return false;
    // The sequence sits in bytes 6 and 7, and the identifier in bytes 4 and 5.
    if (ReadBigEndian16(packet, 6) != expected.Sequence) return false;
    if (expected.RawSocket && ReadBigEndian16(packet, 4) != expected.Identifier) return false;
    return std::equal(kEchoData.begin(), kEchoData.end(), packet.begin() + kIcmpHeaderSize);
}

}  // namespace findlark::detail
