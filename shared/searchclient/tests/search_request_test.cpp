/*
 * Checks the request builders by parsing their output with pugixml the way a server reads it.
 * Parse confirms the declaration, the request root and the command, and hands back params. The
 * tests then compare the attribute names in order, the values of numbers and dates, which optional
 * bounds go out, and how text with markup characters, Unicode or broken UTF-8 arrives.
 */
#include "shared/searchclient/search_request.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <string>
#include <vector>

#include "shared/common/datetime.h"

namespace findlark {
namespace {

// Params points into Document, so both live together in a struct the caller owns.
struct TParsed {
    pugi::xml_document Document;
    pugi::xml_node Params;
};

// Parses a request the way the server does and checks the frame around params.
void Parse(const std::string& request, const char* command, TParsed& parsed) {
    // Checked on the raw text, since the parsed document does not expose the exact declaration
    // form.
    ASSERT_TRUE(request.starts_with("<?xml version=\"1.0\" encoding=\"UTF-8\"?>")) << request;
    ASSERT_TRUE(parsed.Document.load_buffer(request.data(), request.size(), pugi::parse_default, pugi::encoding_utf8));
    const pugi::xml_node root = parsed.Document.document_element();
    ASSERT_STREQ(root.name(), "request");
    EXPECT_STREQ(root.child("command").child_value(), command);
    parsed.Params = root.child("params");
    ASSERT_TRUE(parsed.Params);
}

std::vector<std::string> AttributeNames(const pugi::xml_node& element) {
    std::vector<std::string> names;
    // Attributes are listed in document order, so the comparisons check the order as well as the
    // set.
    for (const pugi::xml_attribute& attribute : element.attributes()) names.emplace_back(attribute.name());
    return names;
}

TEST(SearchRequest, DefaultsSendTheFiveAttributesAndEmptyChildren) {
    TParsed parsed;
    Parse(BuildSearchRequest(TSearchParams{}), "srvsearch", parsed);
    // With all four optionals empty, no bound attribute appears.
    EXPECT_EQ(AttributeNames(parsed.Params), (std::vector<std::string>{"limit", "skip", "mode", "sort", "active"}));
    EXPECT_STREQ(parsed.Params.attribute("limit").value(), "25");
    EXPECT_STREQ(parsed.Params.attribute("skip").value(), "0");
    EXPECT_STREQ(parsed.Params.attribute("active").value(), "0");
    EXPECT_TRUE(parsed.Params.child("query"));
    EXPECT_TRUE(parsed.Params.child("extensions"));
    // The element is present but holds no text.
    EXPECT_STREQ(parsed.Params.child("query").child_value(), "");
}

TEST(SearchRequest, BoundsGoOutOnlyWhenChosen) {
    struct TCase {
        TSearchParams Params;
        std::vector<std::string> Expected;
    };
    TSearchParams all;
    all.Limit = 100;
    all.Skip = 200;
    all.Mode = 2;
    all.Sort = 1;
    all.Active = 1;
    all.SizeFrom = 5000000000LL;
    // SizeTo and MDateTo are set to 0 on purpose: an engaged optional is sent whatever its value.
    all.SizeTo = 0;
    all.MDateFrom = EncodeDateTime({2024, 5, 6, 0, 0, 0, 0});
    all.MDateTo = 0;
    TSearchParams sizeOnly;
    sizeOnly.SizeTo = 4096;
    const std::vector<TCase> cases{
        {all, {"limit", "skip", "mode", "sort", "active", "sizefrom", "sizeto", "mdatefrom", "mdateto"}},
        {sizeOnly, {"limit", "skip", "mode", "sort", "active", "sizeto"}},
    };
    for (const TCase& c : cases) {
        TParsed parsed;
        Parse(BuildSearchRequest(c.Params), "srvsearch", parsed);
        EXPECT_EQ(AttributeNames(parsed.Params), c.Expected);
    }
    TParsed parsed;
    Parse(BuildSearchRequest(all), "srvsearch", parsed);
    EXPECT_STREQ(parsed.Params.attribute("limit").value(), "100");
    EXPECT_STREQ(parsed.Params.attribute("skip").value(), "200");
    EXPECT_STREQ(parsed.Params.attribute("mode").value(), "2");
    EXPECT_STREQ(parsed.Params.attribute("sort").value(), "1");
    EXPECT_STREQ(parsed.Params.attribute("active").value(), "1");
    EXPECT_STREQ(parsed.Params.attribute("sizefrom").value(), "5000000000");
    EXPECT_STREQ(parsed.Params.attribute("sizeto").value(), "0");
    EXPECT_STREQ(parsed.Params.attribute("mdatefrom").value(), "2024-05-06T00:00:00Z");
    // A TDateTime of 0 comes out as this day at midnight.
    EXPECT_STREQ(parsed.Params.attribute("mdateto").value(), "1899-12-30T00:00:00Z");
}

TEST(SearchRequest, QueryAndExtensionsSurviveMarkupAndUnicode) {
    struct TCase {
        std::string Sent;
        std::string Received;
    };
    const std::vector<TCase> cases{
        {"a<b & c>d \"q\" 'x'", "a<b & c>d \"q\" 'x'"},
        {"]]> <![CDATA[ &amp;", "]]> <![CDATA[ &amp;"},
        {"Caf\xC3\xA9 \xE6\x96\x87\xE4\xBB\xB6 \xF0\x9F\x98\x80*.pdf", "Caf\xC3\xA9 \xE6\x96\x87\xE4\xBB\xB6 \xF0\x9F\x98\x80*.pdf"},
        {"bad \xC3 byte", "bad \xEF\xBF\xBD byte"},  // broken UTF-8 goes out as U+FFFD
    };
    for (const TCase& c : cases) {
        TSearchParams params;
        params.Query = c.Sent;
        params.Extensions = "'PDF','D''OC'";
        TParsed parsed;
        Parse(BuildSearchRequest(params), "srvsearch", parsed);
        EXPECT_EQ(std::string(parsed.Params.child("query").child_value()), c.Received);
        EXPECT_EQ(std::string(parsed.Params.child("extensions").child_value()), "'PDF','D''OC'");
    }
}

TEST(SearchRequest, BrowseCarriesBothIds) {
    struct TCase {
        TBrowseParams Params;
        const char* HostId;
        const char* FolderId;
    };
    // Default params give -1 for both ids, and both attributes appear in every case.
    for (const TCase& c : {TCase{{}, "-1", "-1"}, TCase{{7, -1}, "7", "-1"}, TCase{{7, 123456}, "7", "123456"}}) {
        TParsed parsed;
        Parse(BuildBrowseRequest(c.Params), "srvbrowse", parsed);
        EXPECT_EQ(AttributeNames(parsed.Params), (std::vector<std::string>{"hostid", "folderid"}));
        EXPECT_STREQ(parsed.Params.attribute("hostid").value(), c.HostId);
        EXPECT_STREQ(parsed.Params.attribute("folderid").value(), c.FolderId);
    }
}

}  // namespace
}  // namespace findlark
