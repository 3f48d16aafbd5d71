/*
 * Checks that UpperCase and LowerCase map case one character at a time. ASCII and Cyrillic letters
 * change, while ß has no single-character upper form and stays. An empty string stays empty, and
 * the last case must pass through both ways unchanged.
 */
#include "platform/text_case.h"

#include <gtest/gtest.h>

namespace findlark {
namespace {

TEST(TextCase, MapsEveryCharacterLikeTheDatabaseEngine) {
    const struct {
        const char* text;
        const char* upper;
        const char* lower;
    } cases[] = {
        {"", "", ""},
        {"report.Docx", "REPORT.DOCX", "report.docx"},
        {"m\xC3\xBC\xC3\x9F", "M\xC3\x9C\xC3\x9F", "m\xC3\xBC\xC3\x9F"},          // müß: ß stays
        {"\xD0\xB4\xD0\xBE\xD0\xBA", "\xD0\x94\xD0\x9E\xD0\x9A", "\xD0\xB4\xD0\xBE\xD0\xBA"},  // док
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UpperCase(c.text), c.upper) << c.text;
        // Lowers the upper result, not the input, so each case also checks the way back.
        EXPECT_EQ(LowerCase(c.upper), c.lower) << c.text;
    }
}

}  // namespace
}  // namespace findlark
