/*
 * Tests how a search request read from XML becomes SQL. ReadSearchParams parses the attributes and
 * the query and extensions children into a TSearchRequest, upper-casing the text.
 * BuildSearchStatement turns the request into SQL lines plus named parameters, binding the name
 * masks and extension values instead of pasting them. ParseExtensionList reads the quoted,
 * comma-separated extension items.
 */
#include "indexer/pipes/search/search_statement.h"

#include <gtest/gtest.h>
#include <pugixml.hpp>

#include "shared/searchclient/extension_list.h"
#include "platform/errors.h"

namespace findlark::indexer {
namespace {

// The XML must load, and its root element is what ReadSearchParams reads.
TSearchRequest Read(const std::string& params) {
    pugi::xml_document document;
    EXPECT_TRUE(document.load_string(params.c_str()));
    return ReadSearchParams(document.document_element());
}

// A newline is appended after each line, so a whole statement can be compared as one string.
std::string Text(const TSearchStatement& statement) {
    std::string text;
    for (const std::string& line : statement.Lines) text += line + "\n";
    return text;
}

// With no attributes, the request takes 25 file rows from offset 0, matches every name through the
// bound mask %% and sorts by folder.
TEST(SearchStatement, DefaultsGiveTheFirst25FilesByFolder) {
    const TSearchRequest params = Read("<params><query/><extensions/></params>");
    EXPECT_EQ(params.Limit, 25);
    const TSearchStatement statement = BuildSearchStatement(params);
    EXPECT_EQ(Text(statement),
              "SELECT FIRST 25 SKIP 0\n"
              "(SELECT * FROM GET_FULL_PATH(FILES.FOLDER_ID)),\n"
              "FILE_NAME, FILE_SIZE, FILE_DATE, FILE_ATTRS,\n"
              "HOST_NAME, ALIVE FROM FILES INNER JOIN FOLDERS\n"
              "ON FILES.FOLDER_ID = FOLDERS.ID INNER JOIN HOSTS\n"
              "ON HOSTS.ID = FOLDERS.HOST_ID\n"
              "WHERE (UPPER(FILE_NAME) LIKE :MASK)\n"
              "ORDER BY FOLDER_ID\n");
    EXPECT_EQ(statement.Params, (std::vector<std::pair<std::string, std::string>>{{"MASK", "%%"}}));
}

// Attributes that do not parse take their defaults, but a negative number such as skip -3 is kept
// as read.
TEST(SearchStatement, ParametersThatAreNotNumbersTakeTheirDefaults) {
    const TSearchRequest params =
        Read("<params limit='x' skip='-3' mode='1' sort='2z' active='1' sizefrom='1e3' mdatefrom='2015-13-01'>"
             "<query>caf\xC3\xA9</query><extensions>'pdf'</extensions></params>");
    EXPECT_EQ(params.Limit, 25);
    EXPECT_EQ(params.Skip, -3);
    EXPECT_EQ(params.Sort, 0);
    EXPECT_EQ(params.SizeFrom, 0);
    EXPECT_EQ(params.MDateFrom, 0);
    EXPECT_EQ(params.Query, "CAF\xC3\x89");
    EXPECT_EQ(params.Extensions, "'PDF'");
}

// Both children are required when reading. Mode 3 passes reading and is only refused when the
// statement is built.
TEST(SearchStatement, MissingChildrenAndBadModeAreErrors) {
    EXPECT_THROW(Read("<params><extensions/></params>"), Exception);
    EXPECT_THROW(Read("<params><query/></params>"), Exception);
    try {
        BuildSearchStatement(Read("<params mode='3'><query/><extensions/></params>"));
        FAIL();
    } catch (const Exception& error) {
        EXPECT_STREQ(error.what(), "Invalid mode range");
    }
}

// The user's * and ? become % and _. A mask with neither is wrapped in %, so it matches anywhere
// in the name, and % or _ typed by the user stay wildcards.
TEST(SearchStatement, NameMasks) {
    EXPECT_EQ(NameMask("REPORT"), "%REPORT%");
    EXPECT_EQ(NameMask("REP*.D?C"), "REP%.D_C");
    EXPECT_EQ(NameMask(""), "%%");
    EXPECT_EQ(NameMask("50%_OFF"), "%50%_OFF%");  // user wildcards stay wildcards
}

// Two sizes give BETWEEN and a single bound gives < or >. The time of a date bound is dropped, and
// the range covers whole days, from 00:00:00 to 23:59:59. With no extension list, a query like
// *.pdf adds FILE_EXTN = 'PDF'; a list of * adds no extension line.
TEST(SearchStatement, SizeDateAndExtensionLinesOfFileSearches) {
    const TSearchRequest params = Read(
        "<params sizefrom='100' sizeto='200' mdatefrom='2015-06-01T10:00:00Z' mdateto='2015-06-01'>"
        "<query>*.pdf</query><extensions/></params>");
    const std::string text = Text(BuildSearchStatement(params));
    EXPECT_NE(text.find("AND FILE_SIZE BETWEEN 100 AND 200\n"), std::string::npos) << text;
    EXPECT_NE(text.find("AND FILE_DATE BETWEEN '2015-06-01 00:00:00' AND '2015-06-01 23:59:59'\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("AND FILE_EXTN = 'PDF'\n"), std::string::npos) << text;

    const std::string oneSided = Text(BuildSearchStatement(
        Read("<params sizeto='200' mdatefrom='2015-06-01'><query>x</query><extensions>*</extensions></params>")));
    EXPECT_NE(oneSided.find("AND FILE_SIZE < 200\n"), std::string::npos) << oneSided;
    EXPECT_NE(oneSided.find("AND FILE_DATE > '2015-06-01 00:00:00'\n"), std::string::npos) << oneSided;
    EXPECT_EQ(oneSided.find("FILE_EXTN"), std::string::npos) << oneSided;

    // Folder searches ignore all three; sort 2 has no line there.
    const std::string folders = Text(BuildSearchStatement(
        Read("<params mode='1' sort='2' sizefrom='5'><query>*.pdf</query><extensions>'pdf'</extensions></params>")));
    EXPECT_EQ(folders.find("FILE_SIZE >"), std::string::npos) << folders;
    EXPECT_EQ(folders.find("FILE_EXTN"), std::string::npos) << folders;
    EXPECT_EQ(folders.find("ORDER BY"), std::string::npos) << folders;
}

// Mode 2 binds each extension as :EXT0, :EXT1 and so on, and binds the mask under both FILE_MASK
// and FOLDER_MASK. Every malformed list in the loop, including one with text after a closing
// quote, is refused with the same message.
TEST(SearchStatement, ExtensionListsAreBoundNeverPasted) {
    const TSearchStatement statement = BuildSearchStatement(
        Read("<params mode='2'><query>x</query><extensions>'pdf', 'it''s' ,'doc'</extensions></params>"));
    const std::string text = Text(statement);
    EXPECT_NE(text.find("AND FILE_EXTN IN (:EXT0, :EXT1, :EXT2)\n"), std::string::npos) << text;
    EXPECT_EQ(statement.Params,
              (std::vector<std::pair<std::string, std::string>>{
                  {"EXT0", "PDF"}, {"EXT1", "IT'S"}, {"EXT2", "DOC"}, {"FILE_MASK", "%X%"}, {"FOLDER_MASK", "%X%"}}));
    for (const char* bad : {"pdf", "'pdf') OR 1=1 --", "'pdf',", "'pdf' 'doc'", "'pdf", ",'pdf'", "''x'"}) {
        try {
            BuildSearchStatement(Read(std::string("<params><query/><extensions>") + bad + "</extensions></params>"));
            ADD_FAILURE() << bad;
        } catch (const Exception& error) {
            EXPECT_STREQ(error.what(), "Invalid extension list") << bad;
        }
    }
}

// An empty list or * means no filter. A doubled quote inside an item stands for one quote, and ''
// is a single empty extension.
TEST(ExtensionList, Forms) {
    EXPECT_TRUE(ParseExtensionList("").empty());
    EXPECT_TRUE(ParseExtensionList("*").empty());
    EXPECT_EQ(ParseExtensionList("''"), (std::vector<std::string>{""}));
    EXPECT_EQ(ParseExtensionList("'A''B'"), (std::vector<std::string>{"A'B"}));
}

}  // namespace
}  // namespace findlark::indexer
