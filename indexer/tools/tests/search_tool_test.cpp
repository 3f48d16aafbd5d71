/*
 * Tests the search tool's argument parsing and a whole run of the tool. ParseSearchToolArguments
 * is checked for its defaults, for how options turn into request fields, and for the exact usage
 * message of each rejected command line. The SearchToolRun fixture calls RunSearchTool with a
 * sender that records the servers, the request text and the timeout, then returns a canned reply
 * body or throws. The tests read the params element of the recorded XML request and compare
 * standard output and standard error in full, both readable and --tsv, for searches and for
 * browse.
 */
#include "indexer/tools/search_tool.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "indexer/tools/command_line.h"
#include "indexer/tools/text_output.h"
#include "shared/searchclient/search_errors.h"
#include "shared/searchclient/tests/reply_bodies.h"
#include "shared/valuestream/value_stream_writer.h"

namespace findlark::tools {
namespace {

using namespace std::chrono_literals;

TEST(SearchToolArguments, OptionsBecomeRequestParameters) {
    // With a bare query and no options: search mode, the local server ".", a 120000 ms timeout and
    // a limit of 25.
    const TSearchToolOptions plain = ParseSearchToolArguments({"report"});
    EXPECT_FALSE(plain.Browse);
    EXPECT_EQ(plain.Servers, std::vector<std::string>{"."});
    EXPECT_EQ(plain.Timeout, 120000ms);
    EXPECT_EQ(plain.Search.Query, "report");
    EXPECT_EQ(plain.Search.Limit, 25);
    // Unset size and date bounds test false, so no such bound goes into the request.
    EXPECT_FALSE(plain.Search.SizeFrom || plain.Search.SizeTo || plain.Search.MDateFrom || plain.Search.MDateTo);

    // Options may come before or after the query, as "--name value" or "--name=value". --server
    // takes a comma list with blanks trimmed, and repeated --server options add up.
    const TSearchToolOptions full = ParseSearchToolArguments(
        {"-s", "pc1", "--server=pc2, \\\\pc3", "--limit", "50", "--skip=100", "-m", "folders", "--sort", "2", "-a",
         "--tsv", "--timeout", "5", "*.pdf", "--size-from", "10K", "--size-to", "2m", "--modified-from", "2024-05-01",
         "--modified-to=2024-05-31", "-e", ".pdf,*.doc,it's,,"});
    EXPECT_EQ(full.Servers, (std::vector<std::string>{"pc1", "pc2", "\\\\pc3"}));
    // --timeout counts seconds: 5 becomes 5000 ms.
    EXPECT_EQ(full.Timeout, 5000ms);
    EXPECT_TRUE(full.Tsv);
    EXPECT_EQ(full.Search.Query, "*.pdf");
    EXPECT_EQ(full.Search.Limit, 50);
    EXPECT_EQ(full.Search.Skip, 100);
    // The mode name "folders" is stored as 1, and the bare -a sets Active to 1.
    EXPECT_EQ(full.Search.Mode, 1);
    EXPECT_EQ(full.Search.Sort, 2);
    EXPECT_EQ(full.Search.Active, 1);
    // Sizes use binary units and the suffix may be lower case: 10K = 10 × 1024 = 10240, and 2m = 2
    // × 1048576 = 2097152.
    EXPECT_EQ(full.Search.SizeFrom, 10240);
    EXPECT_EQ(full.Search.SizeTo, 2097152);
    // A date becomes midnight of that day.
    EXPECT_EQ(full.Search.MDateFrom, EncodeDateTime({2024, 5, 1, 0, 0, 0, 0}));
    EXPECT_EQ(full.Search.MDateTo, EncodeDateTime({2024, 5, 31, 0, 0, 0, 0}));
    // A leading "." or "*." is dropped, each entry is put in single quotes with an inner quote
    // doubled, and empty entries are skipped: ".pdf,*.doc,it's,," gives 'pdf','doc','it''s'.
    EXPECT_EQ(full.Search.Extensions, "'pdf','doc','it''s'");

    // A lone "*" passes through unquoted.
    EXPECT_EQ(ParseSearchToolArguments({"-e", "*", "x"}).Search.Extensions, "*");
    // A mode may also be given as a number, and an empty query is accepted.
    EXPECT_EQ(ParseSearchToolArguments({"--mode", "2", ""}).Search.Mode, 2);
    // After "--" the word is taken as the query, even "browse" or a word that starts with "-".
    EXPECT_EQ(ParseSearchToolArguments({"--", "browse"}).Search.Query, "browse");
    EXPECT_EQ(ParseSearchToolArguments({"--", "-x"}).Search.Query, "-x");

    const TSearchToolOptions browse = ParseSearchToolArguments({"browse", "--host", "3", "--folder=12", "--tsv"});
    EXPECT_TRUE(browse.Browse);
    EXPECT_EQ(browse.BrowseIds.HostId, 3);
    EXPECT_EQ(browse.BrowseIds.FolderId, 12);
    // Without --host the host id is -1.
    EXPECT_EQ(ParseSearchToolArguments({"browse"}).BrowseIds.HostId, -1);
}

TEST(SearchToolArguments, CommandLinesThatCannotBeFollowed) {
    struct TCase {
        std::vector<std::string> Arguments;
        std::string Message;
    };
    // Each command line must raise EUsageError with exactly this text. The cases include
    // out-of-range numbers, an impossible calendar date (2024-02-30), a size too large to hold
    // (9999999T), reversed bounds, and options that belong to the other mode.
    const std::vector<TCase> cases{
        {{}, "no query given (\"\" matches every name)"},
        {{"annual", "report"}, "unexpected argument 'report' (quote a query that holds blanks)"},
        {{"--limit", "0", "q"}, "--limit takes a number from 1 to 2147483647, not '0'"},
        {{"q", "--limit"}, "--limit needs a value"},
        {{"--skip", "-1", "q"}, "--skip takes a number from 0 to 2147483647, not '-1'"},
        {{"--mode", "files2", "q"}, "--mode takes one of files, folders, both (or 0 to 2), not 'files2'"},
        {{"--sort", "3", "q"}, "--sort takes one of path, name, size (or 0 to 2), not '3'"},
        {{"--size-from", "12Q", "q"}, "--size-from takes a size in bytes, optionally with K, M, G or T, not '12Q'"},
        {{"--size-to", "9999999T", "q"}, "--size-to takes a size in bytes, optionally with K, M, G or T, not '9999999T'"},
        {{"--modified-from", "2024-02-30", "q"}, "--modified-from takes a date as YYYY-MM-DD, not '2024-02-30'"},
        {{"--modified-to", "2024/02/03", "q"}, "--modified-to takes a date as YYYY-MM-DD, not '2024/02/03'"},
        {{"--size-from", "5M", "--size-to", "1M", "q"}, "--size-to is below --size-from"},
        {{"--modified-from", "2024-02-03", "--modified-to", "2024-02-02", "q"}, "--modified-to is before --modified-from"},
        {{"browse", "--limit", "5"}, "--limit does not apply to browse"},
        {{"--host", "1", "q"}, "--host applies to browse only"},
        {{"browse", "--folder", "3"}, "--folder needs --host"},
        {{"browse", "extra"}, "unexpected argument 'extra' (quote a query that holds blanks)"},
        {{"--bogus", "q"}, "unknown option '--bogus'"},
        {{"--active=1", "q"}, "--active takes no value"},
        {{"--server", " , ", "q"}, "--server needs a name"},
        {{"--timeout", "0", "q"}, "--timeout takes a number from 1 to 86400, not '0'"},
    };
    // Any exception other than EUsageError escapes the loop and fails the test.
    for (const TCase& c : cases) {
        try {
            ParseSearchToolArguments(c.Arguments);
            ADD_FAILURE() << c.Message << ": nothing raised";
        } catch (const EUsageError& error) {
            EXPECT_EQ(error.what(), c.Message);
        }
    }
}

using testsupport::ReplyBody;
using testsupport::SearchBody;

// Runs the tool against a sender that records what it was asked and answers the body
// (or raises what answer raises).
class SearchToolRun : public ::testing::Test {
protected:
    // The sender captures answer by reference, which holds because RunSearchTool calls it before
    // returning. It keeps the last servers, request and timeout it was given.
    int Run(const std::vector<std::string>& arguments, const std::function<TBytes()>& answer) {
        return RunSearchTool(arguments, FOut, FErr,
                             [&](const std::vector<std::string>& servers, const std::string& request,
                                 std::chrono::milliseconds timeout) {
                                 FServers = servers;
                                 FRequest = request;
                                 FTimeout = timeout;
                                 return answer();
                             });
    }

