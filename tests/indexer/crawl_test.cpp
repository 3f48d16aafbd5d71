// The real service crawling computers of the test lab: what lands in the index, the
// crawl modes and filters, computers that cannot be read, and stopping.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <thread>

#include "shared/common/datetime.h"
#include "shared/controlclient/control_answer.h"
#include "shared/controlclient/control_request.h"
#include "shared/controlclient/control_transport.h"
#include "tests/indexer/crawl_lab.h"
#include "tests/lab/lab_requirements.h"
#include "platform/registry.h"
#include "tests/lab/share_files.h"
#include "tests/support/scoped_environment.h"

namespace findlark::testsupport {
namespace {

using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// A fixed modification time for report.docx, so the Date of its row can be checked exactly at 137
// against TimeToDateTime of the same instant.
const auto kWritten = std::chrono::system_clock::from_time_t(1620284889);  // 2021-05-06 07:08:09 UTC

class CrawlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tool check comes before the lab is built, so a lab without the Samba programs never
        // gets as far as creating servers.
        FINDLARK_LAB_REQUIRE("smbd", "smbpasswd", "smbclient");
        FCrawl = std::make_unique<TCrawlLab>();
    }

    // pc1: share docs with report.docx, "sub dir/picture.JPEG" (hidden, read-only) and
    // an empty folder; the hidden share data$; the share void without any file; a
    // printer. pc2: share music with song.mp3, a.b.c and noext.
    void MakeTwoComputers() {
        lab::TSmbServer& pc1 = FCrawl->AddServer("pc1");
        const auto docs = pc1.AddShare("docs").Path();
        lab::MakeFile(docs / "report.docx", {.Size = 1300, .Modified = kWritten, .Attributes = lab::kDosArchive});
        // 5000000000 is above 4294967295, the largest 32-bit size, so the row checked at 141 shows
        // that sizes past 32 bits reach the index whole.
        lab::MakeFile(docs / "sub dir" / "picture.JPEG",
                      {.Size = 5000000000, .Attributes = lab::kDosHidden | lab::kDosReadOnly});
        lab::MakeFolder(docs / "empty");
        // data$ is the hidden share: its single file is the only row expected when only hidden
        // shares are crawled.
        lab::MakeFile(pc1.AddShare("data$").Path() / "x.tar.gz", {.Size = 10});
        // This share holds a folder but no file, and the folder list expected after the first
        // crawl has no entry under it.
        lab::MakeFolder(pc1.AddShare("void").Path() / "nothing here");
        // A printer share: no row of any kind is expected for it.
        pc1.AddShare("lp", {.Printer = true});
        lab::TSmbServer& pc2 = FCrawl->AddServer("pc2");
        const auto music = pc2.AddShare("music").Path();
        // Three extension cases: song.mp3 has MP3, a.b.c has only the part after its last dot (C),
        // and noext has an empty extension.
        for (const char* name : {"song.mp3", "a.b.c", "noext"}) lab::MakeFile(music / name, {.Size = 7});
    }
    // Crawled computers are listed and stored by address rather than host name, so every expected
    // full name starts with this UNC prefix.
    std::string Pc(int n) { return "\\\\" + FCrawl->Lab().Host("pc" + std::to_string(n)).Address(); }

    std::unique_ptr<TCrawlLab> FCrawl;
};

