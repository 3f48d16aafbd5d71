/*
 * Checks the node status request builder against a packet written out byte by byte, and checks
 * IsNodeStatusAnswer against a table of replies. Reply builds a zero-filled reply of a chosen size
 * that starts with one accepted twelve-byte header. With changes one byte of a copy, so each case
 * differs from the accepted reply in a single respect.
 */
#include "indexer/ping/node_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace findlark::indexer::detail {
namespace {

using TBytes = std::vector<std::uint8_t>;

TEST(NodeStatus, RequestIsTheFiftyByteWildcardQuery) {
    const TNodeStatusRequest request = BuildNodeStatusRequest(0xBEEF);
    // Id 0xBEEF goes out low byte first (0xEF, 0xBE). With the 32 name characters and the five
    // trailing bytes, the request is 13 + 32 + 5 = 50 bytes.
    TBytes expected{0xEF, 0xBE, 0x00, 0x10, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0x20};
    for (char c : std::string("CKAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")) expected.push_back(static_cast<std::uint8_t>(c));
    expected.insert(expected.end(), {0x00, 0x00, 0x21, 0x00, 0x01});
    EXPECT_EQ(TBytes(request.begin(), request.end()), expected);
}

// A reply to transaction 0xBEEF: id as sent, flags of a positive response, one answer.
TBytes Reply(std::size_t size = 57) {
    TBytes bytes(size, 0);
    const TBytes header{0xEF, 0xBE, 0x84, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    // Sizes under twelve get only a prefix of the header, which is how the eleven-byte and empty
    // cases are made.
    std::copy_n(header.begin(), std::min(size, header.size()), bytes.begin());
    return bytes;
}

// The bytes are taken by value, so nested calls such as With(With(Reply(), 0, x), 1, y) change two
// bytes of one fresh copy.
TBytes With(TBytes bytes, std::size_t offset, std::uint8_t value) {
    bytes[offset] = value;
    return bytes;
}

TEST(NodeStatus, AReplyAnswersOnlyWithTheIdNoErrorBitsAndOneAnswer) {
    const struct {
        const char* What;
        TBytes Bytes;
        bool Answers;
    } cases[] = {
        {"a positive response", Reply(), true},
        {"a bare twelve-byte header", Reply(12), true},
        {"eleven bytes", Reply(11), false},
        {"nothing", TBytes{}, false},
        {"the id's bytes swapped", With(With(Reply(), 0, 0xBE), 1, 0xEF), false},
        {"another id", With(Reply(), 0, 0xEE), false},
        {"an error code in the fourth byte's upper bits", With(Reply(), 3, 0x10), false},
        {"all upper bits of the fourth byte", With(Reply(), 3, 0xF0), false},
        {"lower bits of the fourth byte only", With(Reply(), 3, 0x0F), true},
        {"answer count 0", With(Reply(), 7, 0), false},
        {"answer count 2", With(Reply(), 7, 2), false},
        {"answer count 257", With(Reply(), 6, 1), false},
    };
    // The answer count is bytes 6–7 read high byte first: setting byte 6 to 1 over a count of 1
    // gives 257.
    for (const auto& c : cases) EXPECT_EQ(IsNodeStatusAnswer(c.Bytes, 0xBEEF), c.Answers) << c.What;
}

}  // namespace
}  // namespace findlark::indexer::detail
