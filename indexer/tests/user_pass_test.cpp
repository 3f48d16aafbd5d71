/*
 * Checks EncodeUserPass and DecodeUserPass in both directions against fixed base64 texts,
 * including the CR LF break after 76 characters and the rejection of text that is not base64 of
 * UTF-8.
 */
#include "indexer/config/user_pass.h"

#include <gtest/gtest.h>

#include "platform/errors.h"

namespace findlark::indexer {
namespace {

struct Case {
    std::string password;
    std::string stored;
};

class UserPassTest : public ::testing::TestWithParam<Case> {};

TEST_P(UserPassTest, EncodesAndDecodes) {
    EXPECT_EQ(EncodeUserPass(GetParam().password), GetParam().stored);
    EXPECT_EQ(DecodeUserPass(GetParam().stored), GetParam().password);
}

// Covers each padding length and a two-byte UTF-8 character. It also covers 60 bytes, whose 80
// characters break after the 76th.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserPassTest,
    ::testing::Values(Case{"", ""}, Case{"a", "YQ=="}, Case{"ab", "YWI="}, Case{"abc", "YWJj"},
                      Case{"p\xC3\xA4ss", "cMOkc3M="},
                      // 60 characters: the break falls inside the text
                      Case{std::string(60, 'z'), "enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6enp6\r\nenp6"}),
    [](const auto& param) { return "case" + std::to_string(param.index); });

// 57 bytes encode to exactly 76 characters, one full line, and the break is still appended, giving
// 78.
TEST(UserPass, FullLastLineEndsWithLineBreak) {
    const std::string stored = EncodeUserPass(std::string(57, 'x'));
    ASSERT_EQ(stored.size(), 78u);
    EXPECT_EQ(stored.substr(76), "\r\n");
    EXPECT_EQ(DecodeUserPass(stored), std::string(57, 'x'));
}

TEST(UserPass, RejectsTextThatIsNotBase64OfUtf8) {
    for (const char* text : {"abc", "a===", "YQ==YQ==", "Y!==", "/w=="})
        EXPECT_THROW(DecodeUserPass(text), EConvertError) << text;
}

}  // namespace
}  // namespace findlark::indexer