TEST_F(CrawlTest, CompleteCrawlWritesWhatTheServersShare) {
    MakeTwoComputers();
    FCrawl->Start();
    FCrawl->ConfigureCrawl({Pc(1), Pc(2)});
    FCrawl->Crawl();

    // Listed in ascending order, which the comparison needs; the expected list at 226 is sorted
    // for the same reason. The printer, the empty folder and the void share add no file rows,
    // which leaves three files on each computer.
    EXPECT_EQ(FCrawl->FullNames(),
              (Strings{Pc(1) + "\\data$\\x.tar.gz", Pc(1) + "\\docs\\report.docx", Pc(1) + "\\docs\\sub dir\\picture.JPEG",
                       Pc(2) + "\\music\\a.b.c", Pc(2) + "\\music\\noext", Pc(2) + "\\music\\song.mp3"}));
    const auto files = FCrawl->Find();
    const auto report = std::find_if(files.begin(), files.end(), [](const auto& row) { return row.Name == "report.docx"; });
    ASSERT_NE(report, files.end());
    EXPECT_EQ(report->Size, 1300);
    // 0x20 is the DOS archive bit, the only attribute given to report.docx.
    EXPECT_EQ(report->Attributes, 0x20u);
    EXPECT_DOUBLE_EQ(report->Date, TimeToDateTime(std::chrono::system_clock::to_time_t(kWritten)));
    EXPECT_TRUE(report->Alive);
    const auto picture = std::find_if(files.begin(), files.end(), [](const auto& row) { return row.Name == "picture.JPEG"; });
    ASSERT_NE(picture, files.end());
    EXPECT_EQ(picture->Size, 5000000000);
    // Read-only is 0x01 and hidden is 0x02, so the mask 0x03 checks both at once.
    EXPECT_EQ(picture->Attributes & 0x03u, 0x03u);  // hidden and read-only as the server reports them

    // Extensions are stored upper-cased, at most four characters.
    EXPECT_EQ(FCrawl->FullNames({.Query = "*.jpeg"}).size(), 1u);
    // Only a.b.c matches C, because the extension is taken after the last dot; x.tar.gz gives GZ
    // at 147.
    EXPECT_EQ(FCrawl->FullNames({.Extensions = "'C'"}), (Strings{Pc(2) + "\\music\\a.b.c"}));
    EXPECT_EQ(FCrawl->FullNames({.Extensions = "'GZ'"}).size(), 1u);
    EXPECT_EQ(FCrawl->FullNames({.Extensions = "''"}), (Strings{Pc(2) + "\\music\\noext"}));

    // A share without any file leaves no trace; one with files keeps its empty folders;
    // the printer is no disk.
    EXPECT_EQ(FCrawl->FullNames({.Mode = 1}),
              (Strings{Pc(1) + "\\data$", Pc(1) + "\\docs", Pc(1) + "\\docs\\empty", Pc(1) + "\\docs\\sub dir",
                       Pc(2) + "\\music"}));
}

// Each case starts from settings with all three filter modes at 0, so an earlier case's filter
// cannot leak into the next one.
TEST_F(CrawlTest, FiltersByFileTypeFolderAndShareKind) {
    MakeTwoComputers();
    lab::TSmbServer& third = FCrawl->AddServer("pc3");
    // pc3 has a folder called docs inside a share data, and also a share called docs, so the
    // folder filters have to tell a share from a subfolder.
    lab::MakeFile(third.AddShare("data").Path() / "docs" / "inner.txt", {.Size = 1});
    lab::MakeFile(third.AddShare("docs").Path() / "deep" / "file.txt", {.Size = 1});
    FCrawl->Start();
    FCrawl->ConfigureCrawl({Pc(1), Pc(2), Pc(3)});

    // A label printed on failure, the settings edit, the search run after the crawl, and the
    // expected full names in ascending order.
    struct Case {
        const char* name;
        std::function<void(TSettings&)> edit;
        TSearchParams search;
        Strings expected;
    };
    const std::string pc1 = Pc(1), pc2 = Pc(2), pc3 = Pc(3);
    // How the numbers come out: *.MP3 matches song.mp3 regardless of case. The listed-folder
    // filter "docs" matches shares but not pc3's data\docs, while the excluded-folder list
    // "sub*,music" removes "sub dir" and pc2's music. With common shares only, "data*" matches
    // pc3's data but not pc1's hidden data$.
    const Case cases[] = {
        {"listed file types only",
         [](TSettings& s) { s.FileTypesToBeIndexedMode = 1, s.FileTypesToBeIndexedList = "*.MP3,*.gz"; },
         {},
         {pc1 + "\\data$\\x.tar.gz", pc2 + "\\music\\song.mp3"}},
        {"a share whose files are all filtered out keeps its folders",
         [](TSettings& s) { s.FileTypesToBeIndexedMode = 2, s.FileTypesToBeIndexedList = "*.docx,*.jpeg"; },
         {.Mode = 1, .Query = "docs"},
         {pc1 + "\\docs", pc3 + "\\data\\docs", pc3 + "\\docs"}},
        {"listed folders with everything below them, nothing else",
         [](TSettings& s) { s.FoldersToBeIndexedMode = 1, s.FoldersToBeIndexedList = "docs"; },
         {},
         {pc1 + "\\docs\\report.docx", pc1 + "\\docs\\sub dir\\picture.JPEG", pc3 + "\\docs\\deep\\file.txt"}},
        {"every folder but the listed ones",
         [](TSettings& s) { s.FoldersToBeIndexedMode = 2, s.FoldersToBeIndexedList = "sub*,music"; },
         {},
         {pc1 + "\\data$\\x.tar.gz", pc1 + "\\docs\\report.docx", pc3 + "\\data\\docs\\inner.txt",
          pc3 + "\\docs\\deep\\file.txt"}},
        {"common shares only",
         [](TSettings& s) { s.SharedFoldersToBeIndexed = 1, s.FoldersToBeIndexedMode = 1,
                            s.FoldersToBeIndexedList = "data*"; },
         {},
         {pc3 + "\\data\\docs\\inner.txt"}},
        {"hidden shares only", [](TSettings& s) { s.SharedFoldersToBeIndexed = 2; }, {}, {pc1 + "\\data$\\x.tar.gz"}},
    };
    for (const Case& c : cases) {
        FCrawl->Configure([&](TSettings& s) {
            // Configure starts from the current settings, so the three modes have to be reset here
            // before the case's edit.
            s.FileTypesToBeIndexedMode = s.FoldersToBeIndexedMode = s.SharedFoldersToBeIndexed = 0;
            c.edit(s);
        });
        FCrawl->Crawl();  // complete: every computer's rows are replaced
        // The case's name goes into the failure message, because every case runs inside this one
        // test.
        EXPECT_EQ(FCrawl->FullNames(c.search), c.expected) << c.name;
    }
}

