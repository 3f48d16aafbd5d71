/*
 * Tests ReadSearchReply and ReadBrowseReply against bodies built by reply_bodies.h: round trips of
 * rows and browse parts, the type and message of errors for damaged bodies, and server error
 * replies. MessageOf runs an action and returns the message of the expected exception type. For
 * another exception it returns a marked text, and when nothing is raised it returns a fixed text,
 * so the wrong outcome shows up in the comparison.
 */
#include "shared/searchclient/search_reply.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "shared/common/zstream.h"
#include "shared/searchclient/search_errors.h"
#include "shared/searchclient/tests/reply_bodies.h"
#include "shared/valuestream/reply_body.h"
#include "shared/valuestream/value_stream_writer.h"

namespace findlark {
namespace {

using testsupport::BrowseBody;
using testsupport::Compressed;
using testsupport::RawStream;
using testsupport::ReplyBody;
using testsupport::SearchBody;
using testsupport::WriteSearchRow;

// The message of what the action raises, checked to be of the type.
template <class TError>
std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const TError& error) {
        return error.what();
    } catch (const std::exception& other) {
        // The prefix makes an EXPECT_EQ fail visibly with the message of whatever was raised
        // instead.
        return std::string("other exception: ") + other.what();
    }
    // Compared with EXPECT_NE by tests that only need some error of the type, whatever its
    // message.
    return "nothing raised";
}

// The rows cover a folder, UTF-8 names, sizes beyond 32 bits, a negative size, fractional dates, a
// long path and an attribute value with every bit set, which must survive the int32 cast in
// WriteSearchRow.
const std::vector<TSearchResultRow> kRows{
    {"", "share", 0, 45000.5, 16, "\\\\PC1", true},
    {"share\\M\xC3\xBCsik\\", "Caf\xC3\xA9.mp3", 5000000000LL, 44197.25, 32, "\\\\192.168.0.7", false},
    {"\xE4\xB8\xAD\xE6\x96\x87\\", "\xE6\x96\x87\xE4\xBB\xB6", 3000000000LL, 1.0, 0x21, "\\\\PC1", true},
    {std::string(300, 'p') + "\\", "x.txt", 100, 0.0, 0x80, "\\\\" + std::string(20, 'N'), true},
    {"s\\", "neg", -40000, 36526.999, 0xFFFFFFFFu, "\\\\PC2", true},
};

TEST(SearchReply, TheEmptySearchHasNoRows) {
    // The fixed raw bytes are compressed as they stand, so this checks the reader against a
    // hand-written encoding rather than against the test writer.
    EXPECT_TRUE(ReadSearchReply(Compressed({0x02, 0x01, 0x02, 0x07, 0x01, 0x00})).empty());
}

TEST(SearchReply, RowsOfEveryValueFormReadBack) {
    // Equality uses the defaulted operator==, so every field of every row must come back
    // identical.
    EXPECT_EQ(ReadSearchReply(SearchBody(kRows)), kRows);
}

TEST(SearchReply, FullNameJoinsComputerPathAndName) {
    // With an empty path the name follows the computer and its separator directly.
    EXPECT_EQ(kRows[0].FullName(), "\\\\PC1\\share");
    EXPECT_EQ(kRows[1].FullName(), "\\\\192.168.0.7\\share\\M\xC3\xBCsik\\Caf\xC3\xA9.mp3");
    EXPECT_TRUE(kRows[0].IsFolder());
    EXPECT_FALSE(kRows[1].IsFolder());
}

