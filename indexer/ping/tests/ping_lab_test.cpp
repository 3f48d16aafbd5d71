// Reachability tests and ping passes against computers of the test lab, and the batch
// structure of a pass against a stand-in name service in a private network namespace.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "indexer/ping/ping_host.h"
#include "indexer/ping/scheduled_pinging.h"
#include "indexer/ping/tests/batch_responder.h"
#include "indexer/ping/tests/loopback_network.h"
#include "indexer/ping/tests/ping_database_test.h"
#include "platform/net/netbios_name_query.h"
#include "tests/lab/lab.h"
#include "tests/lab/lab_network.h"

namespace findlark::indexer {
namespace {

using testsupport::THostRow;

constexpr std::int32_t kTimeOutMs = 300;

// Three computers: pc1 answers ICMP only; pc2 drops ICMP but runs a NetBIOS name
// server; the tests run on pc3, whose ARP requests go 100 ms apart.
struct TPingLab {
    TPingLab() {
        IcmpOnly = &Lab.AddHost("pc1");
        NetBiosOnly = &Lab.AddHost("pc2");
        Asking = &Lab.AddHost("pc3");
        NetBiosOnly->AddSmbServer({.NetBios = true}).Start();
        NetBiosOnly->SetAnswersPing(false);
        lab::WriteNamespaceSysctl(Asking->Namespace(), "net/ipv4/neigh/eth0/retrans_time_ms", "100");
        // A name server answers for its name only once it has registered it, some
        // seconds after it starts.
        NameRegistered = Asking->Inside([] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            std::uint32_t address = 0;
            while (!ResolveNetBiosName("pc2", 500, address)) {
                if (std::chrono::steady_clock::now() >= deadline) return false;
            }
            return true;
        });
    }

