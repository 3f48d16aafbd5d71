/*
 * Checks the text helpers: TSV escaping, control-character masking, ISO and locale dates, and
 * tables aligned by character count.
 */
#include "indexer/tools/text_output.h"

#include <gtest/gtest.h>

#include <sstream>

namespace findlark::tools {
namespace {

TEST(TextOutput, TsvFieldsStayOneFieldOfOneLine) {
    // Each backslash is doubled, so a UNC path's leading pair becomes four.
    EXPECT_EQ(EscapeTsvField("\\\\PC1\\share\\tools\\"), "\\\\\\\\PC1\\\\share\\\\tools\\\\");
    EXPECT_EQ(EscapeTsvField("a\tb\nc\rd"), "a\\tb\\nc\\rd");
    EXPECT_EQ(EscapeTsvField("Caf\xC3\xA9"), "Caf\xC3\xA9");
    std::ostringstream line;
    // An empty field keeps its place as two tabs in a row.
    WriteTsvLine(line, {"a\tb", "", "c"});
    EXPECT_EQ(line.str(), "a\\tb\t\tc\n");
}

TEST(TextOutput, ControlCharactersCannotReachTheTerminal) {
    EXPECT_EQ(PrintableText("evil\x1B]0;title\x07name"), "evil?]0;title?name");
    // "\r\n" becomes two blanks, not one.
    EXPECT_EQ(PrintableText("two\r\nlines\there"), "two  lines here");
    // DEL becomes "?", while bytes from 0x80 up pass unchanged.
    EXPECT_EQ(PrintableText("del\x7F \xE6\x96\x87"), "del? \xE6\x96\x87");
}

TEST(TextOutput, DatesInIsoAndLocaleForm) {
    // The 500 ms are dropped from the ISO text.
    const TDateTime date = EncodeDateTime({2024, 5, 6, 14, 3, 9, 500});
    EXPECT_EQ(IsoDateTimeText(date), "2024-05-06T14:03:09");
    EXPECT_EQ(IsoDateTimeText(0), "");
    // The tests run in the C locale: %m/%d/%y and %H:%M.
    EXPECT_EQ(LocaleDateTimeText(date), "05/06/24 14:03");
    EXPECT_EQ(LocaleDateTimeText(0, "never"), "never");
    // 1e12 decodes to no date, so the result is "".
    EXPECT_EQ(LocaleDateTimeText(1e12), "");
}

TEST(TextOutput, TablesAlignByCharacters) {
    TTextTable table({{"Size", true}, {"Name", false}, {"Where", false}});
    table.AddRow({"1.30 MB", "Caf\xC3\xA9", "\\\\PC1"});
    table.AddRow({"5 bytes", "a\tb", ""});
    table.AddRow({"---", "x", "\\\\PC2"});
    std::ostringstream out;
    table.Write(out, "  ");
    // The Name column is 4 wide, because its five-byte UTF-8 cell counts as four characters. The
    // empty last cell leaves no trailing blanks.
    EXPECT_EQ(out.str(),
              "     Size  Name  Where\n"
              "  1.30 MB  Caf\xC3\xA9  \\\\PC1\n"
              "  5 bytes  a b\n"
              "      ---  x     \\\\PC2\n");
}

}  // namespace
}  // namespace findlark::tools
