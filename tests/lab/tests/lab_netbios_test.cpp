// NetBIOS in the lab: node status without ICMP, and the browse list of a workgroup.

#include <gtest/gtest.h>

#include "tests/lab/lab.h"

namespace findlark::lab {
namespace {

// Sends one echo request and waits at most one second for the reply. Only a zero exit from ping
// counts as reachable.
bool Pings(const TLabHost& from, const std::string& address) {
    return from.Run("ping", {"-c", "1", "-W", "1", address}, {}, std::chrono::seconds(10)).Status == 0;
}

TEST(LabNetbios, ComputerThatDropsPingsStillAnswersNodeStatus) {
    FINDLARK_LAB_REQUIRE("smbd", "smbclient", "nmbd", "nmblookup", "ping");
    TLab lab;
    auto& silent = lab.AddHost("pc1");
    silent.AddSmbServer({.NetBios = true}).Start();
    const auto& asking = lab.AddHost("pc2");

    silent.SetAnswersPing(false);
    // With pings dropped, the NetBIOS node-status query must still be answered, so finding the
    // computer does not depend on ICMP.
    EXPECT_FALSE(Pings(asking, silent.Address()));
    EXPECT_TRUE(AnswersNodeStatus(asking, lab.Client(), silent.Address()));

    silent.SetAnswersPing(true);
    // Turning replies back on shows that the switch works both ways.
    EXPECT_TRUE(Pings(asking, silent.Address()));
}

TEST(LabNetbios, BrowseListShowsTheServersOfTheWorkgroup) {
    FINDLARK_LAB_REQUIRE("smbd", "smbpasswd", "smbclient", "nmbd", "nmblookup", "smbtree");
    TLab lab;
    const TLogon user{"alice", "Alice-pw1"};
    const auto& browsing = AddBrowsingWorkgroup(lab, "LABWG", user);
    // The wait covers the workgroup's browse election, so it uses the default 90 s time-out.
    EXPECT_TRUE(WaitForBrowseList(browsing, lab.Client(), "LABWG", {"PC1", "PC2"}, user));
}

}  // namespace
}  // namespace findlark::lab