    lab::TLab Lab;
    lab::TLabHost* IcmpOnly = nullptr;
    lab::TLabHost* NetBiosOnly = nullptr;
    lab::TLabHost* Asking = nullptr;
    bool NameRegistered = false;
};

// One lab for every test of this program: made on first use, removed at the end.
class TPingLabEnvironment : public ::testing::Environment {
public:
    static TPingLab& Lab() {
        if (!FLab) FLab = std::make_unique<TPingLab>();
        return *FLab;
    }
    void TearDown() override { FLab.reset(); }

private:
    static inline std::unique_ptr<TPingLab> FLab;
};

[[maybe_unused]] ::testing::Environment* const gPingLabEnvironment =
    ::testing::AddGlobalTestEnvironment(new TPingLabEnvironment);

TEST(PingHostLab, EachMethodSeesWhatTheComputerAnswers) {
    FINDLARK_LAB_REQUIRE("smbd", "nmbd");
    const TPingLab& lab = TPingLabEnvironment::Lab();
    ASSERT_TRUE(lab.NameRegistered) << "pc2 never answered a name query";
    const std::string icmpOnly = lab.IcmpOnly->Address();
    const std::string netBiosOnly = lab.NetBiosOnly->Address();
    const struct {
        std::string Name;
        std::int32_t Method;
        bool Alive;
    } cases[] = {
        // Addresses are tested as they are.
        {"\\\\" + icmpOnly, pmAll, true},
        {"\\\\" + icmpOnly, pmIcmp, true},
        {"\\\\" + icmpOnly, pmNetBios, false},
        {"\\\\" + icmpOnly, pmArp, true},
        {icmpOnly, pmIcmp, true},
        {"\\\\" + netBiosOnly, pmAll, true},
        {"\\\\" + netBiosOnly, pmIcmp, false},
        {"\\\\" + netBiosOnly, pmNetBios, true},
        {"\\\\" + netBiosOnly, pmArp, true},
        {"\\\\" + netBiosOnly, 7, true},  // an unknown method tries them all
        // Names the system's resolver does not know are asked for by NetBIOS.
        {"\\\\PC2", pmNetBios, true},
        {"\\\\pc2", pmIcmp, false},
        {"pc2", pmArp, true},
        {"\\\\pc1", pmAll, false},  // no name server: the name does not resolve
        {"\\\\NOBODY", pmAll, false},
        {"\\\\pc2.lab", pmAll, false},  // no NetBIOS name either
        {"\\\\" + lab.Lab.UnusedAddress(), pmAll, false},
        {"\\\\198.51.100.1", pmAll, false},  // beyond the lab's only route
    };
    for (const auto& c : cases) {
        // Retries 0: every method still makes its one attempt.
        const bool alive = lab.Asking->Inside([&] { return PingHost(c.Name, 0, kTimeOutMs, c.Method); });
        EXPECT_EQ(alive, c.Alive) << c.Name << ", method " << c.Method;
    }
}

class ScheduledPingingLabTest : public testsupport::TPingDatabaseTest {
protected:
    void SetUp() override {
        // Skipped before a database is made for nothing.
        if (::geteuid() != 0) GTEST_SKIP() << "needs root: network namespaces";
        TPingDatabaseTest::SetUp();
    }
};

// A pass over the lab's computers (by address and by name) and silent addresses: every
// computer's ALIVE value is written, each the opposite of what was stored.
TEST_F(ScheduledPingingLabTest, PassWritesWhetherEachComputerAnswered) {
    FINDLARK_LAB_REQUIRE("smbd", "nmbd");
    const TPingLab& lab = TPingLabEnvironment::Lab();
    ASSERT_TRUE(lab.NameRegistered) << "pc2 never answered a name query";
    std::vector<THostRow> hosts{
        {"\\\\" + lab.IcmpOnly->Address(), 0},
        {"\\\\" + lab.NetBiosOnly->Address(), 0},
        {"\\\\PC2", 0},
        {lab.NetBiosOnly->Address(), 0},
        {"\\\\pc1", 1},
    };
    for (int n = 200; hosts.size() < 25; ++n) hosts.push_back({"\\\\" + lab.Lab.Address(n), 1});
    AddHosts(hosts);
    SetPingSettings(pmAll, 30, 200, 1);

    lab.Asking->Inside([&] { ScheduledPinging(0, *FTransaction, FHelper); });

    std::vector<int> expected;
    for (const THostRow& host : hosts) expected.push_back(1 - host.Alive);
    EXPECT_EQ(AliveValues(), expected);
    EXPECT_TRUE(Logged(testsupport::kPassFinished));
}

// 45 computers in batches of 20, 20 and 5: the stand-in name service holds each batch's
// queries until no more come, so a batch too large, or the next one started before the
// previous one has ended, shows in the sizes it records.
TEST_F(ScheduledPingingLabTest, TestsInBatchesOfTwentyAndWritesEveryResult) {
    // Odd-numbered computers answer; every stored value is the opposite of the result.
    const auto answers = [](int n) { return n % 2 == 1; };
    std::vector<THostRow> hosts;
    for (int n = 1; n <= 45; ++n) hosts.push_back({"\\\\127.0.0." + std::to_string(n), answers(n) ? 0 : 1});
    AddHosts(hosts);
    // The time-out covers a held batch; no correct run waits for it.
    SetPingSettings(pmNetBios, 30, 5000, 1);

    testsupport::TLoopbackNetwork network;
    testsupport::TBatchResponder responder(
        [&](std::uint32_t address) { return answers(static_cast<int>(ntohl(address) & 0xFFu)); },
        std::chrono::milliseconds(400));
    ScheduledPinging(0, *FTransaction, FHelper);

    EXPECT_EQ(responder.Batches(), (std::vector<std::size_t>{20, 20, 5}));
    std::vector<int> expected;
    for (int n = 1; n <= 45; ++n) expected.push_back(answers(n) ? 1 : 0);
    EXPECT_EQ(AliveValues(), expected);
    EXPECT_TRUE(Logged(testsupport::kPassFinished));
}

}  // namespace
}  // namespace findlark::indexer
