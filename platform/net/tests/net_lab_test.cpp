// ARP requests and NetBIOS name queries between computers of the test lab.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/errors.h"
#include "platform/net/netbios_name_query.h"
#include "platform/net/send_arp.h"
#include "tests/lab/lab.h"
#include "tests/lab/lab_network.h"

namespace findlark {
namespace {

// The hardware address of the computer's eth0, as the system reports it.
THardwareAddress HardwareAddressOf(const lab::TLabHost& host) {
    // Reads eth0's address from the one-line output of ip -o link show, where it follows
    // "link/ether " as six colon-separated hex bytes.
    const testsupport::TRunResult result = host.Run("ip", {"-o", "link", "show", "eth0"});
    const std::size_t at = result.Output.find("link/ether ");
    if (result.Status != 0 || at == std::string::npos) throw Exception("no hardware address: " + result.Output);
    THardwareAddress address{};
    // sscanf's %x needs unsigned int targets, so the bytes go through this array before being
    // narrowed into the six octets.
    unsigned bytes[6] = {};
    if (std::sscanf(result.Output.c_str() + at, "link/ether %x:%x:%x:%x:%x:%x", &bytes[0], &bytes[1], &bytes[2],
                    &bytes[3], &bytes[4], &bytes[5]) != 6)
        throw Exception("unreadable hardware address: " + result.Output);
    for (std::size_t i = 0; i < address.size(); ++i) address[i] = static_cast<std::uint8_t>(bytes[i]);
    return address;
}

// Gives up CAP_NET_RAW on the calling thread only (capabilities belong to threads).
void DropRawSocketsOnThisThread() {
    // Version 3 of the capability header takes two data words of 32 capabilities each. A pid of 0
    // names the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    if (::syscall(SYS_capget, &header, data) != 0) RaiseOSError(errno);
    // CAP_NET_RAW / 32 picks the data word and CAP_NET_RAW % 32 picks the bit. Clearing the
    // permitted set as well as the effective set means the thread cannot make the capability
    // effective again.
    data[CAP_NET_RAW / 32].effective &= ~(1u << (CAP_NET_RAW % 32));
    data[CAP_NET_RAW / 32].permitted &= ~(1u << (CAP_NET_RAW % 32));
    if (::syscall(SYS_capset, &header, data) != 0) RaiseOSError(errno);
}

// Each test gets a fresh lab with two computers: pc1 is the target and pc2 does the asking. The
// lab is owned by FLab and goes away with the fixture.
class NetLabTest : public ::testing::Test {
protected:
    void SetUp() override {
        FINDLARK_LAB_REQUIRE("ip");
        FLab = std::make_unique<lab::TLab>();
        FTarget = &FLab->AddHost("pc1");
        FAsking = &FLab->AddHost("pc2");
        // The asking computer's own ARP timing, short: 3 requests 100 ms apart.
        lab::WriteNamespaceSysctl(FAsking->Namespace(), "net/ipv4/neigh/eth0/retrans_time_ms", "100");
    }

    std::unique_ptr<lab::TLab> FLab;
    lab::TLabHost* FTarget = nullptr;
    lab::TLabHost* FAsking = nullptr;
};

TEST_F(NetLabTest, ArpFindsAComputerOfTheSegmentAndNothingElse) {
    const std::uint32_t target = ::inet_addr(FTarget->Address().c_str());
    const std::uint32_t own = ::inet_addr(FAsking->Address().c_str());
    // FLab->UnusedAddress() is expected to draw no reply, so SendArp must end false once its
    // requests run out.
    const std::uint32_t unused = ::inet_addr(FLab->UnusedAddress().c_str());
    struct TOutcome {
        bool Target, Own, Unused, OffSegment, Loopback;
        THardwareAddress TargetAddress{}, OwnAddress{};
    };
    // All SendArp calls run through FAsking->Inside, which returns the lambda's result. The
    // checks, including HardwareAddressOf on each computer, are made afterwards.
    const TOutcome outcome = FAsking->Inside([&] {
        TOutcome result{};
        THardwareAddress ignored{};
        result.Target = SendArp(target, result.TargetAddress);
        // The own address must come back with pc2's eth0 hardware address.
        result.Own = SendArp(own, result.OwnAddress);
        result.Unused = SendArp(unused, ignored);
        result.OffSegment = SendArp(::inet_addr("198.51.100.1"), ignored);
        result.Loopback = SendArp(::inet_addr("127.0.0.1"), ignored);
        return result;
    });
    EXPECT_TRUE(outcome.Target);
    EXPECT_EQ(outcome.TargetAddress, HardwareAddressOf(*FTarget));
    EXPECT_TRUE(outcome.Own);
    EXPECT_EQ(outcome.OwnAddress, HardwareAddressOf(*FAsking));
    EXPECT_FALSE(outcome.Unused);
    EXPECT_FALSE(outcome.OffSegment);
    EXPECT_FALSE(outcome.Loopback);
}

TEST_F(NetLabTest, ArpWithoutThePrivilegeForLinkLayerSocketsFails) {
    const std::uint32_t target = ::inet_addr(FTarget->Address().c_str());
    // The capability is dropped inside the lambda, so only the thread that then calls SendArp
    // loses it.
    const bool answered = FAsking->Inside([&] {
        DropRawSocketsOnThisThread();
        THardwareAddress ignored{};
        return SendArp(target, ignored);
    });
    EXPECT_FALSE(answered);
}

TEST_F(NetLabTest, NameQueryFindsTheComputerThatOwnsTheName) {
    FINDLARK_LAB_REQUIRE("smbd", "nmbd");
    FTarget->AddSmbServer({.NetBios = true}).Start();
    const std::uint32_t expected = ::inet_addr(FTarget->Address().c_str());
    struct TOutcome {
        bool Lower, Upper, Unknown, Invalid;
        std::uint32_t LowerAddress = 0, UpperAddress = 0;
    };
    const TOutcome outcome = FAsking->Inside([&] {
        TOutcome result{};
        // A name server answers for its names only once it has registered them, some
        // seconds after it starts.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Retries with 500 ms timeouts until pc1 answers or 20 seconds pass. The loop body is
        // empty because the condition both queries and stores the result.
        while (!(result.Lower = ResolveNetBiosName("pc1", 500, result.LowerAddress)) &&
               std::chrono::steady_clock::now() < deadline) {
        }
        std::uint32_t ignored = 0;
        // The upper-case spelling must find the same computer, since names are upper-cased when
        // encoded.
        result.Upper = ResolveNetBiosName("PC1", 1000, result.UpperAddress);
        result.Unknown = ResolveNetBiosName("nobody", 200, ignored);
        // pc1.lab contains a dot, which makes it an invalid NetBIOS name, so this query must give
        // false.
        result.Invalid = ResolveNetBiosName("pc1.lab", 200, ignored);
        return result;
    });
    EXPECT_TRUE(outcome.Lower);
    EXPECT_EQ(outcome.LowerAddress, expected);
    EXPECT_TRUE(outcome.Upper);
    EXPECT_EQ(outcome.UpperAddress, expected);
    EXPECT_FALSE(outcome.Unknown);
    EXPECT_FALSE(outcome.Invalid);
}

}  // namespace
}  // namespace findlark
