// Sessions against real SMB servers of the test lab: share lists, folder listings
// with sizes, times, DOS attributes and awkward names, the errors servers give, and
// the browse lists of the network neighbourhood.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "indexer/smb/tests/smb_test_support.h"
#include "tests/lab/lab.h"
#include "tests/support/scoped_environment.h"

namespace findlark::indexer::testing {
namespace {

using lab::TFileSpec;
using lab::TFolderSpec;

// The account created on pc1's server; Session() logs on with it unless told otherwise.
constexpr const char* kUser = "alice";
constexpr const char* kPassword = "Alice-pw1";
// The quarter second is there so the exact time check in the folder listing test proves sub-second
// precision survives.
constexpr std::timespec kWritten{1614834367, 250000000};  // 2021-03-04 05:06:07.25 UTC
// 5 GiB (5368709120 bytes), above 2^32, so a size cut to 32 bits would show.
constexpr std::uint64_t kBigSize = std::uint64_t{5} << 30;
// A folder name with a space, a literal "%25" that must not be decoded, and non-ASCII UTF-8 bytes,
// so paths below a share exercise URL encoding.
constexpr const char* kOddFolder = "sub dir %25 \xc3\xbc";
// Enough entries that a single listing has to span several chunks.
constexpr int kManyFiles = 3000;

// Adds seconds and nanoseconds, then casts to TFileTime's duration, which truncates anything finer
// than that duration.
lab::TFileTime FileTime(const std::timespec& time) {
    return lab::TFileTime(std::chrono::duration_cast<lab::TFileTime::duration>(std::chrono::seconds(time.tv_sec) +
                                                                              std::chrono::nanoseconds(time.tv_nsec)));
}

// A session whose helper runs on the lab computer, with the lab's client settings.
std::unique_ptr<TSmbSession> LabSession(const lab::TLab& lab, const std::string& computer,
                                        const TSmbCredentials& credentials, TSmbOptions options = {}) {
    // Holds the lab client's environment until this function returns, which covers the session's
    // creation.
    const testsupport::TScopedEnvironment home(lab.Client().Environment());
    // NewSession runs inside the host's context, and its session comes back through Inside.
    return lab.Host(computer).Inside([&] { return NewSession(credentials, options); });
}

// One lab for the whole suite: "pc1" serves, "pc2" lists, "pc3" runs no server.
class SmbSessionTest : public ::testing::Test {
protected:
    // Runs once. If a tool is missing, Lab stays null and SetUp skips every test.
    static void SetUpTestSuite() {
        if (!lab::LabUnavailableReason({"smbd", "smbpasswd", "smbclient"}).empty())
            return;
        Lab = new lab::TLab();
        // Guest access makes "open" listable anonymously, so the wrong-password cases can check
        // that no fallback to a guest logon happens.
        auto& server = Lab->AddHost("pc1").AddSmbServer({.GuestAccess = true});
        server.AddUser(kUser, kPassword);
        const auto pub = server.AddShare("pub").Path();
        // A '$'-suffixed share, which ListShares must still report.
        const auto hidden = server.AddShare("data$").Path();
        // The printer share, expected back as kSharePrintQueue.
        server.AddShare("lp", {.Printer = true});
        const auto open = server.AddShare("open", {.GuestOk = true}).Path();
        Lab->AddHost("pc2");
        Lab->AddHost("pc3");

        lab::MakeFile(pub / "plain.txt", {.Size = 12345, .Modified = FileTime(kWritten), .Attributes = lab::kDosArchive});
        lab::MakeFile(pub / "hidden file.txt", {.Size = 1, .Attributes = lab::kDosHidden | lab::kDosArchive});
        lab::MakeFile(pub / "read only.txt", {.Size = 2, .Attributes = lab::kDosReadOnly});
        lab::MakeFile(pub / "system.sys", {.Size = 3, .Attributes = lab::kDosSystem | lab::kDosHidden});
        // Names with URL-significant characters and non-ASCII bytes, made empty, so the listing
        // expects size 0 and kAttrNormal for them.
        for (const char* name : {"100% sure.txt", "%41 literal.txt", "a+b;c@d#e.txt",
                                 "na\xc3\xafve caf\xc3\xa9 \xc3\xbc.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt"})
            lab::MakeFile(pub / name);
        lab::MakeFile(pub / "big.bin", {.Size = kBigSize});
        lab::MakeFile(pub / kOddFolder / "inner.txt", {.Size = 5});
        lab::MakeFolder(pub / kOddFolder, {.Attributes = lab::kDosHidden});
        lab::MakeFolder(pub / "empty");
        // The chunk test expects this to give pub\many\folder0000 holding kManyFiles files, among
        // them file2999.dat.
        lab::MakeTree(pub / "many", 1, kManyFiles);
        lab::MakeFile(hidden / "secret.txt", {.Size = 1});
        lab::MakeFile(open / "welcome.txt", {.Size = 1});
        // Servers start only after every share and file exists, so the first listing sees the
        // whole tree.
        Lab->StartServers();
    }

