/*
 * Checks the reply-body helpers: which bodies count as error replies, how error replies are
 * encoded and cut, and the byte order of the length prefix. Utf16Le builds the expected UTF-16LE
 * independently of MakeErrorReply, so the two can be compared byte for byte.
 */
#include "shared/valuestream/reply_body.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include "tests/support/param_name.h"

namespace findlark {
namespace {

TBytes Utf16Le(std::u16string_view text) {
    TBytes bytes;
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return bytes;
}

// zlib at level 9 turns the bytes of an empty search reply into a real compressed result, which
// must not pass for an error.
TBytes Compressed(const TBytes& data) {
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    TBytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), static_cast<uLong>(data.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

// Cuts a body to size; it builds the mark with its last zero byte missing.
TBytes Prefix(TBytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

struct TKindCase {
    const char* Name;
    TBytes Body;
    bool IsError;
};

// Lets gtest print a case by its name in failure output instead of dumping its bytes.
void PrintTo(const TKindCase& c, std::ostream* os) { *os << c.Name; }

class ReplyKindTest : public ::testing::TestWithParam<TKindCase> {};

TEST_P(ReplyKindTest, TellsErrorFromResult) { EXPECT_EQ(IsErrorReply(GetParam().Body), GetParam().IsError); }

// The 11-byte case is the 12-byte mark missing its last zero, and "ERR" is exactly 6 bytes; both
// fall just short of what IsErrorReply requires.
INSTANTIATE_TEST_SUITE_P(
    Bodies, ReplyKindTest,
    ::testing::Values(TKindCase{"full error", Utf16Le(u"ERROR: disk full"), true},
                      TKindCase{"exactly the 12 bytes of ERROR:", Utf16Le(u"ERROR:"), true},
                      TKindCase{"11 bytes", Prefix(Utf16Le(u"ERROR:"), 11), false},
                      TKindCase{"6 bytes", Utf16Le(u"ERR"), false},
                      TKindCase{"empty", {}, false},
                      TKindCase{"lower case", Utf16Le(u"error: x"), false},
                      TKindCase{"8-bit text", TBytes{'E', 'R', 'R', 'O', 'R', ':', ' ', 'x', 'y', 'z', '1', '2'}, false},
                      TKindCase{"zlib result", Compressed({0x02, 0x01, 0x02, 0x07, 0x01, 0x00}), false},
                      TKindCase{"made error", MakeErrorReply("Service overloaded"), true}),
                         findlark::testsupport::CaseIndex{});

TEST(ErrorReply, IsUtf16WithPrefixAndWithoutTerminator) {
    const TBytes body = MakeErrorReply("Service overloaded");
    EXPECT_EQ(body, Utf16Le(u"ERROR: Service overloaded"));
    EXPECT_EQ(ErrorReplyText(body), "ERROR: Service overloaded");
    EXPECT_EQ(ErrorReplyText(MakeErrorReply("Datei \xC3\xBC \xF0\x9F\x98\x80")), "ERROR: Datei \xC3\xBC \xF0\x9F\x98\x80");
}

TEST(ErrorReply, IgnoresAnOddLastByte) {
    TBytes body = Utf16Le(u"ERROR: a");
    body.push_back('b');
    EXPECT_EQ(ErrorReplyText(body), "ERROR: a");
}

TEST(ErrorReply, IsLimitedTo32767UnitsWithoutSplittingAPair) {
    // 7 prefix units plus 40000 is 40007 units, which is cut to exactly 32767 units, or 65534
    // bytes.
    EXPECT_EQ(MakeErrorReply(std::string(40000, 'x')).size(), 2 * kMaxErrorReplyUnits);
    // "ERROR: " (7 units) + 32759 units leaves one unit: too few for the pair that follows.
    const TBytes body = MakeErrorReply(std::string(32759, 'x') + "\xF0\x9F\x98\x80");
    // 7 + 32759 = 32766 units, and the pair would bring the total to 32768, so it is dropped
    // whole. The low byte of the last remaining unit is still 'x'.
    EXPECT_EQ(body.size(), 2 * (kMaxErrorReplyUnits - 1));
    EXPECT_EQ(body[body.size() - 2], 'x');
}

TEST(LengthPrefix, IsUnsigned32BitLittleEndian) {
    const struct {
        std::uint32_t Length;
        std::array<std::uint8_t, 4> Bytes;
    } cases[] = {{0, {0, 0, 0, 0}},
                 {65534, {0xFE, 0xFF, 0, 0}},
                 {0x12345678, {0x78, 0x56, 0x34, 0x12}},
                 {0xFFFFFFFF, {0xFF, 0xFF, 0xFF, 0xFF}}};
    for (const auto& c : cases) {
        // Each case is checked in both directions; 65534 becomes FE FF 00 00, low byte first.
        EXPECT_EQ(EncodeLengthPrefix(c.Length), c.Bytes) << c.Length;
        EXPECT_EQ(DecodeLengthPrefix(c.Bytes), c.Length) << c.Length;
    }
}

}  // namespace
}  // namespace findlark
