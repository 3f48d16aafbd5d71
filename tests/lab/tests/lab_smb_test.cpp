// The lab's SMB servers as a client on another computer sees them: shares, users and
// passwords, and the sizes, times and DOS attributes the lab gave the files.

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <regex>

#include "platform/errors.h"
#include "tests/lab/lab.h"
#include "tests/lab/lab_processes.h"
#include "tests/lab/netns.h"
#include "tests/support/temp_dir.h"

namespace findlark::lab {
namespace {

using namespace std::chrono_literals;

// The two users have different passwords, so each user can also be tried with the other's
// password.
const TLogon kAlice{"alice", "Alice-pw1"};
const TLogon kBob{"bob", "Bob-pw2"};

class LabSmb : public ::testing::Test {
protected:
    // Each test gets a new lab: pc1 serves both users, a disk share with a comment, a "$" disk
    // share and a printer. pc2 has no server and acts as the client. StartServers runs after every
    // user and share is added.
    void SetUp() override {
        FINDLARK_LAB_REQUIRE("smbd", "smbpasswd", "smbclient");
        FLab = std::make_unique<TLab>();
        FServer = &FLab->AddHost("pc1").AddSmbServer();
        FServer->AddUser(kAlice.User, kAlice.Password);
        FServer->AddUser(kBob.User, kBob.Password);
        FServer->AddShare("pub", {.Comment = "Public files"});
        FServer->AddShare("data$");
        FServer->AddShare("laser", {.Printer = true});
        FClient = &FLab->AddHost("pc2");
        FLab->StartServers();
    }

    // The UNC path uses the server's NetBIOS name, while -I gives pc1's address, so smbclient
    // connects without name resolution. All commands go in one -c string, separated by semicolons.
    testsupport::TRunResult Smbclient(const std::string& share, const TLogon& logon, const std::string& commands) const {
        std::vector<std::string> arguments{"//" + FServer->NetbiosName() + "/" + share, "-I",
                                           FLab->Host("pc1").Address(), "-c", commands};
        const auto credentials = LogonArguments(logon);
        arguments.insert(arguments.end(), credentials.begin(), credentials.end());
        return RunSmbTool(*FClient, FLab->Client(), "smbclient", arguments);
    }

    std::vector<TShareEntry> Shares(const TLogon& logon) const {
        // Shares are listed by address and not by name.
        return ListShares(*FClient, FLab->Client(), FLab->Host("pc1").Address(), logon);
    }

