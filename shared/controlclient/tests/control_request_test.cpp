/*
 * Parses each request built by the control client back with pugixml to check its shape: an XML
 * declaration naming UTF-8, a request root, a command child holding the command's wire name, and
 * any payload beside it. Root gathers these common checks so each test only looks at the children.
 */
#include "shared/controlclient/control_request.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>

#include "shared/common/settings_xml.h"
#include "tests/support/sample_settings.h"

namespace findlark {
namespace {

// Uses EXPECT rather than ASSERT, so a bad request is reported and the test goes on with a
// possibly empty node.
pugi::xml_node Root(pugi::xml_document& document, const std::string& request) {
    EXPECT_TRUE(request.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << request;
    EXPECT_TRUE(document.load_buffer(request.data(), request.size()));
    const pugi::xml_node root = document.document_element();
    EXPECT_STREQ(root.name(), "request");
    return root;
}

TEST(ControlRequest, EveryCommandByItsExactName) {
    for (const TControlCommand command :
         {TControlCommand::ccGetConfig, TControlCommand::ccSetConfig, TControlCommand::ccStartCrawl,
          TControlCommand::ccStopCrawl, TControlCommand::ccCleanupDb, TControlCommand::ccGetEvents,
          TControlCommand::ccClrEvents}) {
        pugi::xml_document document;
        const pugi::xml_node root = Root(document, BuildControlRequest(command));
        const std::string name = root.child("command").child_value();
        EXPECT_EQ(name, ControlCommandName(command));
        EXPECT_EQ(ControlCommandFromName(name), command);
        // A plain request holds exactly one child element.
        EXPECT_EQ(std::distance(root.begin(), root.end()), 1);  // the command alone
    }
    EXPECT_EQ(ControlCommandName(TControlCommand::ccCleanupDb), std::string("cleanupdb"));
    // Name lookup is exact: the mixed-case spelling gives no command.
    EXPECT_FALSE(ControlCommandFromName("GetConfig"));
}

TEST(ControlRequest, SetConfigCarriesTheSettings) {
    TSettings settings = testsupport::SampleSettings();
    settings.LogonPassword = "p<&>\"'w";  // markup the document must escape
    // A quoted entry containing a space checks that list quoting survives the round trip.
    settings.FileTypesToBeIndexedList = "*.pdf,\"*.a b\"";
    pugi::xml_document document;
    const pugi::xml_node root = Root(document, BuildSetConfigRequest(settings));
    EXPECT_STREQ(root.child("command").child_value(), "setconfig");
    TSettings back;
    XmlToSettings(root.child("settings"), back);
    EXPECT_EQ(back, settings);
}

TEST(ControlRequest, GetEventsSkipsOnlyWhenAsked) {
    pugi::xml_document plain;
    // Without an argument no skip element is written at all.
    EXPECT_FALSE(Root(plain, BuildGetEventsRequest()).child("skip"));
    pugi::xml_document paged;
    const pugi::xml_node root = Root(paged, BuildGetEventsRequest(200));
    EXPECT_STREQ(root.child("command").child_value(), "getevents");
    EXPECT_STREQ(root.child("skip").child_value(), "200");
}

}  // namespace
}  // namespace findlark
