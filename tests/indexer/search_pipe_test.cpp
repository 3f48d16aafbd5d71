// The search socket of the real service, over the local socket and TCP, driven with
// the search client library and with raw frames.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <thread>

#include "bench/index_fill.h"
#include "platform/ipc/pipe_names.h"
#include "platform/ipc/socket.h"
#include "platform/utf.h"
#include "shared/searchclient/search_client.h"
#include "shared/searchclient/search_errors.h"
#include "shared/searchclient/search_transport.h"
#include "shared/valuestream/reply_body.h"
#include "tests/indexer/running_indexer.h"

namespace findlark::testsupport {
namespace {

using namespace std::chrono_literals;

// Two computers, \\PC01 and \\PC02, each with share1 holding "folder 1" and "folder 2"
// of four files: report (.pdf, 1000 bytes), photo (.jpg, 2000), notes (.txt, 3000),
// song (.mp3, 4000), modified on 2020-01-02 to 2020-01-05. The service's first ping
// pass finds neither computer, so both are marked not alive before the tests run.
class SearchPipeTest : public ::testing::Test {
protected:
    // One service serves the whole suite. It echoes its log to the output file, and the wait for
    // the end of the first ping pass means the Alive flags are already settled when the tests run.
    static void SetUpTestSuite() {
        Service = new TRunningIndexer;
        Service->Root().PrepareDatabase([](db::TDatabase& database) { indexer::FillIndex(database, {2, 1, 2, 4}); });
        Service->Start({{"FINDLARK_LOG_ECHO", "1"}});
        const std::string output = Service->Root().OutputPath();
        ASSERT_TRUE(WaitUntil(
            [&] { return ReadFile(output).find("Scheduled pinging has been finished") != std::string::npos; }, 60s));
    }
    static void TearDownTestSuite() {
        // The suite fails if the service does not exit with status 0.
        EXPECT_EQ(Service->Stop(), 0);
        delete Service;
    }

    static std::vector<TSearchResultRow> Find(TSearchParams params) { return Search({"."}, params); }
    static std::vector<std::string> Names(const std::vector<TSearchResultRow>& rows) {
        std::vector<std::string> names;
        for (const auto& row : rows) names.push_back(row.Name);
        return names;
    }
    // Gives the server's error text, or "no error" when the search succeeds; other exceptions are
    // passed on.
    static std::string ErrorOf(TSearchParams params) {
        try {
            Find(params);
        } catch (const ESearchServerError& error) {
            return error.what();
        }
        return "no error";
    }
    // One frame out, the reply's body back (empty when the service closed without one).
    static TBytes Exchange(const TBytes& frame) {
        TSocket socket = ConnectUnix(SearchSocketPath(), SOCK_STREAM, 5s);
        socket.SendAll(frame.data(), frame.size(), 5s);
        std::array<std::uint8_t, 4> length{};
        // Only the first byte is read with ReceiveSome, so a connection closed without a reply
        // gives 0 and an empty body instead of a failed exact read.
        if (socket.ReceiveSome(length.data(), 1, 30s) == 0) return {};
        socket.ReceiveExact(length.data() + 1, 3, 30s);
        TBytes body(DecodeLengthPrefix(length));
        socket.ReceiveExact(body.data(), body.size(), 30s);
        return body;
    }
    static TBytes Frame(const std::string& request) {
        // A frame is the 4-byte length prefix followed by the request bytes as they are.
        const auto length = EncodeLengthPrefix(static_cast<std::uint32_t>(request.size()));
        TBytes frame(length.begin(), length.end());
        frame.insert(frame.end(), request.begin(), request.end());
        return frame;
    }