TEST_F(CrawlTest, ComputersThatCannotBeReadKeepTheirRows) {
    MakeTwoComputers();
    // A second account is known only to pc2's server, so after the switch below pc1 refuses the
    // logon.
    FCrawl->Lab().Host("pc2").SmbServer().AddUser("bob", "b0b");
    FCrawl->Start();
    // The third entry is a lab address with no host behind it: the crawl still finishes and adds
    // nothing for it.
    FCrawl->ConfigureCrawl({Pc(1), Pc(2), "\\\\" + FCrawl->Lab().UnusedAddress()});
    FCrawl->Crawl();
    const Strings before = FCrawl->FullNames();
    // 6 rows: three files on pc1 (data$ and docs) plus three on pc2, and none for the unused
    // address.
    ASSERT_EQ(before.size(), 6u);

    // bob logs on here, but pc1 does not know him: pc1 stays as it was, pc2 is
    // crawled again (a file added there shows up).
    lab::MakeFile(FCrawl->Lab().Host("pc2").SmbServer().Share("music").Path() / "new.mp3", {.Size = 1});
    // Changes the crawl account to the second one: pc1 can no longer be read, while pc2 can.
    FCrawl->Configure([](TSettings& s) {
        s.LogonUserName = "bob";
        s.LogonPassword = "b0b";
    });
    FCrawl->Crawl();
    Strings expected = before;
    expected.push_back(Pc(2) + "\\music\\new.mp3");
    // One row is added to the rows of the first crawl, then the list is sorted into the order that
    // FullNames returns.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FCrawl->FullNames(), expected);

    // pc2's server is gone: its rows stay too.
    FCrawl->Lab().Host("pc2").SmbServer().Stop();
    FCrawl->Crawl();
    EXPECT_EQ(FCrawl->FullNames(), expected);
}

