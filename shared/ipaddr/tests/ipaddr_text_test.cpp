#include "shared/ipaddr/ipaddr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include "tests/support/param_name.h"

namespace findlark {
namespace {

constexpr std::uint32_t kNone = INADDR_NONE_VALUE;

struct TTextCase {
    std::string Text;
    std::uint32_t HostOrder;  // the expected StrToIP value as a host-order number
    bool Usable;              // what TryStrToIPv4 answers
};

void PrintTo(const TTextCase& c, std::ostream* os) { *os << '"' << c.Text << '"'; }

class StrToIPTest : public ::testing::TestWithParam<TTextCase> {};

TEST_P(StrToIPTest, FollowsTheClassicRules) {
    const TTextCase& c = GetParam();
    EXPECT_EQ(ByteSwap32(StrToIP(c.Text)), c.HostOrder);
    // Preset so that a successful call is seen to overwrite it; after a failure it is not checked.
    std::uint32_t address = 0x12345678;
    EXPECT_EQ(TryStrToIPv4(c.Text, address), c.Usable);
    if (c.Usable) {
        EXPECT_EQ(ByteSwap32(address), c.HostOrder);
    }
}

// Examples: "10.1" puts 1 in the low three bytes, giving 0x0A000001. 167772161 is 10×2^24+1. "010"
// is octal 8. "08" fails because 8 is not an octal digit.
INSTANTIATE_TEST_SUITE_P(
    Texts, StrToIPTest,
    ::testing::Values(TTextCase{"192.168.0.1", 0xC0A80001, true},
                      // short forms: the last part fills the remaining bytes
                      TTextCase{"10.1", 0x0A000001, true}, TTextCase{"10.1.2", 0x0A010002, true},
                      TTextCase{"167772161", 0x0A000001, true},
                      // octal with a leading 0, hexadecimal with 0x
                      TTextCase{"010.0.0.1", 0x08000001, true}, TTextCase{"0x0A.0.0.0xFF", 0x0A0000FF, true},
                      TTextCase{"0xC0A80001", 0xC0A80001, true},
                      // valid addresses that are not usable
                      TTextCase{"0.0.0.0", 0, false}, TTextCase{"255.255.255.255", kNone, false},
                      // not addresses
                      TTextCase{"", kNone, false}, TTextCase{"256.0.0.1", kNone, false},
                      TTextCase{"1.2.3.256", kNone, false}, TTextCase{"1.2.3.4.5", kNone, false},
                      TTextCase{"08.0.0.1", kNone, false}, TTextCase{"1..2", kNone, false},
                      TTextCase{"host", kNone, false}, TTextCase{"-1.2.3.4", kNone, false},
                      TTextCase{"1.2.3.4x", kNone, false},
                      // an embedded NUL must not cut the text short
                      TTextCase{std::string("1.2.3.4\0junk", 12), kNone, false}),
                         findlark::testsupport::CaseIndex{});

TEST(IPToStr, GivesDottedDecimalOfANetworkOrderAddress) {
    const struct {
        std::uint32_t HostOrder;
        const char* Text;
    } cases[] = {{0xC0A80001, "192.168.0.1"}, {0, "0.0.0.0"}, {0xFFFFFFFF, "255.255.255.255"},
                 {0x0A000001, "10.0.0.1"}};
    for (const auto& c : cases) {
        // Each pair is checked both ways, so IPToStr and StrToIP must be exact inverses on these
        // addresses.
        EXPECT_EQ(IPToStr(ByteSwap32(c.HostOrder)), c.Text);
        EXPECT_EQ(ByteSwap32(StrToIP(c.Text)), c.HostOrder) << c.Text;
    }
}

TEST(ByteSwap32, ReversesTheBytesAndNetworkOrderHasTheFirstPartFirst) {
    EXPECT_EQ(ByteSwap32(0x01020304u), 0x04030201u);
    // Swapping twice must give the original value back.
    EXPECT_EQ(ByteSwap32(ByteSwap32(0xC0A80001u)), 0xC0A80001u);
    const std::uint32_t address = StrToIP("192.168.0.1");
    std::uint8_t bytes[4];
    // Copying the raw bytes shows their order in memory, independent of the host's endianness.
    std::memcpy(bytes, &address, sizeof bytes);
    EXPECT_EQ(bytes[0], 192);
    EXPECT_EQ(bytes[3], 1);
}

TEST(MakeAddr, SetsTheFamilyAndZeroesTheRest) {
    const TIPAddr v4 = MakeIPv4Addr(StrToIP("10.0.0.1"));
    EXPECT_EQ(v4.Ver, TAddrType::atIPv4);
    EXPECT_EQ(v4.V4Addr, StrToIP("10.0.0.1"));
    // Every V6Addr byte from index 4 up must be zero for an IPv4 address.
    for (std::size_t i = 4; i < sizeof v4.V6Addr.Bytes; ++i) EXPECT_EQ(v4.V6Addr.Bytes[i], 0) << i;

    const std::uint8_t loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const TIPAddr v6 = MakeIPv6Addr(loopback);
    EXPECT_EQ(v6.Ver, TAddrType::atIPv6);
    EXPECT_EQ(0, std::memcmp(v6.V6Addr.Bytes, loopback, sizeof loopback));
    // Addresses of different families never compare equal.
    EXPECT_FALSE(v4 == v6);
    EXPECT_TRUE(v6 == MakeIPv6Addr(loopback));
}

}  // namespace
}  // namespace findlark
