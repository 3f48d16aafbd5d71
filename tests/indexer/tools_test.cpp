// findlark-search and findlark-ctl against the real service.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "bench/index_fill.h"
#include "tests/indexer/running_indexer.h"

namespace findlark::testsupport {
namespace {

using namespace std::chrono_literals;

// Each test gets a fresh database filled by FillIndex and a running service, which the tools reach
// as separate programs.
class ToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FService.Root().PrepareDatabase([](db::TDatabase& database) { indexer::FillIndex(database, {1, 1, 2, 4}); });
        FService.Start();
    }
    // Both helpers run the built tool with the given arguments and no extra environment, and
    // return its exit status and output.
    static TRunResult Ctl(const std::vector<std::string>& arguments) { return RunProgram(FINDLARK_CTL, arguments, {}); }
    static TRunResult Find(const std::vector<std::string>& arguments) {
        return RunProgram(FINDLARK_SEARCH, arguments, {});
    }

    TRunningIndexer FService;
};

TEST_F(ToolsTest, SearchShowsRowsReadablyAndForScripts) {
    // The default output shows each match as a full UNC path.
    TRunResult result = Find({"report"});
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_NE(result.Output.find("\\\\PC01\\share1\\folder 1\\report-1-1-1-1.pdf"), std::string::npos) << result.Output;

    // Empty search text with an extension filter lists every mp3 and txt file; in TSV, a size of
    // 3000 shows up between two tabs.
    result = Find({"--tsv", "--sort", "size", "--extensions", "mp3,txt", ""});
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_EQ(std::count(result.Output.begin(), result.Output.end(), '\n'), 5);  // header and four rows
    EXPECT_NE(result.Output.find("\t3000\t"), std::string::npos) << result.Output;

    // Lists the shares of host 1, reached at the address given with --server.
    result = Find({"--server", "127.0.0.1", "browse", "--host", "1"});
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_NE(result.Output.find("share1"), std::string::npos) << result.Output;

    result = Find({std::string(2000, 'x')});  // too long for the service's statement: its own error
    EXPECT_NE(result.Status, 0);
    EXPECT_NE(result.Output.find("ERROR: "), std::string::npos) << result.Output;
    EXPECT_EQ(Find({"--help"}).Status, 0);
}

TEST_F(ToolsTest, CtlRunsTheCommands) {
    // Two settings go in one call; getconfig reads the thread count back to prove it was stored.
    TRunResult result = Ctl({"setconfig", "--set", "NumOfThreads=12", "--set", "FileTypesToBeIndexedList=*.pdf,*.doc"});
    ASSERT_EQ(result.Status, 0) << result.Output;
    result = Ctl({"getconfig"});
    ASSERT_EQ(result.Status, 0) << result.Output;
    EXPECT_NE(result.Output.find("NumOfThreads=12"), std::string::npos) << result.Output;

    // An unknown field name makes the whole call fail.
    result = Ctl({"setconfig", "--set", "NoSuchField=1"});
    EXPECT_NE(result.Status, 0);
    result = Ctl({"setconfig", "--set", "LogonUserName=nobody", "--set", "LogonPassword=x"});
    EXPECT_NE(result.Status, 0);  // a failed logon is a failure, even with "OK" as second status
    EXPECT_NE(result.Output.find("Logon failed: "), std::string::npos) << result.Output;

    EXPECT_EQ(Ctl({"stopcrawl"}).Status, 0);
    // The helper thread stores the message within moments (after its first ping pass).
    EXPECT_TRUE(WaitUntil(
        [&] {
            // result is captured by reference, so the last getevents output is printed if the 30
            // seconds run out.
            result = Ctl({"getevents", "--all"});
            return result.Status == 0 && result.Output.find("Crawling forcibly finished") != std::string::npos;
        },
        30s))
        << result.Output;
    // Each remaining command only has to succeed.
    EXPECT_EQ(Ctl({"cleanupdb"}).Status, 0);
    EXPECT_EQ(Ctl({"--help"}).Status, 0);
}

}  // namespace
}  // namespace findlark::testsupport
