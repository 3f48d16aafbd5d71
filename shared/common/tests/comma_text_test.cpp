#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/common/comma_text.h"
#include "tests/support/param_name.h"

namespace findlark {
namespace {

using Items = std::vector<std::string>;

struct SplitCase {
    std::string Text;
    Items Expected;
};

class CommaTextSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(CommaTextSplit, Splits) { EXPECT_EQ(SplitCommaText(GetParam().Text), GetParam().Expected); }

INSTANTIATE_TEST_SUITE_P(
    Texts, CommaTextSplit,
    testing::Values(
        SplitCase{"", {}}, SplitCase{" \t\r\n", {}}, SplitCase{"a", {"a"}},
        SplitCase{"*.mp3,*.avi", {"*.mp3", "*.avi"}},
        // Blanks and control characters end an item; runs of them are skipped.
        SplitCase{"a b", {"a", "b"}}, SplitCase{"  a ,\t b  ", {"a", "b"}},
        SplitCase{"a\x01"
                  "b",
                  {"a", "b"}},
        SplitCase{std::string("a\0b", 3), {"a", "b"}},
        // Two commas in a row hold an empty item; so do blanks between two commas.
        SplitCase{"a,,b", {"a", "", "b"}}, SplitCase{"a, ,b", {"a", "", "b"}},
        SplitCase{",a", {"", "a"}},
        // Only a comma that is the very last character adds an empty item.
        SplitCase{"a,", {"a", ""}}, SplitCase{",", {"", ""}}, SplitCase{"a,,", {"a", "", ""}},
        SplitCase{"a, ", {"a"}},
        // Quotes group blanks and commas; a doubled quote stands for one.
        SplitCase{R"("b c",d)", {"b c", "d"}}, SplitCase{R"("x,y")", {"x,y"}},
        SplitCase{R"("a""b")", {"a\"b"}}, SplitCase{R"("""")", {"\""}},
        SplitCase{R"("")", {""}}, SplitCase{R"(a, "")", {"a", ""}},
        SplitCase{R"("10.0.0.1 - 10.0.0.9",\\srv)", {"10.0.0.1 - 10.0.0.9", "\\\\srv"}},
        // A closing quote ends the item; a quote inside an unquoted item is kept.
        SplitCase{R"("ab"cd)", {"ab", "cd"}}, SplitCase{R"(ab"cd")", {"ab\"cd\""}},
        // An unterminated quote runs to the end, losing nothing.
        SplitCase{R"(x,"abc)", {"x", "abc"}}, SplitCase{R"("a b""c)", {"a b\"c"}},
        // Bytes of non-ASCII characters are never separators.
        SplitCase{"\xC3\xA4,\xC3\xB6 \xC3\xBC", {"\xC3\xA4", "\xC3\xB6", "\xC3\xBC"}}),
                         findlark::testsupport::CaseIndex{});

struct JoinCase {
    Items Items_;
    std::string Expected;
};

class CommaTextJoin : public testing::TestWithParam<JoinCase> {};

TEST_P(CommaTextJoin, JoinsAndSplitsBack) {
    const JoinCase& c = GetParam();
    EXPECT_EQ(JoinCommaText(c.Items_), c.Expected);
    EXPECT_EQ(SplitCommaText(c.Expected), c.Items_);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, CommaTextJoin,
    testing::Values(JoinCase{{}, ""}, JoinCase{{""}, R"("")"}, JoinCase{{"a", "b"}, "a,b"},
                    JoinCase{{"a", ""}, "a,"}, JoinCase{{"", "a"}, ",a"},
                    JoinCase{{"", ""}, ","}, JoinCase{{"a", "", "b"}, "a,,b"},
                    JoinCase{{" "}, R"(" ")"}, JoinCase{{"b c", "x,y"}, R"("b c","x,y")"},
                    JoinCase{{"a\"b"}, R"("a""b")"}, JoinCase{{"tab\there"}, "\"tab\there\""},
                    JoinCase{{"10.0.0.1 - 10.0.0.9", "\\\\srv"},
                             R"("10.0.0.1 - 10.0.0.9",\\srv)"},
                    JoinCase{{"\xC3\xA4\xC3\xB6", "\xC3\xA4 \xC3\xB6"},
                             "\xC3\xA4\xC3\xB6,\"\xC3\xA4 \xC3\xB6\""}),
                         findlark::testsupport::CaseIndex{});

}  // namespace
}  // namespace findlark