TEST(SearchReply, BrokenRepliesAreRefusedWithTheirReason) {
    struct TCase {
        const char* Name;
        TBytes Body;
        std::string Message;
    };
    TBytes cut = RawStream([](TValueStreamWriter& writer) {
        writer.WriteInteger(1);
        writer.WriteInteger(7);
        writer.WriteListBegin();
        WriteSearchRow(writer, kRows[1]);
        writer.WriteListEnd();
    });
    // Cut before compression, so the zlib layer stays intact and the value reader is the one that
    // fails.
    cut.resize(cut.size() - 12);  // ends inside the date of the row
    TBytes cutZlib = SearchBody(kRows);
    // Halving the compressed body breaks the zlib layer itself, which is checked before the
    // version.
    cutZlib.resize(cutZlib.size() / 2);
    TBytes trailing = RawStream([](TValueStreamWriter& writer) {
        writer.WriteInteger(1);
        writer.WriteInteger(7);
        writer.WriteListBegin();
        writer.WriteListEnd();
        // One extra value after the list end is enough to count as trailing data.
        writer.WriteInteger(0);
    });
    const std::vector<TCase> cases{
        {"version", SearchBody(kRows, 2, 7), "Unsupported stream version"},
        {"version before fields", SearchBody({}, 0, 6), "Unsupported stream version"},
        {"fields", SearchBody(kRows, 1, 6), "Unexpected number of fields"},
        {"trailing data", Compressed(trailing), "Unexpected data after the end of the reply"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MessageOf<ESearchReplyError>([&] { ReadSearchReply(c.Body); }), c.Message) << c.Name;
    }
    EXPECT_NE(MessageOf<EValueStreamError>([&] { ReadSearchReply(Compressed(cut)); }), "nothing raised");
    EXPECT_NE(MessageOf<EZDecompressionError>([&] { ReadSearchReply(cutZlib); }), "nothing raised");
    // A string where the size belongs: an unexpected tag.
    const TBytes wrongTag = ReplyBody([](TValueStreamWriter& writer) {
        writer.WriteInteger(1);
        writer.WriteInteger(7);
        writer.WriteListBegin();
        writer.WriteString("p");
        writer.WriteString("n");
        writer.WriteString("size");
    });
    EXPECT_NE(MessageOf<EValueStreamError>([&] { ReadSearchReply(wrongTag); }), "nothing raised");
}

TEST(SearchReply, AnErrorBodyRaisesItsWholeText) {
    // The message keeps the "ERROR: " prefix of the error body.
    EXPECT_EQ(MessageOf<ESearchServerError>([] { ReadSearchReply(MakeErrorReply("Invalid mode range")); }),
              "ERROR: Invalid mode range");
    // Default params are both -1; the error body is recognised before the params play any part.
    EXPECT_EQ(MessageOf<ESearchServerError>([] { ReadBrowseReply(MakeErrorReply("No <params> node"), {}); }),
              "ERROR: No <params> node");
}

TEST(BrowseReply, ThePartsFollowTheIdsOfTheRequest) {
    // The second computer has a date of 0, the lowest TDateTime.
    const std::vector<TBrowseComputer> computers{{1, "\\\\PC1", 45000.75, true}, {2, "\\\\10.0.0.9", 0.0, false}};
    struct TCase {
        TBrowseParams Params;
        TBrowseReply Reply;
    };
    const std::vector<TCase> cases{
        {{-1, -1}, {computers, std::nullopt, {}, {}}},
        {{1, -1}, {computers, std::nullopt, {}, {{1, 10, "docs", 0}, {1, 11, "m\xC3\xBCsik", 0}}}},
        {{1, 10}, {computers, "\\\\PC1\\docs\\", {{"a.pdf", 5000000000LL}, {"b", 0}}, {{1, 12, "sub", 10}}}},
        {{1, 12}, {{}, "\\\\PC1\\docs\\sub\\", {}, {}}},
    };
    for (const TCase& c : cases) {
        // BrowseBody writes only the parts the params ask for, so the reader must pick the same
        // parts from the same params.
        EXPECT_EQ(ReadBrowseReply(BrowseBody(c.Reply, c.Params), c.Params), c.Reply)
            << c.Params.HostId << "/" << c.Params.FolderId;
    }
}

TEST(BrowseReply, WrongCountsAndMismatchedIdsAreRefused) {
    const TBrowseReply reply{{{1, "\\\\PC1", 1.0, true}}, "\\\\PC1\\d\\", {{"f", 1}}, {{1, 3, "s", 2}}};
    // A file list announcing 3 fields per row is refused at its count.
    EXPECT_EQ(MessageOf<ESearchReplyError>([&] { ReadBrowseReply(BrowseBody(reply, {1, 2}, 3), {1, 2}); }),
              "Unexpected number of fields");
    // A reply with a folder read as the plain computer list: it does not end there.
    EXPECT_EQ(MessageOf<ESearchReplyError>([&] { ReadBrowseReply(BrowseBody(reply, {1, 2}), {-1, -1}); }),
              "Unexpected data after the end of the reply");
    // The computer list read as if a folder had been asked for: it ends too early.
    EXPECT_NE(MessageOf<EValueStreamError>([&] { ReadBrowseReply(BrowseBody(reply, {-1, -1}), {1, 2}); }),
              "nothing raised");
}

}  // namespace
}  // namespace findlark
