/*
 * Tests the unit-file writer and reader in both directions. Quoting cases are round trips:
 * FormatExecStart must produce the exact text, and ParseExecStart must recover the argument vector
 * from it. Further tests feed hand-written ExecStart values and unit texts in forms systemd
 * accepts. Malformed texts must raise messages that name the file and line. Configurations the
 * reader could not recover must be refused by FormatUnitFile.
 */
#include "platform/service/unit_file.h"

#include "platform/errors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace findlark {
namespace {

using ::testing::HasSubstr;

struct TQuotingCase {
    std::vector<std::string> command;
    std::string text;
};

TEST(UnitFile, ExecStartQuotesWhatSystemdWouldReadOtherwise) {
    // Plain words stay bare and an empty argument becomes "". Inside quotes "$" and "%" are
    // doubled, backslashes and quotes are escaped, and control bytes become C escapes such as
    // \x01. ";" is quoted while "-x=1,2" is not, and UTF-8 text passes unquoted.
    const TQuotingCase cases[] = {
        {{"/usr/bin/findlark-indexer"}, "/usr/bin/findlark-indexer"},
        {{"/opt/my app/prog", "a b"}, R"("/opt/my app/prog" "a b")"},
        {{"/p", ""}, R"(/p "")"},
        {{"/p", "say \"hi\" 'there'"}, R"(/p "say \"hi\" 'there'")"},
        {{"/p", "$HOME", "100%", "${X}"}, R"(/p "$$HOME" "100%%" "$${X}")"},
        {{"/p", "a\\b", "end\\"}, R"(/p "a\\b" "end\\")"},
        {{"/p", "line\nbreak\ttab\x01"}, R"(/p "line\nbreak\ttab\x01")"},
        {{"/p", ";", "-x=1,2"}, R"(/p ";" -x=1,2)"},
        {{"/p", "Grüße", "日本"}, "/p Grüße 日本"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatExecStart(c.command), c.text);
        EXPECT_EQ(ParseExecStart(c.text), c.command) << c.text;
    }
}

TEST(UnitFile, ExecStartReadsHandWrittenQuotingAsSystemdDoes) {
    // Quotes may open mid-word and join with their neighbours. Escapes decode to bytes or UTF-8,
    // where \102 is octal for "B". Runs of blanks separate words, a lone "%n" or "$VAR" stays
    // literal, and a single quote inside double quotes is an ordinary character.
    const TQuotingCase cases[] = {
        {{"/bin/prog", "single quoted", "ab cd"}, R"(/bin/prog 'single quoted' a"b c"d)"},
        {{"/bin/prog", "A", "ü", "B", "a b", "\x07"}, R"(/bin/prog \x41 \u00fc \102 a\sb \a)"},
        {{"/bin/prog", "x", "y"}, "  /bin/prog \t x   y  "},
        {{"/bin/prog", "%n", "$VAR"}, "/bin/prog %n $VAR"},
        {{"/bin/prog", "it's"}, R"(/bin/prog "it's")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseExecStart(c.text), c.command) << c.text;
}

TEST(UnitFile, ExecStartRejectsWhatItCannotRead) {
    // In order: an unclosed double quote, an unclosed single quote, an unknown escape, a final
    // backslash, an escape with too few digits, two escapes that decode to NUL, and a UTF-16
    // surrogate code point.
    for (const char* text : {R"(/p "open)", R"(/p 'open)", R"(/p \q)", R"(/p end\)", R"(/p \x0)", R"(/p \x00)",
                             R"(/p \u0000)", R"(/p \ud800)"})
        EXPECT_THROW(ParseExecStart(text), EConvertError) << text;
}

TServiceConfig SampleConfig() {
    TServiceConfig config;
    config.DisplayName = "Findlark";
    config.Description = "A search engine that indexes 100% of your files";
    config.Command = {"/usr/bin/findlark-indexer", "--flag", "with space"};
    config.NotifiesReady = true;
    return config;
}

TEST(UnitFile, WrittenUnitReadsBack) {
    const TServiceConfig config = SampleConfig();
    const std::string text = FormatUnitFile(config);
    // The writer doubles the "%" so systemd does not take it for a specifier, and the reader
    // halves it again for the equality check below.
    EXPECT_THAT(text, HasSubstr("\nDescription=A search engine that indexes 100%% of your files\n"));
    EXPECT_THAT(text, HasSubstr("\nType=notify\n"));
    EXPECT_THAT(text, HasSubstr("\nExecStart=/usr/bin/findlark-indexer --flag \"with space\"\n"));
    EXPECT_THAT(text, HasSubstr("[Install]\nWantedBy=multi-user.target\n"));
    EXPECT_EQ(ParseUnitFile(text, "x.service"), config);

    // With NotifiesReady false the writer emits Type=simple, and with an empty description an
    // empty Description=; both must read back unchanged.
    TServiceConfig simple = config;
    simple.NotifiesReady = false;
    simple.Description.clear();
    EXPECT_EQ(ParseUnitFile(FormatUnitFile(simple), "x.service"), simple);
}

TEST(UnitFile, ReadsHandEditedUnits) {
    // Covers CRLF endings, "#" and ";" comments, blanks around "=", a continued line, keys the
    // reader ignores, and an ExecStart list reset by an empty assignment.
    const std::string text =
        "# edited by hand\r\n"
        "[Unit]\r\n"
        "Description = Findlark \\\r\n"
        "  indexer\r\n"
        "After=network.target\r\n"
        "; another comment\r\n"
        "[Service]\r\n"
        "Type=simple\r\n"
        "ExecStart=/bin/false\r\n"
        "ExecStart=\r\n"
        "ExecStart=/usr/bin/findlark-indexer\r\n"
        "Restart=on-failure\r\n";
    const TServiceConfig config = ParseUnitFile(text, "x.service");
    // The joined line drops the backslash and adds one space. The space before the backslash, the
    // added space and the two leading blanks of the next line give four spaces.
    EXPECT_EQ(config.Description, "Findlark    indexer");
    // The empty ExecStart= discards /bin/false, so the third assignment is not taken as a second
    // command.
    EXPECT_EQ(config.Command, std::vector<std::string>{"/usr/bin/findlark-indexer"});
    EXPECT_FALSE(config.NotifiesReady);
    EXPECT_EQ(config.DisplayName, "");
}

TEST(UnitFile, MalformedUnitsNameFileAndLine) {
    struct TCase {
        const char* text;
        const char* message;
    };
    const TCase cases[] = {
        {"[Unit]\nDescription=x\n", "/u/x.service: no ExecStart in the [Service] section"},
        {"[Service]\nExecStart=bin/prog\n", "/u/x.service, line 2: ExecStart must begin with the program's full path"},
        {"[Service]\nExecStart=/a\nExecStart=/b\n", "/u/x.service, line 3: more than one ExecStart"},
        {"[Service]\nType=forking\nExecStart=/a\n", "/u/x.service, line 2: Type=forking is not supported"},
        {"[Service]\nExecStart=/a \"b\n", "/u/x.service, line 2: unterminated quote in the command line"},
        {"\n[Service\nExecStart=/a\n", "/u/x.service, line 2: malformed section header"},
        {"[Service]\njunk\n", "/u/x.service, line 2: expected Key=Value"},
        {"ExecStart=/a\n", "/u/x.service, line 1: a setting outside of any section"},
    };
    for (const auto& c : cases) {
        try {
            ParseUnitFile(c.text, "/u/x.service");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const EConvertError& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
    }
}

TEST(UnitFile, RejectsConfigurationsItCannotWriteFaithfully) {
    const auto with = [](auto change) {
        TServiceConfig config = SampleConfig();
        change(config);
        return config;
    };
    const TServiceConfig cases[] = {
        with([](TServiceConfig& c) { c.Command.clear(); }),
        with([](TServiceConfig& c) { c.Command = {"findlark-indexer"}; }),
        with([](TServiceConfig& c) { c.Command.push_back(std::string("a\0b", 3)); }),
        with([](TServiceConfig& c) { c.Command.push_back("\xff"); }),
        with([](TServiceConfig& c) { c.Description = "two\nlines"; }),
        with([](TServiceConfig& c) { c.DisplayName = "ends with \\"; }),
        with([](TServiceConfig& c) { c.DisplayName = "bad \xc3"; }),
    };
    for (const auto& config : cases)
        EXPECT_THROW(FormatUnitFile(config), Exception);
}

}  // namespace
}  // namespace findlark
