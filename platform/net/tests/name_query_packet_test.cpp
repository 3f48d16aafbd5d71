/*
 * Checks the NetBIOS name query builder byte for byte, and checks the reply parser NameQueryAnswer
 * against replies built from a TReplyParts description. TReplyParts defaults to a valid positive
 * answer for kName in transaction 0x1234, so each case changes one part and keeps the rest valid.
 * Reply() writes the 12-byte header, any questions, the answer name, the answer's fixed fields,
 * and then six bytes for each address.
 */
#include "platform/net/name_query_packet.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

namespace findlark::detail {
namespace {

using TBytes = std::vector<std::uint8_t>;

// PC1 with suffix 0x00, in the 34-byte encoded form: a 0x20 length byte, 32 letters and a closing
// zero.
const TEncodedNetBiosName kName = EncodeNetBiosName(ComputerNetBiosName("PC1", 0x00));
const TEncodedNetBiosName kOtherName = EncodeNetBiosName(ComputerNetBiosName("PC2", 0x00));

void Append(TBytes& bytes, std::initializer_list<int> values) {
    for (int value : values) bytes.push_back(static_cast<std::uint8_t>(value));
}

void AppendName(TBytes& bytes, const TEncodedNetBiosName& name) { bytes.insert(bytes.end(), name.begin(), name.end()); }

void AppendAddress(TBytes& bytes, const char* text) {
    const std::uint32_t address = ::inet_addr(text);
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&address);
    bytes.insert(bytes.end(), raw, raw + 4);
}

struct TReplyParts {
    int Id = 0x1234;
    int Flags = 0x8500;  // response, authoritative
    int Questions = 0;
    int Answers = 1;
    bool PointerName = false;
    const TEncodedNetBiosName* Name = &kName;
    int Type = 0x20;
    std::vector<const char*> Addresses{"10.200.0.11"};
    std::size_t CutTo = 0;  // nonzero: the reply truncated to this size
};

TBytes Reply(const TReplyParts& parts) {
    TBytes bytes;
    // Each 16-bit count is written as a zero high byte and a low byte, so counts must stay below
    // 256.
    Append(bytes, {parts.Id >> 8, parts.Id & 0xFF, parts.Flags >> 8, parts.Flags & 0xFF, 0, parts.Questions, 0,
                   parts.Answers, 0, 0, 0, 0});
    // Each question repeats kName with type 0x20 (NB) and class 1 (IN).
    for (int i = 0; i < parts.Questions; ++i) {
        AppendName(bytes, kName);
        Append(bytes, {0, 0x20, 0, 1});
    }
    // 0xC0 0x0C is a compression pointer to offset 12, where the first question's name begins.
    // This only makes sense when Questions is at least 1.
    if (parts.PointerName)
        Append(bytes, {0xC0, 12});
    else
        AppendName(bytes, *parts.Name);
    // Each address takes six bytes: two flag bytes and four address bytes. The length is written
    // as one low byte.
    const int dataLength = static_cast<int>(parts.Addresses.size() * 6);
    // Type, class 1, a TTL of 0x00000E10 (3600 seconds), and the data length.
    Append(bytes, {0, parts.Type, 0, 1, 0, 0, 0x0E, 0x10, 0, dataLength});
    for (const char* address : parts.Addresses) {
        Append(bytes, {0x00, 0x00});  // B-node, unique name
        AppendAddress(bytes, address);
    }
    if (parts.CutTo != 0) bytes.resize(parts.CutTo);
    return bytes;
}

TEST(NameQueryPacket, QueryAsksForTheNbRecordByBroadcast) {
    const TNameQuery query = BuildNameQuery(0xA1B2, kName);
    // Flags 0x0110 are a query opcode with the recursion-desired and broadcast bits set. There is
    // one question and no other records.
    TBytes expected{0xA1, 0xB2, 0x01, 0x10, 0, 1, 0, 0, 0, 0, 0, 0};
    AppendName(expected, kName);
    Append(expected, {0x00, 0x20, 0x00, 0x01});
    EXPECT_EQ(TBytes(query.begin(), query.end()), expected);
}

TEST(NameQueryPacket, OnlyAPositiveAnswerToTheQueryGivesAnAddress) {
    const struct {
        const char* What;
        TReplyParts Parts;
        const char* Address;  // nullptr: no answer
    } cases[] = {
        {"positive answer", {}, "10.200.0.11"},
        {"answer naming the question by pointer", {.Questions = 1, .PointerName = true}, "10.200.0.11"},
        {"first usable of several addresses", {.Addresses = {"0.0.0.0", "10.200.0.12", "10.200.0.13"}}, "10.200.0.12"},
        {"another transaction", {.Id = 0x1235}, nullptr},
        {"a query, not a response", {.Flags = 0x0110}, nullptr},
        {"negative response", {.Flags = 0x8503}, nullptr},
        {"another opcode", {.Flags = 0xA800}, nullptr},
        {"no answer record", {.Answers = 0}, nullptr},
        {"answer for another name", {.Name = &kOtherName}, nullptr},
        {"not an NB record", {.Type = 0x21}, nullptr},
        {"no address", {.Addresses = {}}, nullptr},
        {"header only", {.CutTo = 12}, nullptr},
        {"cut inside the name", {.CutTo = 30}, nullptr},
        {"cut inside the address", {.CutTo = 12 + 34 + 10 + 4}, nullptr},
        {"shorter than a header", {.CutTo = 11}, nullptr},
    };
    for (const auto& c : cases) {
        const TBytes reply = Reply(c.Parts);
        // 0x1234 matches the default TReplyParts::Id, so only the "another transaction" case
        // carries a mismatched id.
        const auto answer = NameQueryAnswer(reply, 0x1234, kName);
        if (c.Address == nullptr) {
            EXPECT_FALSE(answer) << c.What;
        } else {
            ASSERT_TRUE(answer) << c.What;
            EXPECT_EQ(*answer, ::inet_addr(c.Address)) << c.What;
        }
    }
}

}  // namespace
}  // namespace findlark::detail