    // Parses FRequest again on every call, failing the test if it is not XML. pugixml yields an
    // empty node when "params" is absent, and attributes of that node test false.
    pugi::xml_node Params() {
        EXPECT_TRUE(FDocument.load_string(FRequest.c_str()));
        return FDocument.document_element().child("params");
    }

    std::ostringstream FOut;
    std::ostringstream FErr;
    std::vector<std::string> FServers;
    std::string FRequest;
    // Stays 0 until the sender is called.
    std::chrono::milliseconds FTimeout{0};
    pugi::xml_document FDocument;
};

const TDateTime kDate = EncodeDateTime({2024, 5, 6, 14, 3, 9, 0});
// The rows: a file whose size is beyond 32 bits, a row with an empty path and size 0, and an
// offline row whose name holds a tab and a control byte.
const std::vector<TSearchResultRow> kRows{
    {"share\\docs\\", "report.pdf", 5000000000LL, kDate, 32, "\\\\PC1", true},
    {"", "share", 0, kDate, 16, "\\\\PC1", true},
    {"m\xC3\xBCsik\\", "tab\there\x1B.mp3", 1336, kDate, 32, "\\\\10.0.0.9", false},
};

TEST_F(SearchToolRun, ReadableResults) {
    // Two --server options give two servers, and --timeout 7 gives 7000 ms.
    EXPECT_EQ(Run({"--server", "pc1", "-s", "pc2", "--skip", "10", "--limit", "3", "--timeout", "7", "r"},
                  [] { return SearchBody(kRows); }),
              kExitOk);
    EXPECT_EQ(FErr.str(), "");
    EXPECT_EQ(FServers, (std::vector<std::string>{"pc1", "pc2"}));
    EXPECT_EQ(FTimeout, 7000ms);
    EXPECT_STREQ(Params().attribute("skip").value(), "10");
    // No size bound was given, so the request has no sizefrom attribute.
    EXPECT_FALSE(Params().attribute("sizefrom"));
    const std::string date = LocaleDateTimeText(kDate);
    // "Modified" has 8 characters, so the header is padded out to the width of the date. The "---"
    // cell is padded in the same way.
    const std::string pad(date.size() - 8, ' ');
    // 1336 / 1024 = 1.30 KB. The row with an empty path shows --- for size and date, and the row
    // that is not alive gets "(offline)". The tab becomes a blank and the control byte "?". Skip
    // 10 plus 3 rows gives rows 11 to 13. Because 3 rows filled the limit of 3, the next page
    // starts at --skip 13.
    EXPECT_EQ(FOut.str(),
              "   Size  Modified" + pad + "  Location\n"
              "4.65 GB  " + date + "  \\\\PC1\\share\\docs\\report.pdf\n"
              "    ---  ---" + std::string(date.size() - 3, ' ') + "  \\\\PC1\\share\n"
              "1.30 KB  " + date + "  \\\\10.0.0.9\\m\xC3\xBCsik\\tab here?.mp3  (offline)\n"
              "\nDisplaying 11 to 13 (more may follow: --skip 13)\n");
}

TEST_F(SearchToolRun, TabSeparatedResults) {
    EXPECT_EQ(Run({"--tsv", "--size-from", "1", "--modified-to", "2024-01-02", "r"}, [] { return SearchBody(kRows); }),
              kExitOk);
    EXPECT_STREQ(Params().attribute("sizefrom").value(), "1");
    // The date bound is sent as midnight in ISO form with a trailing Z.
    EXPECT_STREQ(Params().attribute("mdateto").value(), "2024-01-02T00:00:00Z");
    EXPECT_FALSE(Params().attribute("sizeto"));
    // Backslashes are doubled and the tab is written as \t. The control byte passes unchanged,
    // because only four characters are escaped. Sizes are raw byte counts and alive is 1 or 0.
    EXPECT_EQ(FOut.str(),
              "computer\tpath\tname\tsize\tmodified\tattributes\talive\n"
              "\\\\\\\\PC1\tshare\\\\docs\\\\\treport.pdf\t5000000000\t2024-05-06T14:03:09\t32\t1\n"
              "\\\\\\\\PC1\t\tshare\t0\t2024-05-06T14:03:09\t16\t1\n"
              "\\\\\\\\10.0.0.9\tm\xC3\xBCsik\\\\\ttab\\there\x1B.mp3\t1336\t2024-05-06T14:03:09\t32\t0\n");
}

TEST_F(SearchToolRun, NoMatches) {
    // With no rows, readable output says "No files found", while --tsv output is the header line
    // alone.
    EXPECT_EQ(Run({""}, [] { return SearchBody({}); }), kExitOk);
    EXPECT_EQ(FOut.str(), "No files found\n");
    // Clears the captured output between the two runs.
    FOut.str("");
    EXPECT_EQ(Run({"--tsv", ""}, [] { return SearchBody({}); }), kExitOk);
    EXPECT_EQ(FOut.str(), "computer\tpath\tname\tsize\tmodified\tattributes\talive\n");
}

TEST_F(SearchToolRun, FailuresGoToStandardErrorWithTheirReason) {
    // The server's error text follows the program's prefix on standard error, the exit code is
    // kExitFailure, and standard output stays empty.
    EXPECT_EQ(Run({"q"}, []() -> TBytes { throw ESearchServerError("ERROR: Invalid extension list"); }), kExitFailure);
    EXPECT_EQ(FErr.str(), "findlark-search: ERROR: Invalid extension list\n");
    EXPECT_EQ(FOut.str(), "");
    FErr.str("");
    // A reply whose value stream holds only the integer 2 is rejected by the reply reader.
    EXPECT_EQ(Run({"q"}, [] { return ReplyBody([](TValueStreamWriter& w) { w.WriteInteger(2); }); }), kExitFailure);
    EXPECT_EQ(FErr.str(), "findlark-search: Unsupported stream version\n");
    FErr.str("");
    // The fixture keeps the last request, so it is cleared to make the check below meaningful.
    FRequest.clear();
    // A usage error exits with kExitUsage and adds the --help hint, without calling the sender.
    EXPECT_EQ(Run({"--limit", "x", "q"}, [] { return SearchBody({}); }), kExitUsage);
    EXPECT_EQ(FErr.str(),
              "findlark-search: --limit takes a number from 1 to 2147483647, not 'x'\nTry 'findlark-search --help'.\n");
    EXPECT_EQ(FRequest, "");  // nothing was sent
}

TEST_F(SearchToolRun, Help) {
    // --help takes effect even after a query: it prints the usage, exits OK and sends nothing.
    EXPECT_EQ(Run({"q", "--help"}, [] { return SearchBody({}); }), kExitOk);
    EXPECT_TRUE(FOut.str().starts_with("Usage: findlark-search [OPTIONS] QUERY\n"));
    EXPECT_EQ(FRequest, "");
}

// The browse reply for host 1: two computers and the folder "sub" (id 12), a subfolder
// of \\PC1\docs\ (id 10) with its file when that folder is asked for, else a share.
TBytes BrowseBody(bool withFolder) {
    // Computer 2 has date 0. withFolder chooses both the folder's parent (10, or 0) and the folder
    // asked for (10, or -1).
    const TBrowseReply reply{{{1, "\\\\PC1", kDate, true}, {2, "\\\\10.0.0.9", 0, false}},
                             "\\\\PC1\\docs\\",
                             {{"a.pdf", 2048}},
                             {{1, 12, "sub", withFolder ? 10 : 0}}};
    return testsupport::BrowseBody(reply, {1, withFolder ? 10 : -1});
}

TEST_F(SearchToolRun, BrowseReadable) {
    EXPECT_EQ(Run({"browse", "--host", "1", "--folder", "10"}, [] { return BrowseBody(true); }), kExitOk);
    EXPECT_STREQ(Params().attribute("hostid").value(), "1");
    EXPECT_STREQ(Params().attribute("folderid").value(), "10");
    const std::string date = LocaleDateTimeText(kDate);
    // Date 0 reads "never", alive reads yes or no, and 2048 bytes reads 2.00 KB.
    EXPECT_EQ(FOut.str(),
              "Computers\n"
              "  Id  Alive  Last crawl" + std::string(date.size() - 10, ' ') + "  Name\n"
              "   1  yes    " + date + "  \\\\PC1\n"
              "   2  no     never" + std::string(date.size() - 5, ' ') + "  \\\\10.0.0.9\n"
              "\nFolder \\\\PC1\\docs\\\n"
              "Files\n"
              "     Size  Name\n"
              "  2.00 KB  a.pdf\n"
              "\nFolders\n"
              "  Id  Name\n"
              "  12  sub\n");
    FOut.str("");
    // Without --folder, the folders are listed as the shares of the computer.
    EXPECT_EQ(Run({"browse", "--host", "1"}, [] { return BrowseBody(false); }), kExitOk);
    EXPECT_TRUE(FOut.str().ends_with("\nShares of \\\\PC1\n  Id  Name\n  12  sub\n")) << FOut.str();
}

TEST_F(SearchToolRun, BrowseTabSeparated) {
    EXPECT_EQ(Run({"browse", "--tsv", "--host", "1", "--folder", "10"}, [] { return BrowseBody(true); }), kExitOk);
    // Each row names its kind, and cells that do not apply stay empty. Computer 2's date 0 gives
    // an empty date, and the path row carries folder id 10 and host 1.
    EXPECT_EQ(FOut.str(),
              "kind\tid\thost_id\tparent_id\tname\tsize\tdate\talive\n"
              "computer\t1\t\t\t\\\\\\\\PC1\t\t2024-05-06T14:03:09\t1\n"
              "computer\t2\t\t\t\\\\\\\\10.0.0.9\t\t\t0\n"
              "path\t10\t1\t\t\\\\\\\\PC1\\\\docs\\\\\t\t\t\n"
              "file\t\t1\t10\ta.pdf\t2048\t\t\n"
              "folder\t12\t1\t10\tsub\t\t\t\n");
}

}  // namespace
}  // namespace findlark::tools