    // Runs even when setup skipped; deleting a null Lab does nothing.
    static void TearDownTestSuite() {
        delete Lab;
        Lab = nullptr;
    }

    void SetUp() override {
        if (Lab == nullptr)
            GTEST_SKIP() << lab::LabUnavailableReason({"smbd", "smbpasswd", "smbclient"});
    }

    // Sessions run on pc2, which serves nothing itself, and reach pc1 over the lab network.
    static std::unique_ptr<TSmbSession> Session(const std::string& user = kUser,
                                                const std::string& password = kPassword) {
        return LabSession(*Lab, "pc2", TSmbCredentials{"", user, password});
    }

    static std::string Server() { return Lab->Host("pc1").Address(); }
    // For a server address A, Unc("pub") gives \\A\pub.
    static std::string Unc(const std::string& rest) { return "\\\\" + Server() + "\\" + rest; }

    // Created in SetUpTestSuite and deleted in TearDownTestSuite; it is null when the lab can't
    // run.
    static lab::TLab* Lab;
};

lab::TLab* SmbSessionTest::Lab = nullptr;

TEST_F(SmbSessionTest, ListsEveryShareWithItsType) {
    std::map<std::string, std::uint32_t> shares;
    // A map keyed by name makes the server's order irrelevant. IPC$ is expected although the setup
    // never adds it.
    for (const auto& share : Session()->ListShares(Server()))
        shares[share.Name] = share.Type;
    EXPECT_EQ(shares, (std::map<std::string, std::uint32_t>{{"pub", kShareDisk},
                                                            {"data$", kShareDisk},
                                                            {"lp", kSharePrintQueue},
                                                            {"open", kShareDisk},
                                                            {"IPC$", kShareIpc}}));
}

TEST_F(SmbSessionTest, ListsAFolderWithSizesTimesAndAttributes) {
    const struct {
        const char* Name;
        std::uint64_t Size;
        std::uint32_t Attributes;
    } expected[] = {
        {"plain.txt", 12345, kAttrArchive},
        {"hidden file.txt", 1, kAttrHidden | kAttrArchive},
        {"read only.txt", 2, kAttrReadOnly},
        {"system.sys", 3, kAttrSystem | kAttrHidden},
        {"100% sure.txt", 0, kAttrNormal},
        {"%41 literal.txt", 0, kAttrNormal},
        {"a+b;c@d#e.txt", 0, kAttrNormal},
        {"na\xc3\xafve caf\xc3\xa9 \xc3\xbc.txt", 0, kAttrNormal},
        {"\xe6\x97\xa5\xe6\x9c\xac.txt", 0, kAttrNormal},
        {"big.bin", kBigSize, kAttrNormal},
        {kOddFolder, 0, kAttrDirectory | kAttrHidden},
        {"empty", 0, kAttrDirectory},
        {"many", 0, kAttrDirectory},
    };
    std::map<std::string, TSmbEntry> entries;
    for (auto& entry : Session()->ListFolder(Unc("pub")))
        entries.emplace(entry.Name, entry);
    // Checking the count first catches extra or missing entries; it also means '.' and '..' must
    // not be listed.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (const auto& item : expected) {
        const auto found = entries.find(item.Name);
        ASSERT_NE(found, entries.end()) << item.Name;
        const TSmbEntry& entry = found->second;
        EXPECT_EQ(entry.Attributes, item.Attributes) << item.Name;
        EXPECT_EQ(entry.IsDirectory(), (item.Attributes & kAttrDirectory) != 0) << item.Name;
        // Only files have their sizes compared; folder sizes are left unchecked.
        if (!entry.IsDirectory()) {
            EXPECT_EQ(entry.Size, item.Size) << item.Name;
        }
        // Every entry must carry a positive time, not just plain.txt.
        EXPECT_GT(entry.LastWriteTime, 0.0) << item.Name;
    }
    // Exact match: the quarter second of kWritten must come back unchanged.
    EXPECT_DOUBLE_EQ(entries.at("plain.txt").LastWriteTime, TimespecToDateTime(kWritten));
}

TEST_F(SmbSessionTest, ListsFoldersBelowSharesWithAwkwardNames) {
    const auto session = Session();
    // If the awkward name were encoded wrongly, the listing would fail or hold something other
    // than exactly inner.txt.
    const auto inner = session->ListFolder(Unc(std::string("pub\\") + kOddFolder));
    ASSERT_EQ(inner.size(), 1u);
    EXPECT_EQ(inner[0].Name, "inner.txt");
    EXPECT_EQ(inner[0].Size, 5u);
    // An empty folder yields an empty list, not an error.
    EXPECT_TRUE(session->ListFolder(Unc("pub\\empty")).empty());
    const auto hidden = session->ListFolder(Unc("data$"));
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].Name, "secret.txt");
}

