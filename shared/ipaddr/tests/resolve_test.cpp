/*
 * Tests name and literal resolution: IsIPv6Capable, detail::ResolveHostWith with the capable flag
 * chosen by the test, and the public ResolveHost. Literal cases need no lookup and run anywhere.
 * Name cases need root and run in a forked child with a new network namespace and a private hosts
 * file, so any query stays on the machine. Every call starts from a list that already holds an
 * entry, so each expected list also proves the list is emptied first. Child bodies report
 * mismatches as text built with Describe.
 */
#include "shared/ipaddr/ipaddr.h"
#include "shared/ipaddr/resolve_internal.h"
#include "shared/ipaddr/tests/child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "tests/support/param_name.h"

namespace findlark {

// Defined in findlark, the namespace of TIPAddr, so gtest finds it by argument-dependent lookup.
// It prints IPv4 as dotted text and IPv6 as its 16 bytes in decimal.
void PrintTo(const TIPAddr& a, std::ostream* os) {
    if (a.Ver == TAddrType::atIPv4) {
        *os << IPToStr(a.V4Addr);
        return;
    }
    *os << "v6:";
    for (const std::uint8_t b : a.V6Addr.Bytes) *os << ' ' << static_cast<unsigned>(b);
}

namespace {

TIPAddr V4(const char* text) { return MakeIPv4Addr(StrToIP(text)); }
TIPAddr V6Loopback() {
    const std::uint8_t bytes[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return MakeIPv6Addr(bytes);
}

// Failure text for child bodies, which return strings instead of using gtest assertions.
std::string Describe(const TIPAddrList& list) {
    std::string text = "[";
    for (const TIPAddr& a : list) text += ::testing::PrintToString(a) + " ";
    return text + "]";
}

// A list that already holds an entry: every resolution empties it first.
TIPAddrList Stale() { return {V4("192.0.2.9")}; }

TEST(IsIPv6Capable, TheResolverWorksAndTheAnswerStays) {
    EXPECT_TRUE(IsIPv6Capable());
    // Called twice; the test checks only that both calls answer true.
    EXPECT_TRUE(IsIPv6Capable());
}

// Address literals need no lookup: these run anywhere without reaching a name server.
struct TLiteralCase {
    std::string Name;
    TAddrType Type;
    // Passed as the last argument of ResolveHostWith; false selects the host-database path.
    bool Capable;
    // An empty list means the call must also return false.
    TIPAddrList Expected;
};

void PrintTo(const TLiteralCase& c, std::ostream* os) {
    *os << '"' << c.Name << "\" " << (c.Type == TAddrType::atIPv6 ? "v6" : "v4")
        << (c.Capable ? " capable" : " not capable");
}

class ResolveLiteralTest : public ::testing::TestWithParam<TLiteralCase> {};

TEST_P(ResolveLiteralTest, GivesTheAddressesOfTheFamilyOnly) {
    const TLiteralCase& c = GetParam();
    TIPAddrList list = Stale();
    // The result must be true exactly when addresses are expected.
    EXPECT_EQ(detail::ResolveHostWith(c.Name, c.Type, list, c.Capable), !c.Expected.empty());
    EXPECT_EQ(list, c.Expected);
}

// A literal of the other family gives false and an empty list. The 15-byte name with an embedded
// NUL must not resolve as 127.0.0.1. Without the capable path, IPv6 requests give nothing, even
// for ::1 and localhost.
INSTANTIATE_TEST_SUITE_P(
    Literals, ResolveLiteralTest,
    ::testing::Values(
        TLiteralCase{"127.0.0.1", TAddrType::atIPv4, true, {V4("127.0.0.1")}},
        TLiteralCase{"::1", TAddrType::atIPv6, true, {V6Loopback()}},
        TLiteralCase{"::1", TAddrType::atIPv4, true, {}},
        TLiteralCase{"127.0.0.1", TAddrType::atIPv6, true, {}},
        TLiteralCase{std::string("127.0.0.1\0.evil", 15), TAddrType::atIPv4, true, {}},
        // without the protocol-independent resolver: IPv4 by the host database only
        TLiteralCase{"127.0.0.1", TAddrType::atIPv4, false, {V4("127.0.0.1")}},
        TLiteralCase{"::1", TAddrType::atIPv6, false, {}},
        TLiteralCase{"localhost", TAddrType::atIPv6, false, {}}),
                         findlark::testsupport::CaseIndex{});

TEST(ResolveHost, PublicEntryTakesTheCapablePath) {
    TIPAddrList list = Stale();
    // No capable flag is passed here; the public entry chooses the path itself.
    EXPECT_TRUE(ResolveHost("127.0.0.1", TAddrType::atIPv4, list));
    EXPECT_EQ(list, TIPAddrList{V4("127.0.0.1")});
}

// Names are looked up in a network namespace with only a loopback interface and a
// private hosts file: a query that falls through to a name server cannot leave the machine.
std::string InIsolatedResolver() {
    if (std::string error = testsupport::EnterNewNetNamespace(); !error.empty()) return error;
    // As on a typical system: localhost on two lines, one of each family.
    return testsupport::UsePrivateHostsFile("127.0.0.1 localhost\n::1 localhost ip6-localhost\n");
}

TEST(ResolveHost, NamesFromTheHostsFile) {
    FINDLARK_SKIP_UNLESS_ROOT("name lookups run in a private network and mount namespace");
    FINDLARK_EXPECT_CHILD_PASSES([]() -> std::string {
        if (std::string error = InIsolatedResolver(); !error.empty()) return error;
        TIPAddrList list = Stale();
        if (!ResolveHost("localhost", TAddrType::atIPv4, list) || list != TIPAddrList{V4("127.0.0.1")})
            return "localhost as IPv4: " + Describe(list);
        list = Stale();
        if (!detail::ResolveHostWith("localhost", TAddrType::atIPv4, list, false) ||
            list != TIPAddrList{V4("127.0.0.1")})
            return "localhost through the host database: " + Describe(list);
        // Checked only when the namespace has ::1, so a kernel without IPv6 does not fail the
        // test.
        if (testsupport::HasIPv6Loopback()) {
            list = Stale();
            if (!ResolveHost("localhost", TAddrType::atIPv6, list) || list != TIPAddrList{V6Loopback()})
                return "localhost as IPv6: " + Describe(list);
        }
        return "";
    });
}

TEST(ResolveHost, UnknownNameGivesFalseAndAnEmptyList) {
    FINDLARK_SKIP_UNLESS_ROOT("name lookups run in a private network and mount namespace");
    FINDLARK_EXPECT_CHILD_PASSES([]() -> std::string {
        if (std::string error = InIsolatedResolver(); !error.empty()) return error;
        // All four combinations of path and family must fail and leave the stale entry removed.
        for (const bool capable : {true, false}) {
            for (const TAddrType type : {TAddrType::atIPv4, TAddrType::atIPv6}) {
                TIPAddrList list = Stale();
                if (detail::ResolveHostWith("nothing-here.invalid", type, list, capable) || !list.empty())
                    return std::string("resolved an unknown name, capable=") + (capable ? "1" : "0");
            }
        }
        return "";
    });
}

}  // namespace
}  // namespace findlark
