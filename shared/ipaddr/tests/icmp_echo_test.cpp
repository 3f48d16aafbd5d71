/*
 * Tests IcmpEcho against loopback, against an address that gets no answer, from several threads at
 * once, and with and without the privilege to open ICMP sockets. Tests that change sysctls, users
 * or interfaces are skipped unless the program runs as root. Their work runs in a forked child
 * that first enters a new network namespace, so nothing they change reaches the host. The
 * remaining tests are skipped when this process can open neither a datagram nor a raw ICMP socket.
 */
#include "shared/ipaddr/ipaddr.h"
#include "shared/ipaddr/tests/child_process.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace findlark {
namespace {

constexpr std::uint32_t kTimeoutMs = 2000;
// Used where no reply is expected: such a call waits out the whole timeout, so a short one keeps
// the test fast.
constexpr std::uint32_t kSilentTimeoutMs = 300;

// Opening a socket is the only permission check made; the descriptor is closed at once.
bool CanOpen(int type) {
    const int fd = ::socket(AF_INET, type, IPPROTO_ICMP);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// A datagram socket is allowed when the process's group is inside net.ipv4.ping_group_range, and a
// raw one needs CAP_NET_RAW, so either one is enough to run the echo tests.
bool MayPing() { return CanOpen(SOCK_DGRAM) || CanOpen(SOCK_RAW); }

#define SKIP_UNLESS_MAY_PING()                                                                   \
    if (!MayPing())                                                                              \
    GTEST_SKIP() << "this process may open no ICMP socket (needs CAP_NET_RAW or its group in " \
                    "net.ipv4.ping_group_range)"

TEST(IcmpEcho, LoopbackAnswers) {
    SKIP_UNLESS_MAY_PING();
    // Starts above kTimeoutMs (12345 > 2000), so the check below fails unless IcmpEcho wrote a
    // real round trip.
    std::uint32_t roundTrip = 12345;
    EXPECT_TRUE(IcmpEcho(StrToIP("127.0.0.1"), kTimeoutMs, roundTrip));
    EXPECT_LE(roundTrip, kTimeoutMs);
}

TEST(IcmpEcho, ConcurrentEchoesEachGetTheirOwnReply) {
    SKIP_UNLESS_MAY_PING();
    // 8 threads × 10 echoes give 80 echoes, all of which must succeed, so no thread may be
    // confused by a reply meant for another thread.
    constexpr int kThreads = 8;
    constexpr int kEchoesPerThread = 10;
    // Atomic because every thread increments it concurrently.
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&failures] {
            for (int i = 0; i < kEchoesPerThread; ++i) {
                std::uint32_t roundTrip = 0;
                if (!IcmpEcho(StrToIP("127.0.0.1"), kTimeoutMs, roundTrip)) ++failures;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
}

// An unprivileged user whose group may open datagram ICMP sockets pings without a raw socket.
TEST(IcmpEcho, DatagramSocketServesAnUnprivilegedUser) {
    FINDLARK_SKIP_UNLESS_ROOT("changes net.ipv4.ping_group_range in a private network namespace");
    FINDLARK_EXPECT_CHILD_PASSES([]() -> std::string {
        if (std::string error = testsupport::EnterNewNetNamespace(); !error.empty()) return error;
        // The range admits only group 65534, the group DropPrivileges switches to, so only
        // datagram sockets stay open to the child.
        if (std::string error = testsupport::SetPingGroupRange("65534 65534"); !error.empty()) return error;
        if (std::string error = testsupport::DropPrivileges(); !error.empty()) return error;
        // Confirms that the echo below can only have gone through a datagram socket.
        if (CanOpen(SOCK_RAW)) return "a raw socket is still allowed after dropping root";
        std::uint32_t roundTrip = 0;
        if (!IcmpEcho(StrToIP("127.0.0.1"), kTimeoutMs, roundTrip)) return "no reply from 127.0.0.1";
        return "";
    });
}

TEST(IcmpEcho, WithoutThePrivilegeForIcmpSocketsItReturnsFalse) {
    FINDLARK_SKIP_UNLESS_ROOT("drops to an unprivileged user in a private network namespace");
    FINDLARK_EXPECT_CHILD_PASSES([]() -> std::string {
        if (std::string error = testsupport::EnterNewNetNamespace(); !error.empty()) return error;
        // A range whose first value is above its last admits no group, so after dropping root
        // neither socket type may be opened.
        if (std::string error = testsupport::SetPingGroupRange("1 0"); !error.empty()) return error;
        if (std::string error = testsupport::DropPrivileges(); !error.empty()) return error;
        std::uint32_t roundTrip = 0;
        if (IcmpEcho(StrToIP("127.0.0.1"), kTimeoutMs, roundTrip)) return "echo succeeded without privilege";
        return "";
    });
}

// 10.203.0.2 lies on a link where nobody answers: a dummy interface, or a veth pair whose
// far end drops frames for a made-up hardware address where dummy links are unavailable.
constexpr const char* kSilentLinkCommand =
    "{ ip link add fl0 type dummy 2>/dev/null ||"
    "  { ip link add fl0 type veth peer name fl1 && ip link set fl1 up &&"
    "    ip neigh replace 10.203.0.2 lladdr 02:00:00:00:00:02 dev fl0 nud permanent; }; } &&"
    " ip addr add 10.203.0.1/24 dev fl0 && ip link set fl0 up";

TEST(IcmpEcho, AddressThatDoesNotAnswerGivesFalse) {
    FINDLARK_SKIP_UNLESS_ROOT("builds a silent link in a private network namespace");
    FINDLARK_EXPECT_CHILD_PASSES([]() -> std::string {
        if (std::string error = testsupport::EnterNewNetNamespace(); !error.empty()) return error;
        std::uint32_t roundTrip = 0;
        // The fresh namespace has only loopback, so there is no route yet, and the echo must fail
        // before any link exists.
        if (IcmpEcho(StrToIP("10.203.0.2"), kSilentTimeoutMs, roundTrip)) return "reply without a route";
        // The ip tool is looked for in two common places; without it the rest of the test is
        // skipped, not failed.
        if (::access("/usr/sbin/ip", X_OK) != 0 && ::access("/sbin/ip", X_OK) != 0)
            return testsupport::SkipText("the ip tool (iproute2) is not installed");
        // The veth branch's permanent neighbour entry means no address resolution is needed, so
        // requests leave fl0 and are lost at fl1, which has no address.
        if (std::string error = testsupport::RunCommand(kSilentLinkCommand); !error.empty()) return error;
        // With a route now in place, a false result comes from the silent timeout, not from a
        // missing route.
        if (IcmpEcho(StrToIP("10.203.0.2"), kSilentTimeoutMs, roundTrip)) return "reply from a silent address";
        // The same interface's own address still answers.
        if (!IcmpEcho(StrToIP("10.203.0.1"), kTimeoutMs, roundTrip)) return "no reply from 10.203.0.1";
        return "";
    });
}

}  // namespace
}  // namespace findlark