    // FLab owns the lab. FServer and FClient point into it and are valid only while FLab lives.
    std::unique_ptr<TLab> FLab;
    TSmbServer* FServer = nullptr;
    const TLabHost* FClient = nullptr;
};

// Compares only the type and the exact name; the comment is ignored.
bool Listed(const std::vector<TShareEntry>& shares, const std::string& type, const std::string& name) {
    return std::any_of(shares.begin(), shares.end(),
                       [&](const TShareEntry& share) { return share.Type == type && share.Name == name; });
}

TEST_F(LabSmb, ListsEveryShareToEachUserWithTheirOwnPasswordOnly) {
    // Both users must see every share, including the "$" share and the server's own IPC$.
    for (const auto& logon : {kAlice, kBob}) {
        const auto shares = Shares(logon);
        EXPECT_TRUE(Listed(shares, "Disk", "pub")) << logon.User;
        EXPECT_TRUE(Listed(shares, "Disk", "data$")) << logon.User;
        EXPECT_TRUE(Listed(shares, "Printer", "laser")) << logon.User;
        EXPECT_TRUE(Listed(shares, "IPC", "IPC$")) << logon.User;
    }
    // A wrong password, and a password that belongs to the other user, both make ListShares throw.
    EXPECT_THROW(Shares({kAlice.User, "wrong"}), Exception);
    EXPECT_THROW(Shares({kAlice.User, kBob.Password}), Exception);
}

TEST_F(LabSmb, ListsFoldersToUsersAndRefusesWrongPasswordsAndGuests) {
    MakeFile(FServer->Share("pub").Path() / "readme.txt", {.Size = 532});
    MakeTree(FServer->Share("data$").Path() / "tree", 2, 3, 10);

    const auto listing = Smbclient("pub", kAlice, "ls");
    EXPECT_EQ(listing.Status, 0) << listing.Output;
    // smbclient's ls prints the name, the attribute letters ("N" for normal) and the size. The
    // regex ties all three to readme.txt.
    EXPECT_TRUE(std::regex_search(listing.Output, std::regex(R"(readme\.txt +N +532 )"))) << listing.Output;

    // smbclient takes backslashes in paths; "cd" and "ls" run in the same session.
    const auto tree = Smbclient("data$", kBob, "cd tree\\folder0001; ls");
    EXPECT_EQ(tree.Status, 0) << tree.Output;
    EXPECT_TRUE(std::regex_search(tree.Output, std::regex(R"(file0002\.dat +N +10 )"))) << tree.Output;

    const auto wrong = Smbclient("pub", {kAlice.User, "wrong"}, "ls");
    EXPECT_NE(wrong.Status, 0);
    EXPECT_NE(wrong.Output.find("NT_STATUS_LOGON_FAILURE"), std::string::npos) << wrong.Output;

    // An empty TLogon logs on with -N. This server allows no guests, so access is denied.
    const auto guest = Smbclient("pub", {}, "ls");
    EXPECT_NE(guest.Status, 0);
    EXPECT_NE(guest.Output.find("NT_STATUS_ACCESS_DENIED"), std::string::npos) << guest.Output;
}

// allinfo's "attributes: <letters> (<hex>)" and "write_time: <time>" lines.
std::string Field(const std::string& output, const std::string& name) {
    std::smatch match;
    // Only the first "name:" match counts. The value is the rest of that line, and a missing field
    // gives an empty string.
    if (!std::regex_search(output, match, std::regex(name + ": +([^\n]*)"))) return {};
    return match[1];
}

TEST_F(LabSmb, ReportsTheSizesTimesAndDosAttributesTheLabSet) {
    // allinfo shows letters for the attributes that have one: NORMAL has none.
    struct TCase {
        const char* Name;
        std::uint32_t Attributes;
        const char* Reported;  // allinfo's text
    };
    // The hex is the sum of the attribute bits: H (2) plus A (20) gives 22, and R (1) plus H (2)
    // plus S (4) gives 7. A file with no attributes is reported as 80.
    const TCase cases[] = {
        {"plain.txt", 0, "(80)"},
        {"archive.txt", kDosArchive, "A (20)"},
        {"hidden.txt", kDosHidden | kDosArchive, "HA (22)"},
        {"system.sys", kDosSystem | kDosHidden | kDosReadOnly, "RHS (7)"},
        {"readonly.doc", kDosReadOnly, "R (1)"},
    };
    const auto root = FServer->Share("pub").Path();
    // 2001-09-09 01:46:40 UTC.
    const TFileTime written = std::chrono::system_clock::from_time_t(1000000000);
    std::string commands;
    for (const auto& entry : cases) {
        TFileSpec details{.Size = 1300, .Modified = written};
        // An attribute value of 0 leaves the TFileSpec default in place, which gives the "(80)"
        // case.
        if (entry.Attributes != 0) details.Attributes = entry.Attributes;
        MakeFile(root / entry.Name, details);
        // The commands run in the order of the cases, so the output blocks line up with the cases
        // by index.
        commands += std::string("allinfo ") + entry.Name + "; ";
    }
    MakeFolder(root / "secret", {.Modified = written, .Attributes = kDosHidden});
    // The folder's allinfo comes last, so its block is blocks.back().
    commands += "allinfo secret";

    const auto result = Smbclient("pub", kAlice, commands);
    ASSERT_EQ(result.Status, 0) << result.Output;
    // One block per allinfo, in order.
    std::vector<std::string> blocks;
    // Each allinfo output starts with "altname:". Each block runs from one occurrence to the next,
    // or to the end. Five files plus the folder give six blocks.
    for (std::size_t at = result.Output.find("altname:"); at != std::string::npos;) {
        const auto next = result.Output.find("altname:", at + 1);
        blocks.push_back(result.Output.substr(at, next == std::string::npos ? std::string::npos : next - at));
        at = next;
    }
    // A count mismatch means some allinfo gave no block, so the test stops before indexing past
    // the end.
    ASSERT_EQ(blocks.size(), std::size(cases) + 1) << result.Output;
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        EXPECT_EQ(Field(blocks[index], "attributes"), cases[index].Reported) << cases[index].Name;
        EXPECT_EQ(Field(blocks[index], "write_time"), "Sun Sep  9 01:46:40 2001 UTC") << cases[index].Name;
        // The file's data stream must report the 1300 bytes given to MakeFile.
        EXPECT_NE(blocks[index].find("stream: [::$DATA], 1300 bytes"), std::string::npos) << blocks[index];
    }
    // The folder shows H (2) plus D (10) as "HD (12)".
    EXPECT_EQ(Field(blocks.back(), "attributes"), "HD (12)");
    EXPECT_EQ(Field(blocks.back(), "write_time"), "Sun Sep  9 01:46:40 2001 UTC");
}

TEST_F(LabSmb, TakesUsersAndSharesAddedWhileRunning) {
    const TLogon carol{"carol", "Carol-pw3"};
    // The user and share are added after StartServers in SetUp. Listing with carol's logon shows
    // that both took effect without a restart.
    FServer->AddUser(carol.User, carol.Password);
    FServer->AddShare("late", {.Comment = "Added later"});
    const auto shares = Shares(carol);
    EXPECT_TRUE(Listed(shares, "Disk", "late"));
    EXPECT_TRUE(Listed(shares, "Disk", "pub"));
}

TEST(LabSmbGuests, ReachGuestSharesOnlyWhereTheServerAllowsGuests) {
    FINDLARK_LAB_REQUIRE("smbd", "smbpasswd", "smbclient");
    TLab lab;
    // Guest access needs both settings: GuestAccess on the server and GuestOk on the share.
    // "closed" lacks the share setting.
    auto& server = lab.AddHost("pc1").AddSmbServer({.GuestAccess = true});
    MakeFile(server.AddShare("open", {.GuestOk = true}).Path() / "welcome.txt");
    MakeFile(server.AddShare("closed").Path() / "secret.txt");
    const auto& client = lab.AddHost("pc2");
    server.Start();

    const auto list = [&](const std::string& share) {
        return RunSmbTool(client, lab.Client(), "smbclient",
                          {"//PC1/" + share, "-I", lab.Host("pc1").Address(), "-N", "-c", "ls"});
    };
    const auto open = list("open");
    EXPECT_EQ(open.Status, 0) << open.Output;
    EXPECT_NE(open.Output.find("welcome.txt"), std::string::npos) << open.Output;
    const auto closed = list("closed");
    EXPECT_NE(closed.Status, 0) << closed.Output;
    // The refused listing must not reveal the file's name.
    EXPECT_EQ(closed.Output.find("secret.txt"), std::string::npos) << closed.Output;
}

TEST(LabSmbTeardown, EndsServersWithTheirHelpers) {
    FINDLARK_LAB_REQUIRE("smbd", "smbpasswd", "smbclient", "nmbd", "nmblookup");
    std::string tag;
    std::filesystem::path folder;
    std::vector<pid_t> samba;
    {
        TLab lab;
        tag = lab.Tag();
        folder = lab.Folder();
        auto& server = lab.AddHost("pc1").AddSmbServer({.NetBios = true});
        server.AddShare("pub");
        server.Start();
        // The processes whose command lines mention this server's configuration file are taken as
        // its Samba daemons. They are collected while the lab still exists.
        samba = ProcessesMentioning(server.ConfigFile().string());
        const auto named = [&](const std::string& part) {
            return std::any_of(samba.begin(), samba.end(), [&](pid_t pid) {
                // cmdline holds the arguments separated by NUL bytes; find searches the whole
                // text, including the program path.
                return testsupport::ReadFile("/proc/" + std::to_string(pid) + "/cmdline").find(part) != std::string::npos;
            });
        };
        EXPECT_TRUE(named("smbd"));
        EXPECT_TRUE(named("nmbd"));
        // The helper daemons must be among these processes too, so the teardown check below covers
        // them as well.
        EXPECT_TRUE(named("samba-dcerpcd"));
        EXPECT_TRUE(named("rpcd_"));
    }
    // rfind at 0 returns 0 only for a name that begins with "<tag>-", so no namespace of the
    // destroyed lab may remain.
    for (const auto& name : ListNetns()) EXPECT_NE(name.rfind(tag + "-", 0), 0u) << name;
    EXPECT_TRUE(ProcessesMentioning(folder.string()).empty());
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace findlark::lab
