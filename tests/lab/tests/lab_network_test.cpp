// The lab's network: computers that reach each other and nothing else, labs that stay
// apart, and nothing left behind by a lab or by a crashed one.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>

#include "platform/errors.h"
#include "tests/lab/lab.h"
#include "tests/lab/lab_leftovers.h"
#include "tests/lab/lab_processes.h"
#include "tests/lab/lab_slot.h"
#include "tests/lab/netns.h"
#include "tests/support/temp_dir.h"

namespace findlark::lab {
namespace {

// Sends one echo request and waits at most one second for the reply. Only a zero exit from ping
// counts as reachable.
bool Pings(const TLabHost& from, const std::string& address) {
    return from.Run("ping", {"-c", "1", "-W", "1", address}, {}, std::chrono::seconds(10)).Status == 0;
}

bool NamespaceExists(const std::string& name) {
    const auto names = ListNetns();
    // Looks for an exact name match, not a prefix match.
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> NamespacesStartingWith(const std::string& prefix) {
    std::vector<std::string> found;
    for (const auto& name : ListNetns()) {
        // rfind at position 0 returns 0 only when the name begins with the prefix.
        if (name.rfind(prefix, 0) == 0) found.push_back(name);
    }
    return found;
}

// Gone, or a zombie that its parent has not reaped yet.
bool Ended(pid_t pid) {
    std::string state;
    try {
        // Once the process is gone, its /proc entry is missing and ReadFile throws, which counts
        // as ended.
        state = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    } catch (const std::exception&) {
        return true;
    }
    // In /proc/<pid>/stat the state letter follows the command name's closing parenthesis; "Z" is
    // a zombie.
    return state.find(") Z") != std::string::npos;
}

TEST(LabNetwork, ComputersPingEachOtherAndHaveNoRouteBeyondTheLab) {
    FINDLARK_LAB_REQUIRE("ping");
    TLab lab;
    const auto& first = lab.AddHost("pc1");
    const auto& second = lab.AddHost("pc2");
    // Addresses follow the order of AddHost: the first computer gets Address(1) and the second
    // gets Address(2).
    EXPECT_EQ(first.Address(), lab.Address(1));
    EXPECT_EQ(second.Address(), lab.Address(2));

    EXPECT_TRUE(Pings(first, second.Address()));
    EXPECT_TRUE(Pings(second, first.Address()));
    // An address in the lab's subnet that no computer holds gets no reply.
    EXPECT_FALSE(Pings(first, lab.UnusedAddress()));

    // The only route is the lab's subnet: nothing can be sent anywhere else.
    for (const auto* host : {&first, &second}) {
        // Lists unicast routes from every table. A default route or any other route would add a
        // line and break the exact match below.
        const auto routes = host->Run("ip", {"-4", "route", "show", "table", "all", "type", "unicast"});
        ASSERT_EQ(routes.Status, 0) << routes.Output;
        EXPECT_EQ(routes.Output, lab.Subnet() + " dev eth0 proto kernel scope link src " + host->Address() + " \n");
    }
}

TEST(LabNetwork, ProgramsSeeTheComputersNameAndTheLabsHostNames) {
    FINDLARK_LAB_REQUIRE("getent", "hostname");
    TLab lab;
    const auto& first = lab.AddHost("pc1");
    const auto& second = lab.AddHost("pc2");

    EXPECT_EQ(first.Run("hostname", {}).Output, "pc1\n");
    const auto resolved = first.Run("getent", {"hosts", "pc2"});
    EXPECT_EQ(resolved.Status, 0);
    // getent prints the address first, so the text up to the first space or tab must be pc2's
    // address.
    EXPECT_EQ(resolved.Output.substr(0, resolved.Output.find_first_of(" \t")), second.Address());
}

TEST(LabNetwork, CodeInsideAComputerUsesItsNetwork) {
    FINDLARK_LAB_REQUIRE();
    TLab lab;
    const auto& host = lab.AddHost("pc1");
    // The interface list a thread sees inside the computer.
    const std::string shown = host.Inside([] { return testsupport::ReadFile("/proc/self/net/dev"); });
    // Finding eth0, the lab's interface, shows that the read ran in the computer's namespace.
    EXPECT_NE(shown.find("eth0:"), std::string::npos) << shown;
}

TEST(LabNetwork, LabsRunningTogetherKeepApart) {
    FINDLARK_LAB_REQUIRE("ping");
    TLab first;
    TLab second;
    // Two labs alive at once get different slots and subnets. Computers with the same name "pc1"
    // still get different namespaces.
    EXPECT_NE(first.Slot(), second.Slot());
    EXPECT_NE(first.Subnet(), second.Subnet());
    const auto& one = first.AddHost("pc1");
    const auto& other = second.AddHost("pc1");
    EXPECT_NE(one.Namespace(), other.Namespace());
    // "other" pings its own address first, so the failed ping from "one" shows the labs are kept
    // apart rather than that a computer is broken.
    EXPECT_TRUE(Pings(other, other.Address()));
    EXPECT_FALSE(Pings(one, other.Address()));
}

TEST(LabNetwork, TeardownLeavesNoNamespaceProcessOrFile) {
    FINDLARK_LAB_REQUIRE("sleep");
    // The tag, folder and pids are copied out before the lab is destroyed at the closing brace, so
    // they can be checked afterwards.
    std::string tag;
    std::filesystem::path folder;
    std::vector<pid_t> pids;
    // A handle that outlives the lab, as in a test that never stops its program.
    std::unique_ptr<testsupport::TChildProcess> program;
    {
        TLab lab;
        tag = lab.Tag();
        folder = lab.Folder();
        const auto& host = lab.AddHost("pc1");
        // A program that leaves a grandchild behind, in a process group of its own.
        program = host.Start("/bin/sh", {"-c", "setsid sleep 600 & exec sleep 600"});
        ASSERT_TRUE(testsupport::WaitUntil([&] { return ProcessesInNetns(host.Namespace()).size() == 2; },
                                           std::chrono::seconds(10)));
        // The pids are recorded while the lab still exists, then checked after its teardown.
        pids = ProcessesInNetns(host.Namespace());
    }
    // After teardown: no namespace with the lab's tag, no folder, no process naming the folder,
    // and each recorded pid ended. This holds even though "program" still holds its handle.
    EXPECT_TRUE(NamespacesStartingWith(tag + "-").empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
    EXPECT_TRUE(ProcessesMentioning(folder.string()).empty());
    for (const pid_t pid : pids) EXPECT_TRUE(Ended(pid)) << pid;
}

TEST(LabNetwork, LeftoversOfACrashedLabAreRemoved) {
    FINDLARK_LAB_REQUIRE("sleep");
    TLabSlot slot;
    // Namespaces of slot N are named "fllab<N>-...", so "stale" looks like a leftover of this
    // slot.
    const std::string prefix = "fllab" + std::to_string(slot.Number()) + "-";
    const std::string stale = prefix + "stale";
    RunIp({"netns", "add", stale});
    testsupport::TTempDir parent;
    const auto labFolder = parent.Path() / "crashed";
    // The mark file is what makes this folder count as a lab folder that may be removed.
    testsupport::WriteFile(labFolder / kLabFolderMark, "");
    const auto notALab = parent.Path() / "other";
    testsupport::WriteFile(notALab / "file", "");
    auto inside = std::make_unique<testsupport::TChildProcess>(
        LabExecProgram(), std::vector<std::string>{"--netns", NetnsPath(stale), "--", "/bin/sleep", "600"},
        std::map<std::string, std::string>{});
    // The sleep runs inside the stale namespace through the lab's exec helper; RemoveLeftovers is
    // called only once it shows up there.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !ProcessesInNetns(stale).empty(); }, std::chrono::seconds(10)));

    RemoveLeftovers(prefix, labFolder.string());
    EXPECT_FALSE(NamespaceExists(stale));
    // Wait reports a death by signal as 128 plus the signal number, so this shows that
    // RemoveLeftovers killed the process.
    EXPECT_EQ(inside->Wait(std::chrono::seconds(10)), 128 + SIGKILL);
    EXPECT_FALSE(std::filesystem::exists(labFolder));

    // A folder without the lab's mark is never removed.
    RemoveLeftovers(prefix, notALab.string());
    EXPECT_TRUE(std::filesystem::exists(notALab / "file"));
}

TEST(LabNetwork, RefusesUnusableComputerNames) {
    FINDLARK_LAB_REQUIRE();
    TLab lab;
    for (const char* name : {"", "PC1", "a b", "-pc", "switch", "sixteen-letters1", "pc/1"}) {
        // The empty name, capitals, a space, a leading hyphen, "switch", sixteen characters and a
        // slash must each throw EConvertError.
        EXPECT_THROW(lab.AddHost(name), EConvertError) << name;
    }
    lab.AddHost("pc1");
    // A second "pc1" only has to throw Exception, not EConvertError in particular.
    EXPECT_THROW(lab.AddHost("pc1"), Exception);
}

}  // namespace
}  // namespace findlark::lab
