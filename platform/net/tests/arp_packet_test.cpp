/*
 * Checks the ARP request builder byte for byte, and checks that the reply parser accepts only a
 * well-formed IPv4-over-Ethernet reply from the asked address. Test replies are built by hand: a
 * fixed header, the peer's hardware and IPv4 addresses, then the own ones.
 */
#include "platform/net/arp_packet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <vector>

namespace findlark::detail {
namespace {

using TBytes = std::vector<std::uint8_t>;

const THardwareAddress kOwn{0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
const THardwareAddress kPeer{0x02, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE};

TEST(ArpPacket, RequestAsksWhoHasTheTarget) {
    // Expected layout: hardware type 1, protocol 0x0800, lengths 6 and 4, operation 1, the
    // sender's hardware and IPv4 addresses, a zeroed target hardware address, then the target IPv4
    // address, 28 bytes in all.
    const TArpPacket request = BuildArpRequest(kOwn, ::inet_addr("10.200.0.1"), ::inet_addr("10.200.0.11"));
    const TBytes expected{0x00, 0x01, 0x08, 0x00, 6,    4,    0x00, 0x01, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01,
                          10,   200,  0,    1,    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 10,   200,  0,    11};
    EXPECT_EQ(TBytes(request.begin(), request.end()), expected);
}

TBytes Reply(int operation, const char* sender) {
    // Operation 2 makes a reply and 1 a request. The sender fields carry kPeer and the given
    // address, and the target fields carry kOwn and 10.200.0.1.
    TBytes bytes{0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, static_cast<std::uint8_t>(operation)};
    bytes.insert(bytes.end(), kPeer.begin(), kPeer.end());
    // inet_addr gives network order, so the address's bytes in memory are already in wire order.
    const std::uint32_t address = ::inet_addr(sender);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&address);
    bytes.insert(bytes.end(), raw, raw + 4);
    bytes.insert(bytes.end(), kOwn.begin(), kOwn.end());
    bytes.insert(bytes.end(), {10, 200, 0, 1});
    bytes.resize(46);  // Ethernet padding after the 28 bytes
    return bytes;
}

TEST(ArpPacket, OnlyAReplyFromTheAddressGivesItsHardwareAddress) {
    const std::uint32_t asked = ::inet_addr("10.200.0.11");
    EXPECT_EQ(ArpReplyFrom(Reply(2, "10.200.0.11"), asked), kPeer);

    const struct {
        const char* What;
        TBytes Packet;
    } cases[] = {
        {"reply from another address", Reply(2, "10.200.0.12")},
        {"request from the address", Reply(1, "10.200.0.11")},
        {"truncated",
         [] {
             TBytes bytes = Reply(2, "10.200.0.11");
             // 27 bytes is one short of the 28-byte ARP body.
             bytes.resize(27);
             return bytes;
         }()},
        {"not IPv4",
         [] {
             TBytes bytes = Reply(2, "10.200.0.11");
             // 0x86DD in the protocol type field is the EtherType of IPv6.
             bytes[2] = 0x86;
             bytes[3] = 0xDD;
             return bytes;
         }()},
        {"other address lengths",
         [] {
             TBytes bytes = Reply(2, "10.200.0.11");
             bytes[4] = 8;
             return bytes;
         }()},
    };
    for (const auto& c : cases) EXPECT_FALSE(ArpReplyFrom(c.Packet, asked)) << c.What;
}

}  // namespace
}  // namespace findlark::detail
