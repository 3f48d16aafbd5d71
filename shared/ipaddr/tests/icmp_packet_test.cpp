/*
 * Tests the packet helpers behind the ICMP echo: the Internet checksum, the byte layout of a built
 * echo request, and IsEchoReplyTo, which decides whether a received buffer answers our request.
 * Replies are made by building a request and turning its type into 0. Raw-socket input is made by
 * putting a 20-byte IPv4 header with a chosen version/length byte and protocol in front. A table
 * of named cases covers datagram input, where the kernel sets the identifier, and raw input, where
 * the identifier and the IP header are checked.
 */
#include "shared/ipaddr/icmp_packet.h"

#include <gtest/gtest.h>

#include <vector>
#include "tests/support/param_name.h"

namespace findlark::detail {
namespace {

TEST(InternetChecksum, MatchesTheReferenceExample) {
    // The worked example of the Internet checksum: sum 0xDDF2, checksum 0x220D.
    const std::vector<std::uint8_t> data{0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7};
    // The words 0x0001, 0xF203, 0xF4F5 and 0xF6F7 sum with end-around carry to 0xDDF2; its ones'
    // complement is 0x220D.
    EXPECT_EQ(InternetChecksum(data), 0x220D);
    // An odd length counts the last byte as the high half of a word.
    EXPECT_EQ(InternetChecksum(std::vector<std::uint8_t>{0x01}), 0xFEFF);
}

TEST(BuildEchoRequest, CarriesIdentifierSequenceDataAndAValidChecksum) {
    const TEchoRequest packet = BuildEchoRequest(0x1234, 0xABCD);
    // 8 bytes of ICMP header followed by the 32 data bytes checked below.
    EXPECT_EQ(packet.size(), 40u);
    // Type 8, code 0: an echo request.
    EXPECT_EQ(packet[0], 8);
    EXPECT_EQ(packet[1], 0);
    // Identifier and sequence are stored big-endian in bytes 4–7.
    EXPECT_EQ(packet[4], 0x12);
    EXPECT_EQ(packet[5], 0x34);
    EXPECT_EQ(packet[6], 0xAB);
    EXPECT_EQ(packet[7], 0xCD);
    EXPECT_EQ(std::string(packet.begin() + 8, packet.end()), "abcdefghijklmnopqrstuvwabcdefghi");
    EXPECT_EQ(InternetChecksum(packet), 0);  // a packet with its checksum sums to zero
}

// The checksum stays as it was computed for the request, so it no longer matches; the matching
// cases still expect IsEchoReplyTo to accept such a packet.
std::vector<std::uint8_t> Reply(std::uint16_t id, std::uint16_t seq) {
    const TEchoRequest request = BuildEchoRequest(id, seq);
    std::vector<std::uint8_t> reply(request.begin(), request.end());
    reply[0] = 0;
    return reply;
}

// Only byte 0 (0x45 = version 4, 5 words = 20 bytes) and byte 9 (protocol 1 = ICMP) are set; all
// other header bytes are zero.
std::vector<std::uint8_t> WithIpHeader(std::vector<std::uint8_t> icmp, std::uint8_t versionIhl = 0x45,
                                       std::uint8_t protocol = 1) {
    std::vector<std::uint8_t> packet(20, 0);
    packet[0] = versionIhl;
    packet[9] = protocol;
    packet.insert(packet.end(), icmp.begin(), icmp.end());
    return packet;
}

struct TReplyCase {
    const char* Name;
    std::vector<std::uint8_t> Packet;
    // True when the buffer starts with an IP header, as input from a raw socket does.
    bool Raw;
    bool Matches;
};

// Lets gtest name a failing case by its Name instead of dumping its bytes.
void PrintTo(const TReplyCase& c, std::ostream* os) { *os << c.Name; }

class IsEchoReplyToTest : public ::testing::TestWithParam<TReplyCase> {};

TEST_P(IsEchoReplyToTest, AcceptsOnlyTheReplyToOurRequest) {
    const TReplyCase& c = GetParam();
    // Each case is checked against identifier 0x1234 and sequence 7.
    TExpectedReply expected;
    expected.Identifier = 0x1234;
    expected.Sequence = 7;
    expected.RawSocket = c.Raw;
    EXPECT_EQ(IsEchoReplyTo(c.Packet, expected), c.Matches);
}

std::vector<std::uint8_t> Altered(std::vector<std::uint8_t> packet, std::size_t at, std::uint8_t value) {
    packet[at] = value;
    return packet;
}

std::vector<std::uint8_t> Shortened(std::vector<std::uint8_t> packet, std::size_t by) {
    packet.resize(packet.size() - by);
    return packet;
}

// Notes on the cases: the datagram reply matches despite identifier 0x9999 because that identifier
// is not compared. Byte 20 lies inside the data, so the data is compared too. 0x46 declares a
// 24-byte header, so the reply is read 4 bytes late. 0x65 has version 6. 0x44 declares 16 bytes,
// less than the 20 a header needs. 0x4F declares 60 bytes, more than the packet holds. 19 bytes
// cannot hold even a minimal header.
INSTANTIATE_TEST_SUITE_P(
    Packets, IsEchoReplyToTest,
    ::testing::Values(
        // datagram sockets: no IP header; the kernel chose the identifier
        TReplyCase{"datagram reply", Reply(0x9999, 7), false, true},
        TReplyCase{"datagram other sequence", Reply(0x1234, 8), false, false},
        TReplyCase{"datagram request, not reply", Altered(Reply(0x1234, 7), 0, 8), false, false},
        TReplyCase{"datagram nonzero code", Altered(Reply(0x1234, 7), 1, 1), false, false},
        TReplyCase{"datagram other payload", Altered(Reply(0x1234, 7), 20, 'Z'), false, false},
        TReplyCase{"datagram short payload", Shortened(Reply(0x1234, 7), 1), false, false},
        TReplyCase{"empty", {}, false, false},
        // raw sockets: IP header first, identifier checked
        TReplyCase{"raw reply", WithIpHeader(Reply(0x1234, 7)), true, true},
        TReplyCase{"raw header length misplaces the reply", WithIpHeader(Reply(0x1234, 7), 0x46), true, false},
        TReplyCase{"raw other identifier", WithIpHeader(Reply(0x1235, 7)), true, false},
        TReplyCase{"raw not ICMP", WithIpHeader(Reply(0x1234, 7), 0x45, 17), true, false},
        TReplyCase{"raw not IPv4", WithIpHeader(Reply(0x1234, 7), 0x65), true, false},
        TReplyCase{"raw header length too small", WithIpHeader(Reply(0x1234, 7), 0x44), true, false},
        TReplyCase{"raw header longer than packet", WithIpHeader({}, 0x4F), true, false},
        TReplyCase{"raw header only", WithIpHeader({}), true, false},
        TReplyCase{"raw truncated header", std::vector<std::uint8_t>(19, 0x45), true, false}),
                         findlark::testsupport::CaseIndex{});

// IHL 6 makes the header 24 bytes, so the four inserted bytes are options and the reply begins at
// offset 24.
TEST(IsEchoReplyTo, SkipsTheOptionsOfALongerIpHeader) {
    std::vector<std::uint8_t> packet = WithIpHeader(Reply(0x1234, 7), 0x46);
    packet.insert(packet.begin() + 20, {1, 1, 1, 1});  // four bytes of options (no-op)
    EXPECT_TRUE(IsEchoReplyTo(packet, TExpectedReply{7, 0x1234, true}));
}

}  // namespace
}  // namespace findlark::detail