TEST_F(SmbSessionTest, ListsAFolderSpanningSeveralChunks) {
    std::set<std::string> names;
    // Each name may appear once, so entries repeated across chunk boundaries fail here.
    for (const auto& entry : Session()->ListFolder(Unc("pub\\many\\folder0000")))
        EXPECT_TRUE(names.insert(entry.Name).second) << entry.Name;
    EXPECT_EQ(names.size(), static_cast<std::size_t>(kManyFiles));
    // A name from the end of the numbering must be present, so a dropped final chunk shows.
    EXPECT_EQ(names.count("file2999.dat"), 1u);
}

TEST_F(SmbSessionTest, AnonymousSessionReachesGuestSharesOnly) {
    // Empty user and password give an anonymous logon.
    const auto session = Session("", "");
    EXPECT_EQ(session->ListFolder(Unc("open")).size(), 1u);
    try {
        session->ListFolder(Unc("pub"));
        ADD_FAILURE() << "a guest listed a share for users";
    } catch (const ESmbError& error) {
        // A refused share must report EACCES, not ENOENT or a generic error.
        EXPECT_EQ(error.Code(), EACCES) << error.what();
    }
}

TEST_F(SmbSessionTest, ServerErrorsLeaveTheSessionUsable) {
    // pc3 is a host without an SMB server, so a connection to it is refused; UnusedAddress belongs
    // to no host, so it is unreachable.
    const std::string noServer = Lab->Host("pc3").Address();
    const std::string noComputer = Lab->UnusedAddress();
    const struct {
        const char* What;
        const char* Password;
        std::function<void(TSmbSession&)> Call;
        int Code;
    } cases[] = {
        // A wrong password must not fall back to a guest logon, although the server
        // would take unknown users as guests.
        {"wrong password", "wrong", [](TSmbSession& s) { s.ListShares(Server()); }, EACCES},
        {"wrong password, folder", "wrong", [](TSmbSession& s) { s.ListFolder(Unc("open")); }, EACCES},
        {"unknown share", kPassword, [](TSmbSession& s) { s.ListFolder(Unc("nosuch")); }, ENOENT},
        {"unknown folder", kPassword, [](TSmbSession& s) { s.ListFolder(Unc("pub\\nosuch")); }, ENOENT},
        {"file as folder", kPassword, [](TSmbSession& s) { s.ListFolder(Unc("pub\\plain.txt")); }, ENOTDIR},
        {"no server", kPassword, [&](TSmbSession& s) { s.ListShares(noServer); }, ECONNREFUSED},
        {"no computer", kPassword, [&](TSmbSession& s) { s.ListShares(noComputer); }, EHOSTUNREACH},
        {"not a UNC path", kPassword, [](TSmbSession& s) { s.ListFolder("pub\\x"); }, EINVAL},
    };
    // Each case gets a fresh session, so one case's error can't leak into the next.
    for (const auto& item : cases) {
        const auto session = Session(kUser, item.Password);
        try {
            item.Call(*session);
            ADD_FAILURE() << item.What << ": no error";
        } catch (const ESmbError& error) {
            EXPECT_EQ(error.Code(), item.Code) << item.What << ": " << error.what();
        }
        // Whatever the error, the session must still be alive afterwards.
        EXPECT_TRUE(session->Alive()) << item.What;
        // Only sessions with the right password can list at all. This second listing shows that
        // the error left the session working.
        if (std::string(item.Password) == kPassword) {
            EXPECT_FALSE(session->ListFolder(Unc("pub")).empty()) << item.What;
        }
    }
}

