/*
 * Tests the UTF helpers: counting UTF-16 units of UTF-8 text, truncating to a unit budget without
 * splitting a character, round trips, validation, and U+FFFD for invalid input. It also covers
 * copying into a fixed char16_t buffer that always ends in a terminator.
 */
#include "platform/utf.h"

#include <gtest/gtest.h>
#include "tests/support/param_name.h"

namespace findlark {
namespace {

struct TruncateCase {
    const char* text;
    std::size_t units;
    const char* expected;
};

// Parameterized over TruncateCase; CaseIndex names each instance by its position.
class TruncateUtf16Test : public ::testing::TestWithParam<TruncateCase> {};

TEST_P(TruncateUtf16Test, KeepsWholeCharacters) {
    const auto& c = GetParam();
    EXPECT_EQ(TruncateUtf16(c.text, c.units), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TruncateUtf16Test,
    ::testing::Values(TruncateCase{"", 5, ""}, TruncateCase{"abc", 0, ""}, TruncateCase{"abc", 2, "ab"},
                      TruncateCase{"abc", 3, "abc"},
                      // two bytes, one unit
                      TruncateCase{"\xC3\xA9t\xC3\xA9", 2, "\xC3\xA9t"},
                      // a pair (U+1F600) needs two units: never cut in half
                      TruncateCase{"a\xF0\x9F\x98\x80z", 2, "a"}, TruncateCase{"a\xF0\x9F\x98\x80z", 3, "a\xF0\x9F\x98\x80"}),
                         findlark::testsupport::CaseIndex{});

TEST(Utf, CountsCodeUnits) {
    EXPECT_EQ(Utf16Length(""), 0u);
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("\xE4\xB8\xAD\xE6\x96\x87"), 2u);    // two CJK characters
    // A four-byte character becomes a surrogate pair, which is two units.
    EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);            // one surrogate pair
}

TEST(Utf, RoundTripsAndReplacesInvalidInput) {
    const std::string text = "\\\\PC1 caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80";
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text)), text);
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_FALSE(IsValidUtf8("\xC3"));            // truncated sequence
    EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));        // overlong slash
    EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));    // encoded surrogate
    // The invalid byte \xFF becomes one U+FFFD, and decoding resumes at "z".
    EXPECT_EQ(Utf8ToUtf16("a\xFFz"), (std::u16string{u'a', u'\xFFFD', u'z'}));
    // A high surrogate with nothing after it becomes U+FFFD, whose UTF-8 form is EF BF BD.
    EXPECT_EQ(Utf16ToUtf8(std::u16string{u'x', static_cast<char16_t>(0xD800)}), "x\xEF\xBF\xBD");
}

TEST(Utf, FixedBufferIsTerminatedAndZeroFilled) {
    char16_t buffer[4];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // Four units leave room for three characters and the terminator, so "abcdef" becomes "abc".
    CopyToFixed("abcdef", buffer);
    EXPECT_EQ(buffer[3], u'\0');
    EXPECT_EQ(FixedToUtf8(buffer), "abc");

    // "ab" uses 2 of the 3 usable units and the pair needs 2 more, so it is dropped. Zero-filling
    // also clears the 'c' left at index 2.
    CopyToFixed("ab\xF0\x9F\x98\x80", buffer);  // the pair does not fit behind "ab"
    EXPECT_EQ(FixedToUtf8(buffer), "ab");
    EXPECT_EQ(buffer[2], u'\0');
}

}  // namespace
}  // namespace findlark
