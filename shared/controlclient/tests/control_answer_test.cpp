/*
 * Checks how TControlAnswer reads the service's XML answer: every status element in order, success
 * judged from the first status, the optional settings and runtime information blocks, and the
 * event list. Malformed XML fails in the constructor. A missing status or an unreadable value
 * fails only when the matching accessor is called. GetConfigAnswer builds a getconfig answer with
 * pugixml and the shared settings serialisers, so the values read back can be compared with the
 * ones that went in.
 */
#include "shared/controlclient/control_answer.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "shared/common/settings_xml.h"
#include "tests/support/sample_settings.h"

namespace findlark {
namespace {

// Success needs the first status to be exactly "OK". Lowercase "ok", an empty status, and a
// failure followed by "OK" all count as failure. XML end-of-line handling turns each CR LF in the
// third status into LF.
TEST(ControlAnswer, TheFirstStatusIsTheResult) {
    struct TCase {
        std::string Xml;
        std::vector<std::string> Statuses;
        bool Succeeded;
    };
    const std::vector<TCase> cases{
        {"<?xml version=\"1.0\"?><answer><status>OK</status></answer>", {"OK"}, true},
        {"<answer><events/><status>Unknown command</status></answer>", {"Unknown command"}, false},
        {"<answer><status>Logon failed: bad password\r\n\r\nPlease verify the specified user name and "
         "password.</status><status>OK</status></answer>",
         {"Logon failed: bad password\n\nPlease verify the specified user name and password.", "OK"},
         false},
        {"<answer><status>ok</status></answer>", {"ok"}, false},
        {"<answer><status/></answer>", {""}, false},
    };
    for (const TCase& c : cases) {
        const TControlAnswer answer(c.Xml);
        EXPECT_EQ(answer.Statuses(), c.Statuses) << c.Xml;
        EXPECT_EQ(answer.Succeeded(), c.Succeeded) << c.Xml;
    }
}

TEST(ControlAnswer, BrokenAnswersSayWhatIsWrong) {
    // Text that is not XML, mismatched tags and an empty answer all throw from the constructor.
    EXPECT_THROW(TControlAnswer("#SHUTDOWN#"), EControlAnswerError);
    EXPECT_THROW(TControlAnswer("<answer><status>OK</answer>"), EControlAnswerError);
    EXPECT_THROW(TControlAnswer(""), EControlAnswerError);
    // A well-formed answer without a status still constructs; only Status() throws.
    const TControlAnswer noStatus("<answer><events/></answer>");
    EXPECT_TRUE(noStatus.Statuses().empty());
    try {
        noStatus.Status();
        ADD_FAILURE() << "nothing raised";
    } catch (const EControlAnswerError& error) {
        EXPECT_STREQ(error.what(), "Unable to locate the reply status");
    }
}

// Children go in the order settings, runtimeinfo, status, and document.save writes an XML
// declaration before the root.
std::string GetConfigAnswer(const TSettings& settings, const TRuntimeInfo& info) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("answer");
    SettingsToXml(settings, root.append_child("settings"));
    RuntimeInfoToXml(info, root.append_child("runtimeinfo"));
    root.append_child("status").text().set("OK");
    std::ostringstream out;
    document.save(out);
    return out.str();
}

TEST(ControlAnswer, GetConfigGivesSettingsAndRuntimeInformation) {
    TSettings settings = testsupport::SampleSettings();
    settings.FoldersToBeIndexedList = "tmp,\"my docs\"";
    TRuntimeInfo info;
    info.CurrentUserName = "SYSTEM";
    info.LastCompleteCrawl = EncodeDateTime({2015, 6, 1, 12, 34, 56, 0});
    info.CompleteCrawlInProgress = true;
    info.DbName = "/var/lib/brindlewood/findlark/primary.db";
    // 4294967295 is the largest 32-bit unsigned value, so this checks that the size survives the
    // text round trip whole.
    info.DbSize = 4294967295u;
    const TControlAnswer answer(GetConfigAnswer(settings, info));
    EXPECT_TRUE(answer.Succeeded());
    EXPECT_EQ(answer.Settings(), settings);
    EXPECT_EQ(answer.RuntimeInfo(), info);

    const TControlAnswer bare("<answer><status>OK</status></answer>");
    // Absent blocks give empty results rather than throwing.
    EXPECT_FALSE(bare.Settings());
    EXPECT_FALSE(bare.RuntimeInfo());
    const TControlAnswer badBoolean(
        "<answer><runtimeinfo><crawl-complete>maybe</crawl-complete></runtimeinfo><status>OK</status></answer>");
    // The constructor accepts this answer; the boolean is converted, and rejected, only when
    // RuntimeInfo() is called.
    EXPECT_THROW(badBoolean.RuntimeInfo(), EConvertError);
}

TEST(ControlAnswer, EventsInDocumentOrder) {
    const TControlAnswer answer(
        "<answer><events>"
        "<item ts=\"2015-06-01T12:34:56Z\" type=\"2\">Crawling forcibly started</item>"
        "<item ts=\"2015-06-01T12:00:00Z\" type=\"0\">Unexpected exception: &lt;x&gt; \xC3\xA9</item>"
        "<item>no attributes</item>"
        "<item ts=\"garbage\" type=\"x\"/>"
        "</events><status>OK</status></answer>");
    // Events keep document order, not timestamp order. Entities are decoded and UTF-8 bytes are
    // kept as they are. Missing or unparsable ts and type attributes both give 0, and an empty
    // item gives empty text.
    const std::vector<TControlEvent> expected{
        {EncodeDateTime({2015, 6, 1, 12, 34, 56, 0}), 2, "Crawling forcibly started"},
        {EncodeDateTime({2015, 6, 1, 12, 0, 0, 0}), 0, "Unexpected exception: <x> \xC3\xA9"},
        {0, 0, "no attributes"},
        {0, 0, ""},
    };
    EXPECT_EQ(answer.Events(), expected);
    EXPECT_TRUE(TControlAnswer("<answer><events/><status>OK</status></answer>").Events().empty());
    EXPECT_TRUE(TControlAnswer("<answer><status>OK</status></answer>").Events().empty());
}

}  // namespace
}  // namespace findlark