TEST_F(CrawlTest, AScheduledIncrementalCrawlSkipsIndexedComputers) {
    MakeTwoComputers();
    // pc3 is set up but left out of the list at 239, so the first crawl finds six rows and nothing
    // from pc3.
    lab::MakeFile(FCrawl->AddServer("pc3").AddShare("late").Path() / "late.txt", {.Size = 1});
    FCrawl->Start();
    FCrawl->ConfigureCrawl({Pc(1), Pc(2)});
    // Turns on the incremental schedule so the service can start a crawl on its own.
    FCrawl->Configure([](TSettings& s) {
        s.IncrementalCrawlInterval = 1;
        s.IncrementalCrawlMultiplier = 3;  // minutes
    });
    FCrawl->Crawl();
    const Strings before = FCrawl->FullNames();
    ASSERT_EQ(before.size(), 6u);

    // A file appears on pc1 and pc3 joins the list; the incremental crawl became due
    // long ago: it starts with the service.
    lab::MakeFile(FCrawl->Lab().Host("pc1").SmbServer().Share("docs").Path() / "unseen.txt", {.Size = 1});
    // The service has to be stopped with exit status 0 before its hive is changed directly below.
    ASSERT_EQ(FCrawl->Service().Stop(), 0);
    {
        // Points FINDLARK_ROOT at the service's root for this block only, so that TRegistry in the
        // test process works on the service's hive.
        TScopedEnvironment root({{"FINDLARK_ROOT", FCrawl->Service().Root().Root().string()}});
        TRegistry registry(TRootKey::rkLocalMachine);
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Brindlewood\\Findlark\\Runtime", false));
        registry.WriteBinaryData("LastIncrementalCrawl", TBytes{0, 0, 0, 0, 0, 0, 0xF0, 0x3F});  // 1899-12-31
        ASSERT_TRUE(registry.OpenKey("\\SOFTWARE\\Brindlewood\\Findlark\\Computers", false));
        // pc3 is added to the list in the hive itself, since a stopped service cannot take a
        // Configure call.
        registry.WriteString("ToBeIndexedList", Pc(1) + "," + Pc(2) + "," + Pc(3));
    }
    // The count of finished crawls is taken before the start, so the wait below needs exactly one
    // more crawl, the scheduled one.
    const std::size_t finished = FCrawl->FinishedCrawls();
    FCrawl->StartService();
    FCrawl->WaitForCrawlEnd(finished);
    // These two messages show that the crawl was incremental and was started by the service, since
    // the test never sent startcrawl.
    EXPECT_NE(FCrawl->Output().find("Helper: Starting incremental crawling"), std::string::npos);
    EXPECT_NE(FCrawl->Output().find("Incremental crawling successfully finished"), std::string::npos);
    Strings expected = before;
    // Only pc3's file is new. unseen.txt on pc1 stays out because an incremental crawl skips
    // computers that are already indexed.
    expected.push_back(Pc(3) + "\\late\\late.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FCrawl->FullNames(), expected);
}

TEST_F(CrawlTest, IPRangesAreCrawledByAddress) {
    MakeTwoComputers();
    FCrawl->Start();
    const lab::TLab& lab = FCrawl->Lab();
    // Sets the crawl account and the ping time-out with an empty list; the edit below then
    // replaces the list with an address range.
    FCrawl->ConfigureCrawl({});
    FCrawl->Configure([&](TSettings& s) {
        // Mode 3 is the IP-range mode, as the log line checked at 286 confirms.
        s.ComputersToBeIndexedMode = 3;
        // .0 and .255 are skipped; the crawler itself (.3) shares nothing.
        s.ComputersToBeIndexedList = "\"" + lab.Address(0) + " - " + lab.Address(3) + "\"";
    });
    FCrawl->Crawl();
    // Only one folder is named music, so exactly one row is expected, and its computer is given by
    // address.
    const auto computers = FCrawl->Find({.Mode = 1, .Query = "music"});
    ASSERT_EQ(computers.size(), 1u);
    EXPECT_EQ(computers.front().Computer, Pc(2));
    EXPECT_EQ(FCrawl->FullNames().size(), 6u);
    // "1 ranges" shows that the quoted "from - to" text was read as one range.
    EXPECT_NE(FCrawl->Output().find("Network browser: Enqueuing started in 'IP range' mode (1 ranges configured)"),
              std::string::npos);
}

TEST_F(CrawlTest, BrowsingTheNetworkWithExclusions) {
    FINDLARK_LAB_REQUIRE("nmbd", "nmblookup");
    // pc1 acts as browse master; pc2 takes part over NetBIOS and accepts the older NT1 protocol.
    lab::TSmbServer& pc1 = FCrawl->AddServer("pc1", {.BrowseMaster = true});
    lab::MakeFile(pc1.AddShare("one").Path() / "1.txt", {.Size = 1});
    lab::TSmbServer& pc2 = FCrawl->AddServer("pc2", {.NetBios = true, .MinProtocol = "NT1"});
    lab::MakeFile(pc2.AddShare("two").Path() / "2.txt", {.Size = 1});
    FCrawl->Start();
    FCrawl->ConfigureCrawl({});
    FCrawl->Configure([](TSettings& s) {
        // Computers are found by browsing, and this list only excludes: pc2 must be skipped, and
        // the log message is checked at 310.
        s.ComputersToBeIndexedMode = 1;
        s.ComputersToBeIndexedList = "\\\\pc2";
    });
    // The servers appear in the browse list once the election is over.
    ASSERT_TRUE(WaitUntil(
        [&] {
            // Full crawls are repeated until the browse list gives rows and an exclusion has been
            // logged, for at most 120 seconds in total.
            FCrawl->Crawl();
            return !FCrawl->FullNames().empty() && FCrawl->Output().find("Skipping") != std::string::npos;
        },
        120s));
    // Computers found by browsing are stored under their upper-case NetBIOS name, not their
    // address.
    EXPECT_EQ(FCrawl->FullNames(), (Strings{"\\\\PC1\\one\\1.txt"}));
    EXPECT_NE(FCrawl->Output().find("Skipping '\\\\PC2' due to configured exclusion"), std::string::npos)
        << FCrawl->Output();
}

TEST_F(CrawlTest, BrokenHelpersFailOnlyTheirComputerAndAStopEndsAHungOne) {
    // Every listing goes to a helper that acts out the computer's name.
    for (const char* name : {"good", "crash", "garbage", "hang"}) FCrawl->Lab().AddHost(name);
    FCrawl->Start({{"FINDLARK_SMB_HELPER", FINDLARK_FAKE_SMB_HELPER}});
    FCrawl->ConfigureCrawl({"\\\\good", "\\\\crash", "\\\\garbage", "\\\\hang"});
    const std::size_t before = FCrawl->FinishedCrawls();
    // startcrawl is sent directly instead of calling Crawl(), which would wait for an end that the
    // hung host holds off.
    ASSERT_EQ(TControlAnswer(CallControlPipe(BuildControlRequest(TControlCommand::ccStartCrawl))).Status(), "OK");
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string output = FCrawl->Output();
            // Waits until at least one helper failure has been logged and the good host's rows are
            // searchable.
            return output.find("Enumerating resources failed") != std::string::npos && !FCrawl->Find().empty();
        },
        120s))
        << FCrawl->Output();
    // The hung computer keeps the crawl going until it is stopped. (Give the
    // dispatcher the moment it takes to start all four and take the end marker: a
    // stop before that ends the crawl without a word from it.)
    std::this_thread::sleep_for(3s);
    // No crawl has finished yet: the hung host keeps it running.
    EXPECT_EQ(FCrawl->FinishedCrawls(), before);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(TControlAnswer(CallControlPipe(BuildControlRequest(TControlCommand::ccStopCrawl))).Status(), "OK");
    // The stop has to end the crawl within 90 seconds even though one helper never answers; the
    // printed time shows how long it took.
    FCrawl->WaitForCrawlEnd(before, 90s);
    std::cout << "stop took " << std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count()
              << " s\n";
    const std::string output = FCrawl->Output();
    EXPECT_NE(output.find("Complete crawling forcibly finished"), std::string::npos);
    EXPECT_NE(output.find("Host browser: Enumerating resources failed: "), std::string::npos);
    // Rows come only from the good host; the crashed, garbage and hung hosts leave none.
    for (const TSearchResultRow& row : FCrawl->Find()) EXPECT_EQ(row.Computer, "\\\\good") << row.FullName();
    // The forced end resets both anchors: no crawl is scheduled by itself now.
    const auto runtime = *TControlAnswer(CallControlPipe(BuildControlRequest(TControlCommand::ccGetConfig))).RuntimeInfo();
    EXPECT_EQ(runtime.LastCompleteCrawl, 0);
    EXPECT_EQ(runtime.LastIncrementalCrawl, 0);
    // After the forced stop the service still has to exit with status 0.
    EXPECT_EQ(FCrawl->Service().Stop(), 0);
}

