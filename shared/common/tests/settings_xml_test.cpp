/*
 * Tests the XML form of TSettings and TRuntimeInfo: the exact text written, with every element and
 * attribute in order, round trips through pugixml for text that needs escaping or is not ASCII,
 * the defaults for missing or non-integer values, and the strict reading of Booleans, whose
 * failure stops a read partway. Documents print with format_raw, so the expected text carries no
 * indentation or line breaks. The read helpers start from sample records, so a field that was kept
 * can be told from one that was reset.
 */
#include <gtest/gtest.h>

#include <pugixml.hpp>

#include <optional>
#include <sstream>
#include <string>

#include "platform/errors.h"
#include "shared/common/datetime.h"
#include "shared/common/settings_xml.h"
#include "tests/support/sample_settings.h"

namespace findlark {
namespace {

// Printing the document node rather than its element gives the whole tree with no XML declaration.
std::string ToText(const pugi::xml_node& node) {
    std::ostringstream out;
    node.print(out, "", pugi::format_raw);
    return out.str();
}

// Parses a document and returns its root element; the document lives in the test.
pugi::xml_node Parse(pugi::xml_document& document, const std::string& text) {
    // A failed parse marks the test failed but goes on, returning an empty element; the returned
    // node stays valid only while the caller's document lives.
    const pugi::xml_parse_result result = document.load_string(text.c_str());
    EXPECT_TRUE(result) << result.description();
    return document.document_element();
}

using testsupport::SampleSettings;

// An empty password still appears as password="", and an empty folder list turns folders into a
// self-closing element that keeps both of its attributes.
TEST(SettingsXml, WritesEveryElementAndAttributeInOrder) {
    TSettings s = SampleSettings();
    s.LogonPassword.clear();  // an empty password is still written
    s.FoldersToBeIndexedList.clear();
    pugi::xml_document document;
    SettingsToXml(s, document.append_child("settings"));
    EXPECT_EQ(ToText(document),
              R"(<settings><logon domain="WORKGROUP" username="crawler" password=""/>)"
              R"(<indexing threads="10"/><filetypes mode="1">*.mp3,*.avi</filetypes>)"
              R"(<computers mode="3">"10.0.0.1 - 10.0.0.9"</computers>)"
              R"(<folders shared-mode="2" mode="2"/><schedule>)"
              R"(<crawl-complete multiplier="1">5</crawl-complete>)"
              R"(<crawl-incremental multiplier="3">6</crawl-incremental>)"
              R"(<crawl-persistence multiplier="1">7</crawl-persistence></schedule>)"
              R"(<ping method="1" interval="15" timeout="500" retries="3"/></settings>)");
}

TEST(SettingsXml, RoundTripsTextThatNeedsEscapingAndNonAsciiText) {
    indexer::TSettings s;
    // Assigns only the shared base part, then sets RealTime.DbName to the same value on both
    // sides, so the equality check also shows that XmlToSettings leaves the run-time part alone.
    static_cast<TSettings&>(s) = SampleSettings();
    s.LogonDomain = "D\xC3\x96M\xC3\x84NE";
    s.LogonPassword = "p&<>\"' \t\xE2\x82\xAC\xF0\x9F\x98\x80";
    s.FileTypesToBeIndexedList = "\"a&b\",<x>,\"\xC3\xA4 \xC3\xB6\"";
    s.FoldersToBeIndexedList = "]]>,\"q\"\"q\"";
    // Written as -2147483647 - 1 because the literal 2147483648 does not fit in an int before it
    // is negated; the smallest 32-bit value must survive the text round trip.
    s.NumOfThreads = -2147483647 - 1;
    s.RealTime.DbName = "stays";
    pugi::xml_document document;
    SettingsToXml(s, document.append_child("settings"));
    const std::string text = ToText(document);

    pugi::xml_document parsed;
    indexer::TSettings read;
    read.RealTime.DbName = "stays";
    XmlToSettings(Parse(parsed, text), read);
    EXPECT_EQ(read, s) << text;
}

// Reads one document into a record that starts as SampleSettings().
TSettings ReadSettings(const std::string& xml) {
    pugi::xml_document document;
    TSettings s = SampleSettings();
    XmlToSettings(Parse(document, xml), s);
    return s;
}

// An empty settings element empties only the six strings; every number keeps its sample value.
TEST(SettingsXml, ElementWithoutChildrenEmptiesOnlyTheStrings) {
    TSettings expected = SampleSettings();
    expected.LogonDomain.clear();
    expected.LogonUserName.clear();
    expected.LogonPassword.clear();
    expected.FileTypesToBeIndexedList.clear();
    expected.ComputersToBeIndexedList.clear();
    expected.FoldersToBeIndexedList.clear();
    EXPECT_EQ(ReadSettings("<settings/>"), expected);
    // The schedule children count only under schedule.
    EXPECT_EQ(ReadSettings("<settings><crawl-complete multiplier='3'>1</crawl-complete></settings>"),
              expected);
}

// Each case names its field through a pointer to member, so one table checks many fields.
// '2147483648' overflows 32 bits, and ' 8' and '0x10' are not plain decimal, so all three read as
// the default 0, while '-8' is accepted.
TEST(SettingsXml, MissingAttributesAndNonIntegersReadAsTheDefaults) {
    struct Case {
        const char* Xml;
        std::int32_t TSettings::*Field;
        std::int32_t Expected;
    } const cases[] = {
        {"<schedule><crawl-persistence>5</crawl-persistence></schedule>",
         &TSettings::PersistenceMultiplier, 2},
        {"<schedule><crawl-persistence>5</crawl-persistence></schedule>",
         &TSettings::PersistenceInterval, 5},
        {"<schedule><crawl-persistence multiplier='0'/></schedule>",
         &TSettings::PersistenceInterval, 2},
        {"<schedule><crawl-complete>abc</crawl-complete></schedule>",
         &TSettings::CompleteCrawlInterval, 24},
        {"<schedule><crawl-complete>abc</crawl-complete></schedule>",
         &TSettings::CompleteCrawlMultiplier, 0},
        {"<schedule><crawl-incremental multiplier='1'/></schedule>",
         &TSettings::IncrementalCrawlInterval, 3},
        {"<schedule><crawl-incremental multiplier='1'>-4</crawl-incremental></schedule>",
         &TSettings::IncrementalCrawlInterval, -4},
        {"<indexing threads='x'/>", &TSettings::NumOfThreads, 0},
        {"<indexing threads='2147483648'/>", &TSettings::NumOfThreads, 0},
        {"<indexing threads=' 8'/>", &TSettings::NumOfThreads, 0},
        {"<indexing threads='0x10'/>", &TSettings::NumOfThreads, 0},
        {"<indexing threads='-8'/>", &TSettings::NumOfThreads, -8},
        {"<indexing/>", &TSettings::NumOfThreads, 0},
        {"<folders mode='1'/>", &TSettings::SharedFoldersToBeIndexed, 0},
        {"<ping timeout='250'/>", &TSettings::PingRetries, 0},
        {"<ping timeout='250'/>", &TSettings::PingTimeOut, 250},
        // A field whose element is absent keeps its value.
        {"<ping/>", &TSettings::NumOfThreads, 10},
    };
    // Each snippet is wrapped in a settings element, and the chosen field is read through .* on
    // the result.
    for (const Case& c : cases)
        EXPECT_EQ(ReadSettings(std::string("<settings>") + c.Xml + "</settings>").*c.Field,
                  c.Expected)
            << c.Xml;
}

// Element text is joined across a comment and a CDATA section, so the list reads as one piece; an
// invalid byte in an attribute is replaced rather than rejected.
TEST(SettingsXml, ReadsTextSplitByCommentsAndCdata) {
    const TSettings s = ReadSettings(
        "<settings><filetypes mode='1'>*.a<!-- note -->,<![CDATA[<b>]]></filetypes>"
        "<logon username='\xFF\x41'/></settings>");
    EXPECT_EQ(s.FileTypesToBeIndexedList, "*.a,<b>");
    EXPECT_EQ(s.LogonUserName, "\xEF\xBF\xBD"
                               "A");  // broken UTF-8 becomes U+FFFD
}

// SchedIncrementalCrawl 0 writes as the 1899-12-30 text. DbSize 3 << 30 is 3221225472, which is
// above the 32-bit signed maximum and so is written as 3221225472 - 2^32 = -1073741824.
TRuntimeInfo SampleInfo() {
    TRuntimeInfo info;
    info.CurrentUserName = "WORKGROUP\\cr\xC3\xA4wler <&>";
    info.LastCompleteCrawl = EncodeDateTime({2015, 6, 1, 12, 34, 56, 0});
    info.SchedCompleteCrawl = EncodeDateTime({2015, 6, 2, 12, 34, 56, 0});
    info.SchedIncrementalCrawl = 0;
    info.LastIncrementalCrawl = EncodeDateTime({1999, 12, 31, 23, 59, 59, 0});
    info.CompleteCrawlInProgress = true;
    info.IncrementalCrawlInProgress = false;
    info.DbName = "/var/lib/\xE2\x82\xAC/primary.db";
    info.DbSize = 3u << 30;  // 3 GiB travels as a negative number
    return info;
}

TEST(RuntimeInfoXml, WritesEveryElementAndAttributeInOrder) {
    pugi::xml_document document;
    RuntimeInfoToXml(SampleInfo(), document.append_child("runtimeinfo"));
    EXPECT_EQ(ToText(document),
              "<runtimeinfo><username>WORKGROUP\\cr\xC3\xA4wler &lt;&amp;&gt;</username>"
              R"(<crawl-complete lastdone="2015-06-01T12:34:56Z" scheduled="2015-06-02T12:34:56Z">)"
              R"(true</crawl-complete><crawl-incremental lastdone="1999-12-31T23:59:59Z" )"
              R"(scheduled="1899-12-30T00:00:00Z">false</crawl-incremental>)"
              "<database size=\"-1073741824\">/var/lib/\xE2\x82\xAC/primary.db</database>"
              "</runtimeinfo>");
}

// The sizes straddle the 32-bit sign boundary (0x7FFFFFFF, 0x80000000, 0xFFFFFFFF), and each must
// read back as the same unsigned value.
TEST(RuntimeInfoXml, RoundTrips) {
    for (const std::uint32_t size : {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu}) {
        TRuntimeInfo info = SampleInfo();
        info.DbSize = size;
        pugi::xml_document document;
        RuntimeInfoToXml(info, document.append_child("runtimeinfo"));
        pugi::xml_document parsed;
        TRuntimeInfo read;
        XmlToRuntimeInfo(Parse(parsed, ToText(document)), read);
        EXPECT_EQ(read, info) << size;
    }
}

TRuntimeInfo ReadInfo(const std::string& children) {
    pugi::xml_document document;
    TRuntimeInfo info = SampleInfo();
    XmlToRuntimeInfo(Parse(document, "<runtimeinfo>" + children + "</runtimeinfo>"), info);
    return info;
}

// '-1' reads back as 0xFFFFFFFF; '4294967295' is outside the signed 32-bit range, so it gives the
// default 0, as a missing attribute does. DbName is empty because strings are emptied before
// reading and this database element has no text.
TEST(RuntimeInfoXml, ReadsSizesAndDates) {
    EXPECT_EQ(ReadInfo("<database size='-1'/>").DbSize, 0xFFFFFFFFu);
    EXPECT_EQ(ReadInfo("<database size='4294967295'/>").DbSize, 0u);
    EXPECT_EQ(ReadInfo("<database/>").DbSize, 0u);
    EXPECT_EQ(ReadInfo("<database size='12'/>").DbName, "");

    // A date-only text reads as midnight and 'soon' reads as 0. A present element without lastdone
    // also sets 0 rather than keeping the sample's 1999 date, and the text '1' reads as true.
    const TRuntimeInfo info = ReadInfo(
        "<crawl-complete lastdone='2015-06-01' scheduled='soon'>false</crawl-complete>"
        "<crawl-incremental scheduled='2015-06-01T12:34:56Z'>1</crawl-incremental>");
    EXPECT_EQ(DecodeDateTime(info.LastCompleteCrawl), (TDateTimeFields{2015, 6, 1, 0, 0, 0, 0}));
    EXPECT_EQ(info.SchedCompleteCrawl, 0);
    EXPECT_EQ(info.LastIncrementalCrawl, 0);
    EXPECT_EQ(DecodeDateTime(info.SchedIncrementalCrawl),
              (TDateTimeFields{2015, 6, 1, 12, 34, 56, 0}));
    EXPECT_FALSE(info.CompleteCrawlInProgress);
    EXPECT_TRUE(info.IncrementalCrawlInProgress);
    EXPECT_EQ(info.DbSize, SampleInfo().DbSize);  // absent element: kept
    EXPECT_EQ(info.DbName, "");                   // strings are emptied first
}

// Accepts true or false in any letter case, and numbers, where any non-zero value is true ("2.5",
// "-3") and "0.0" or "00" is false; surrounding blanks, empty text, "t" and "-" all raise an
// error.
TEST(RuntimeInfoXml, BooleansAreReadStrictly) {
    struct Case {
        const char* Text;
        std::optional<bool> Expected;  // nullopt: a conversion error
    } const cases[] = {
        {"true", true},  {"TRUE", true},  {"tRuE", true},  {"false", false}, {"FALSE", false},
        {"0", false},    {"1", true},     {"-3", true},    {"0.0", false},   {"2.5", true},
        {"00", false},   {"yes", std::nullopt},            {"", std::nullopt},
        {" true", std::nullopt},          {"true ", std::nullopt},
        {"t", std::nullopt},              {"-", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::string xml =
            std::string("<crawl-incremental>") + c.Text + "</crawl-incremental>";
        if (c.Expected) {
            EXPECT_EQ(ReadInfo(xml).IncrementalCrawlInProgress, *c.Expected) << c.Text;
            continue;
        }
        // try/catch is used instead of EXPECT_THROW so that the exact error message can be
        // compared.
        try {
            ReadInfo(xml);
            ADD_FAILURE() << "no error for '" << c.Text << "'";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), "'" + std::string(c.Text) + "' is not a valid boolean value");
        }
    }
}

// The read fails at crawl-complete's text "maybe". The username and that element's two dates were
// already stored, but its Boolean was not, and the elements after it are never read, so they keep
// the sample values; DbName is empty only because strings are emptied first.
TEST(RuntimeInfoXml, ABadBooleanStopsTheReadKeepingWhatWasRead) {
    pugi::xml_document document;
    const pugi::xml_node element = Parse(
        document,
        "<runtimeinfo><username>admin</username>"
        "<crawl-complete lastdone='2020-01-02T03:04:05Z' scheduled='2020-01-03T03:04:05Z'>maybe"
        "</crawl-complete><crawl-incremental lastdone='2021-01-01'>true</crawl-incremental>"
        "<database size='5'>db</database></runtimeinfo>");
    const TRuntimeInfo before = SampleInfo();
    TRuntimeInfo info = before;
    EXPECT_THROW(XmlToRuntimeInfo(element, info), EConvertError);
    EXPECT_EQ(info.CurrentUserName, "admin");
    EXPECT_EQ(DecodeDateTime(info.LastCompleteCrawl), (TDateTimeFields{2020, 1, 2, 3, 4, 5, 0}));
    EXPECT_EQ(DecodeDateTime(info.SchedCompleteCrawl), (TDateTimeFields{2020, 1, 3, 3, 4, 5, 0}));
    EXPECT_EQ(info.CompleteCrawlInProgress, before.CompleteCrawlInProgress);
    EXPECT_EQ(info.LastIncrementalCrawl, before.LastIncrementalCrawl);
    EXPECT_EQ(info.DbSize, before.DbSize);
    EXPECT_EQ(info.DbName, "");
}

}  // namespace
}  // namespace findlark
