/*
 * Pins down the hive text format: the writer's exact output and a round trip through the parser,
 * the forms a hand-edited file may use, and the file name and line reported for each kind of
 * malformed input. It also shows how deleting a key treats keys that only share a prefix.
 */
#include "platform/hive_text.h"

#include "platform/hive_store.h"
#include "tests/support/temp_dir.h"

#include <cctype>
#include <gtest/gtest.h>

namespace findlark {
namespace {

THiveValue Value(std::string name, std::uint32_t type, TBytes data) { return {std::move(name), type, std::move(data)}; }

// The bytes of text, with no terminating zero.
TBytes Text(std::string_view text) { return {text.begin(), text.end()}; }

// The writer's exact form: sorted keys (component-wise, letter case ignored), one
// line per value in its order, escapes, the three short forms and hex(N).
TEST(HiveText, WritesTheFixedFormAndReadsItBack) {
    THive hive;
    auto& schedule = hive.CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Schedule");
    schedule.SetValue(Value("ClientLib", kRegSz, Text("libfbclient.so.2")));
    // Dwords are stored little-endian: bytes 0a 00 00 00 are written as dword:0000000a.
    schedule.SetValue(Value("NumOfThreads", kRegDword, {0x0a, 0, 0, 0}));
    schedule.SetValue(Value("LastCompleteCrawl", kRegBinary, TBytes(8, 0)));
    auto& findlark = hive.CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark");
    findlark.SetValue(Value("Esc\"aped\\", kRegSz, Text("a\\b\"c\r\nd\te\x01\x7f \xC3\xA9")));
    // The unnamed default value is written as @.
    findlark.SetValue(Value("", kRegSz, Text("default")));
    findlark.SetValue(Value("Negative", kRegDword, {0xff, 0xff, 0xff, 0xff}));
    // A type with no short form is written as hex(N) with its number, here hex(7).
    findlark.SetValue(Value("Multi", 7, {0x61, 0, 0, 0}));
    // Text that is not UTF-8, and a dword of other than four bytes, cannot use their short forms,
    // so they fall back to hex with their type number.
    findlark.SetValue(Value("NotUtf8", kRegSz, {0xff, 0xfe}));
    findlark.SetValue(Value("ShortDword", kRegDword, {1, 2}));
    findlark.SetValue(Value("Empty", kRegBinary, {}));
    // Sorting compares path components and ignores case. brindlewood is a prefix of brindlewood-x,
    // so that key comes last, while a whole-string comparison would put '-' before '\\' and list
    // it first. account sorts before Schedule because a comes before s once case is ignored.
    hive.CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\brindlewood-x");
    hive.CreateKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\account");

    const std::string expected =
        "REGEDIT4\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark]\n"
        "\"Esc\\\"aped\\\\\"=\"a\\\\b\\\"c\\r\\nd\\te\\x01\\x7f \xC3\xA9\"\n"
        "@=\"default\"\n"
        "\"Negative\"=dword:ffffffff\n"
        "\"Multi\"=hex(7):61,00,00,00\n"
        "\"NotUtf8\"=hex(1):ff,fe\n"
        "\"ShortDword\"=hex(4):01,02\n"
        "\"Empty\"=hex:\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\account]\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark\\Schedule]\n"
        "\"ClientLib\"=\"libfbclient.so.2\"\n"
        "\"NumOfThreads\"=dword:0000000a\n"
        "\"LastCompleteCrawl\"=hex:00,00,00,00,00,00,00,00\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\brindlewood-x]\n"
        "\n";
    const std::string text = FormatHiveText(hive);
    EXPECT_EQ(text, expected);

    const THive back = ParseHiveText(text, "system.reg");
    EXPECT_EQ(FormatHiveText(back), expected);
    // Lookup ignores case, but the key keeps the spelling it was created with.
    const THiveKey* key = back.FindKey("hkey_local_machine\\software\\BRINDLEWOOD\\findlark");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->Path, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Brindlewood\\Findlark");
    ASSERT_EQ(key->Values.size(), findlark.Values.size());
    // Type and data are compared value by value, so a fallback form that reads back differently
    // would show up even when the text matched.
    for (std::size_t i = 0; i < key->Values.size(); ++i) {
        EXPECT_EQ(key->Values[i].Name, findlark.Values[i].Name);
        EXPECT_EQ(key->Values[i].Type, findlark.Values[i].Type) << key->Values[i].Name;
        EXPECT_EQ(key->Values[i].Data, findlark.Values[i].Data) << key->Values[i].Name;
    }
}

TEST(HiveText, AcceptsHandEditedForms) {
    // Accepts a byte order mark, CRLF line ends, a comment line, a hex list continued with a
    // backslash and spaced-out bytes, a dword shorter than eight digits with trailing blanks, and
    // "" for the default value.
    const std::string text =
        "\xEF\xBB\xBFREGEDIT4\r\n"
        "\r\n"
        "; a comment\r\n"
        "[HKEY_CURRENT_USER\\Software\\X]\r\n"
        "\"Bin\"=hex:01,02,\\\r\n"
        "  03, 04\r\n"
        "\"Short\"=dword:A  \r\n"
        "\"\"=\"default\"\r\n";
    const THive hive = ParseHiveText(text, "user.reg");
    const THiveKey* key = hive.FindKey("HKEY_CURRENT_USER\\Software\\X");
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->FindValue("bin")->Data, (TBytes{1, 2, 3, 4}));
    // dword:A reads as 10, stored as four little-endian bytes; value names match regardless of
    // case.
    EXPECT_EQ(key->FindValue("SHORT")->Data, (TBytes{0x0a, 0, 0, 0}));
    EXPECT_EQ(key->FindValue("")->Data, Text("default"));
}

struct TMalformedCase {
    const char* what;
    const char* text;
    std::size_t line;
};

class HiveTextMalformed : public ::testing::TestWithParam<TMalformedCase> {};

// Reading fails with the file and the line; a write attempt fails the same way and
// leaves the file as it was.
TEST_P(HiveTextMalformed, NamesFileAndLineAndIsNotOverwritten) {
    const auto& c = GetParam();
    testsupport::TTempDir temp;
    const std::string path = temp / "system.reg";
    testsupport::WriteFile(path, c.text);
    try {
        LoadHiveFile(path);
        FAIL() << "accepted: " << c.text;
    } catch (const EHiveFormatError& error) {
        EXPECT_EQ(error.Line(), c.line) << error.what();
        EXPECT_EQ(error.FileName(), path);
        const std::string message = error.what();
        EXPECT_NE(message.find(path + ", line " + std::to_string(c.line) + ":"), std::string::npos) << message;
    }
    // Updating must fail with the same error and leave the bad file in place.
    EXPECT_THROW(UpdateHiveFile(path, [](THive& hive) { hive.CreateKey("HKEY_LOCAL_MACHINE\\New"); }),
                 EHiveFormatError);
    EXPECT_EQ(testsupport::ReadFile(path), c.text);
}

#define HIVE "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K]\n"
INSTANTIATE_TEST_SUITE_P(
    Cases, HiveTextMalformed,
    ::testing::Values(TMalformedCase{"empty file", "", 1},
                      TMalformedCase{"bad header", "REGEDIT5\n\n", 1},
                      TMalformedCase{"windows header", "Windows Registry Editor Version 5.00\n", 1},
                      TMalformedCase{"bad line", HIVE "garbage\n", 4},
                      TMalformedCase{"bad dword", HIVE "\"a\"=dword:12x\n", 4},
                      TMalformedCase{"long dword", HIVE "\"a\"=dword:123456789\n", 4},
                      TMalformedCase{"bad hex", HIVE "\"a\"=hex:01,0g\n", 4},
                      TMalformedCase{"dangling comma", HIVE "\"a\"=hex:01,\n", 4},
                      TMalformedCase{"bad hex type", HIVE "\"a\"=hex(z):01\n", 4},
                      TMalformedCase{"continued past end", HIVE "\"a\"=hex:01,\\\n", 5},
                      TMalformedCase{"unterminated string", HIVE "\"a\"=\"abc\n", 4},
                      TMalformedCase{"unterminated name", HIVE "\"a=1\n", 4},
                      TMalformedCase{"unknown escape", HIVE "\"a\"=\"\\q\"\n", 4},
                      TMalformedCase{"short \\x", HIVE "\"a\"=\"\\x4\"\n", 4},
                      TMalformedCase{"text after value", HIVE "\"a\"=\"b\" c\n", 4},
                      TMalformedCase{"unknown type", HIVE "\"a\"=qword:1\n", 4},
                      TMalformedCase{"deletion entry", HIVE "\"a\"=-\n", 4},
                      TMalformedCase{"duplicate value", HIVE "\"a\"=\"1\"\n\"A\"=\"2\"\n", 5},
                      TMalformedCase{"value before any key", "REGEDIT4\n\n\"a\"=\"b\"\n", 3},
                      TMalformedCase{"unclosed key", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\K\n", 3},
                      TMalformedCase{"empty key part", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\\\K]\n", 3},
                      TMalformedCase{"key without root", "REGEDIT4\n\n[-HKEY_LOCAL_MACHINE\\K]\n", 3},
                      TMalformedCase{"invalid UTF-8", HIVE "\"a\"=\"\xff\"\n", 4},
                      TMalformedCase{"escaped invalid UTF-8", HIVE "\"a\"=\"\\xff\"\n", 4}),
    [](const auto& testInfo) {
        // Test names may hold only letters, digits and underscores, so every other character
        // becomes an underscore.
        std::string name;
        for (char c : std::string(testInfo.param.what))
            name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });
#undef HIVE

TEST(Hive, DeleteKeyTakesSubkeysOnly) {
    THive hive;
    for (const char* path : {"HKEY_X\\A", "HKEY_X\\A\\B", "HKEY_X\\A\\B\\C", "HKEY_X\\AB", "HKEY_X\\A-1"})
        hive.CreateKey(path);
    // Only direct subkeys are listed, sorted: "A-1" sits between "A" and "AB" because '-' sorts
    // before 'B'.
    EXPECT_EQ(hive.SubKeyNames("HKEY_X"), (std::vector<std::string>{"A", "A-1", "AB"}));
    // Deleting ignores case and takes A with all its descendants, but not AB or A-1, whose names
    // only start with A.
    EXPECT_TRUE(hive.DeleteKey("hkey_x\\a"));
    EXPECT_FALSE(hive.KeyExists("HKEY_X\\A"));
    EXPECT_FALSE(hive.KeyExists("HKEY_X\\A\\B\\C"));
    EXPECT_TRUE(hive.KeyExists("HKEY_X\\AB"));
    EXPECT_TRUE(hive.KeyExists("HKEY_X\\A-1"));
    // Deleting a key that no longer exists reports false.
    EXPECT_FALSE(hive.DeleteKey("HKEY_X\\A"));
}

}  // namespace
}  // namespace findlark