TEST_F(CrawlTest, StopDuringALargeShareRollsItsTransactionBack) {
    lab::TSmbServer& pc1 = FCrawl->AddServer("pc1");
    lab::MakeFile(pc1.AddShare("small").Path() / "kept.txt", {.Size = 1});
    // A share large enough that its crawl is still running when the stop arrives.
    lab::MakeTree(pc1.AddShare("big").Path(), 400, 250);
    FCrawl->Start();
    FCrawl->ConfigureCrawl({Pc(1)});
    const std::size_t before = FCrawl->FinishedCrawls();
    ASSERT_EQ(TControlAnswer(CallControlPipe(BuildControlRequest(TControlCommand::ccStartCrawl))).Status(), "OK");
    // The small share comes first and is committed on its own.
    ASSERT_TRUE(WaitUntil([&] { return FCrawl->FullNames().size() == 1; }, 60s));
    // Gives the crawl time to get into the big share before the stop.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(TControlAnswer(CallControlPipe(BuildControlRequest(TControlCommand::ccStopCrawl))).Status(), "OK");
    FCrawl->WaitForCrawlEnd(before, 60s);
    EXPECT_EQ(FCrawl->FullNames(), (Strings{Pc(1) + "\\small\\kept.txt"}));
    // Neither the big share's files nor its folder remain, so everything written for it was
    // undone.
    EXPECT_EQ(FCrawl->Find({.Mode = 1, .Query = "big"}).size(), 0u);
}

}  // namespace
}  // namespace findlark::testsupport