// One session per thread, as the crawl's host browsers use them.
TEST_F(SmbSessionTest, SessionsRunInParallelThreads) {
    // Four sessions, each driven by its own thread for ten rounds. Any listing whose count differs
    // from the baseline adds to wrong.
    std::vector<std::unique_ptr<TSmbSession>> sessions;
    for (int index = 0; index < 4; ++index)
        sessions.push_back(Session());
    // The baseline count is taken before any thread starts.
    const std::size_t expected = sessions.front()->ListFolder(Unc("pub")).size();
    std::atomic<int> wrong = 0;
    std::vector<std::thread> threads;
    for (auto& session : sessions) {
        // Each thread captures its own session's raw pointer, and the owning unique_ptrs stay in
        // sessions until after every join.
        threads.emplace_back([&, current = session.get()] {
            for (int round = 0; round < 10; ++round)
                if (current->ListFolder(Unc("pub")).size() != expected)
                    ++wrong;
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

TEST(SmbBrowsingTest, ListsWorkgroupsAndTheirServers) {
    // Browsing also needs the NetBIOS tools, so the test is skipped without them.
    FINDLARK_LAB_REQUIRE("smbd", "smbpasswd", "smbclient", "nmbd", "nmblookup", "smbtree");
    lab::TLab lab;
    const lab::TLogon user{kUser, kPassword};
    const auto& browsing = lab::AddBrowsingWorkgroup(lab, "LABWG", user);
    // The browse list must hold PC1 and PC2 before the session asks; otherwise the expected lists
    // could still be incomplete.
    ASSERT_TRUE(lab::WaitForBrowseList(browsing, lab.Client(), "LABWG", {"PC1", "PC2"}, user));

    TSmbOptions options;
    // Browsing must be switched on in the options for this session.
    options.Browsing = true;
    const auto session = LabSession(lab, "pc3", TSmbCredentials{"", kUser, kPassword}, options);
    const auto workgroups = session->ListWorkgroups();
    EXPECT_NE(std::find(workgroups.begin(), workgroups.end(), "LABWG"), workgroups.end());
    const auto servers = session->ListServers("LABWG");
    // Compared as sets, so the order of the browse list doesn't matter.
    EXPECT_EQ(std::set<std::string>(servers.begin(), servers.end()), (std::set<std::string>{"PC1", "PC2"}));
}

}  // namespace
}  // namespace findlark::indexer::testing