    static TRunningIndexer* Service;
};

TRunningIndexer* SearchPipeTest::Service = nullptr;

TEST_F(SearchPipeTest, DefaultSearchGivesFilesByFolderWithEveryField) {
    const std::vector<TSearchResultRow> rows = Find({});
    // 16 = 2 computers × 1 share × 2 folders × 4 files.
    ASSERT_EQ(rows.size(), 16u);
    const TSearchResultRow& first = rows.front();
    EXPECT_EQ(first.Computer, "\\\\PC01");
    EXPECT_EQ(first.Path, "share1\\folder 1\\");
    EXPECT_EQ(first.FullName().rfind("\\\\PC01\\share1\\folder 1\\", 0), 0u);
    EXPECT_EQ(first.Attributes, 0x20u);
    // Not alive, because the first ping pass found neither computer.
    EXPECT_FALSE(first.Alive);
    const auto report = std::find_if(rows.begin(), rows.end(), [](const auto& row) { return row.Name == "report-1-1-1-1.pdf"; });
    ASSERT_NE(report, rows.end());
    EXPECT_EQ(report->Size, 1000);
    EXPECT_DOUBLE_EQ(report->Date, indexer::FillFileDate(1));
    EXPECT_EQ(Names(rows), Names(Search({"127.0.0.1"}, {})));  // the same over TCP
}

TEST_F(SearchPipeTest, FiltersAndOrders) {
    // A single size bound is strict and two bounds are inclusive: SizeFrom 2000 leaves 3000 and
    // 4000 (2 sizes × 4 folders = 8), and 2000 to 3000 also gives 8. For paging, skipping 14 of
    // the 16 rows leaves 2, below the limit of 5.
    struct Case {
        const char* name;
        TSearchParams params;
        std::size_t rows;
    } cases[] = {
        {"active only", {.Active = 1}, 0},
        {"larger than 2000", {.SizeFrom = 2000}, 8},
        {"2000 to 3000 inclusive", {.SizeFrom = 2000, .SizeTo = 3000}, 8},
        {"smaller than 2000", {.SizeTo = 2000}, 4},
        {"one day", {.MDateFrom = indexer::FillFileDate(2), .MDateTo = indexer::FillFileDate(2)}, 4},
        {"extension list", {.Extensions = "'pdf', 'MP3'"}, 8},
        {"extension of the pattern", {.Query = "*.jpg"}, 4},
        {"the filter * leaves the pattern's", {.Query = "*.jpg", .Extensions = "*"}, 4},
        {"part of a name", {.Query = "NOTES-2"}, 2},
        {"? is one character", {.Query = "song-?-1-1-4.mp3"}, 2},
        {"paging", {.Limit = 5, .Skip = 14}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.params).size(), c.rows) << c.name;

    // Sort 2 orders by size and Sort 1 by name.
    std::vector<TSearchResultRow> rows = Find({.Sort = 2});
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Size < b.Size; }));
    rows = Find({.Sort = 1});
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; }));
}

TEST_F(SearchPipeTest, FolderAndMixedSearches) {
    const std::vector<TSearchResultRow> folders = Find({.Mode = 1, .Sort = 1, .Query = "folder"});
    // 4 = 2 computers × the 2 folders of share1.
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(folders.front().Path, "share1\\");
    EXPECT_TRUE(folders.front().IsFolder());
    EXPECT_EQ(folders.front().Size, 0);
    const std::vector<TSearchResultRow> shares = Find({.Mode = 1, .Query = "share"});
    ASSERT_EQ(shares.size(), 2u);
    // Two shares are matched, one on each computer.
    EXPECT_EQ(shares.front().Path, "");  // a share's root folder has no path

    const std::vector<TSearchResultRow> both = Find({.Mode = 2, .Sort = 1, .Query = "*2*"});
    // "folder 2" twice; every file of \\PC02 (8), of PC01's folder 2 (4) and its photo 2.
    EXPECT_EQ(both.size(), 2u + 8u + 4u + 1u);
    EXPECT_TRUE(std::is_sorted(both.begin(), both.end(), [](const auto& a, const auto& b) { return a.Name < b.Name; }));
}

TEST_F(SearchPipeTest, BrowseAtItsThreeDepths) {
    // Without a host, only the computers are listed, with no folder path and no folders.
    const TBrowseReply top = Browse({"."}, {});
    ASSERT_EQ(top.Computers.size(), 2u);
    EXPECT_EQ(top.Computers[0].Name, "\\\\PC01");
    EXPECT_FALSE(top.Computers[0].Alive);
    EXPECT_FALSE(top.FolderPath);
    EXPECT_TRUE(top.Folders.empty());

    // With a host but no folder, the host's shares come back with ParentId 0 and still no folder
    // path.
    const TBrowseReply shares = Browse({"."}, {.HostId = top.Computers[0].Id});
    ASSERT_EQ(shares.Folders.size(), 1u);
    EXPECT_EQ(shares.Folders[0].Name, "share1");
    EXPECT_EQ(shares.Folders[0].ParentId, 0);
    EXPECT_FALSE(shares.FolderPath);

    // With a folder as well, its path and its direct contents come back; share1 itself holds only
    // the two folders.
    const TBrowseReply share = Browse({"."}, {.HostId = top.Computers[0].Id, .FolderId = shares.Folders[0].FolderId});
    EXPECT_EQ(share.FolderPath, "\\\\PC01\\share1\\");
    EXPECT_TRUE(share.Files.empty());
    ASSERT_EQ(share.Folders.size(), 2u);
    const TBrowseReply folder = Browse({"."}, {.HostId = top.Computers[0].Id, .FolderId = share.Folders[0].FolderId});
    EXPECT_EQ(folder.FolderPath, "\\\\PC01\\share1\\folder 1\\");
    ASSERT_EQ(folder.Files.size(), 4u);
    EXPECT_TRUE(folder.Folders.empty());
}

TEST_F(SearchPipeTest, BadRequestsGetErrorReplies) {
    // Mode 3 is outside the range of modes used here, 0 to 2.
    EXPECT_EQ(ErrorOf({.Mode = 3}), "ERROR: Invalid mode range");
    EXPECT_EQ(ErrorOf({.Extensions = "'PDF') OR (1=1"}), "ERROR: Invalid extension list");
    // Extension items have to be quoted; both a bare word and text after a closing quote are
    // refused.
    EXPECT_EQ(ErrorOf({.Extensions = "pdf"}), "ERROR: Invalid extension list");
    // Only the "ERROR: " prefix is checked for a negative limit.
    EXPECT_NE(ErrorOf({.Limit = -1}).rfind("ERROR: ", 0), std::string::npos);

    // Raw frames carry requests that the client library would never build.
    auto errorText = [](const std::string& request) {
        const TBytes body = Exchange(Frame(request));
        return IsErrorReply(body) ? ErrorReplyText(body) : std::string("no error reply");
    };
    EXPECT_EQ(errorText("<request><command>srvsearch</command></request>"), "ERROR: No <params> node");
    EXPECT_EQ(errorText("<request><command>srvsearch</command><params><query/></params></request>"),
              "ERROR: No <extensions> node");
    // Command names are case-sensitive.
    EXPECT_EQ(errorText("<request><command>SRVSEARCH</command><params/></request>"), "ERROR: Unknown command");
    EXPECT_EQ(errorText("<request><params/></request>"), "ERROR: Malformed request #1");
    EXPECT_EQ(errorText("<request><command>srvsearch").rfind("ERROR: Malformed XML", 0), 0u);
    // A document without a root element gets no reply at all.
    EXPECT_TRUE(Exchange(Frame("<?xml version=\"1.0\"?>")).empty());
    // After the bad requests, the service still answers a normal search.
    EXPECT_EQ(Find({}).size(), 16u);
}

TEST_F(SearchPipeTest, BadFramesDoNotHurtTheService) {
    // Longer than a request may be.
    TBytes tooLong = Frame(std::string(70000, ' '));
    // 70000 bytes are over the length the service accepts.
    EXPECT_EQ(ErrorReplyText(Exchange(tooLong)), "ERROR: Too long request");
    // The stop message of old is a request like any other: nobody can stop the listener.
    TBytes shutdown;
    // The text is sent as UTF-16 little-endian bytes without a length prefix, so the service reads
    // its first four bytes as a length, which comes out too long.
    for (char16_t c : std::u16string(u"#SHUTDOWN#")) {
        shutdown.push_back(static_cast<std::uint8_t>(c & 0xFF));
        shutdown.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    EXPECT_EQ(ErrorReplyText(Exchange(shutdown)), "ERROR: Too long request");
    // A length of zero: closed without reply.
    EXPECT_TRUE(Exchange({0, 0, 0, 0}).empty());
    {
        // Cut short, and gone.
        TSocket socket = ConnectUnix(SearchSocketPath(), SOCK_STREAM, 5s);
        const TBytes frame = Frame(std::string(100, 'x'));
        // Only 14 of the 104 bytes (the prefix and 10 bytes of the body) are sent before the
        // socket goes out of scope.
        socket.SendAll(frame.data(), 14, 5s);
    }
    {
        // Gone before taking the reply.
        TSocket socket = ConnectUnix(SearchSocketPath(), SOCK_STREAM, 5s);
        // A request for up to 1000 rows, sent from a socket that goes away without reading the
        // reply.
        const TBytes frame = Frame(BuildSearchRequest({.Limit = 1000}));
        socket.SendAll(frame.data(), frame.size(), 5s);
    }
    // A request in pieces.
    {
        TSocket socket = ConnectUnix(SearchSocketPath(), SOCK_STREAM, 5s);
        const TBytes frame = Frame(BuildSearchRequest({}));
        // 7-byte pieces with pauses, so the service has to put the frame together across several
        // reads.
        for (std::size_t i = 0; i < frame.size(); i += 7) {
            socket.SendAll(frame.data() + i, std::min<std::size_t>(7, frame.size() - i), 5s);
            std::this_thread::sleep_for(1ms);
        }
        std::array<std::uint8_t, 4> length{};
        socket.ReceiveExact(length.data(), length.size(), 30s);
        TBytes body(DecodeLengthPrefix(length));
        socket.ReceiveExact(body.data(), body.size(), 30s);
        EXPECT_EQ(ReadSearchReply(body).size(), 16u);
    }
    // The client library refuses this request itself, so nothing reaches the service.
    EXPECT_THROW(SendRequest({"."}, std::string(65535, ' ')), Exception);  // refused before sending
    // After all the bad frames, the service still answers normally.
    EXPECT_EQ(Find({}).size(), 16u);
}

TEST_F(SearchPipeTest, The51stConcurrentClientIsRefused) {
    std::vector<TSocket> silent;
    // 50 connections that never send anything keep every request thread waiting.
    for (int i = 0; i < 50; ++i) silent.push_back(ConnectUnix(SearchSocketPath(), SOCK_STREAM, 5s));
    // Each holds a request thread waiting for its request.
    EXPECT_EQ(ErrorOf({}), "ERROR: Service overloaded");
    // Dropping the sockets frees the threads; the search is retried until one is free again, for
    // up to 30 seconds.
    silent.clear();
    EXPECT_TRUE(WaitUntil(
        [] {
            try {
                return Find({}).size() == 16u;
            } catch (const ESearchServerError&) {
                return false;
            }
        },
        30s));
}

}  // namespace
}  // namespace findlark::testsupport
