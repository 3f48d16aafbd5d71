/*
 * Tests the three extension list helpers: quoting a list of items, building a list from a category
 * value, and validating the quoted form. The last check ties the quoting helper to the validator.
 */
#include "shared/searchclient/extension_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace findlark {
namespace {

TEST(ExtensionList, QuotesEachItemAndDoublesInnerQuotes) {
    EXPECT_EQ(QuoteExtensionList({}), "");
    EXPECT_EQ(QuoteExtensionList({"PDF", "DOC"}), "'PDF','DOC'");
    // Each inner quote is doubled and each item is wrapped in quotes, so the item '' becomes six
    // quotes.
    EXPECT_EQ(QuoteExtensionList({"it's", "''"}), "'it''s',''''''");
    EXPECT_EQ(QuoteExtensionList({""}), "''");
}

TEST(ExtensionList, BuildsFromACategoryValue) {
    struct TCase {
        std::string Value;
        std::string Expected;
    };
    const std::vector<TCase> cases{
        {"", ""},
        {"*", "*"},
        {"zip,rar", "'zip','rar'"},
        {"zip rar", "'zip','rar'"},
        {"\"a b\",c'd", "'a b','c''d'"},
    };
    for (const TCase& c : cases) EXPECT_EQ(BuildExtensionList(c.Value), c.Expected) << c.Value;
}

TEST(ExtensionList, AcceptsOnlyTheQuotedForm) {
    struct TCase {
        std::string Text;
        bool Valid;
    };
    const std::vector<TCase> cases{
        {"", true},
        {"*", true},
        {"'PDF'", true},
        {"'PDF','DOC'", true},
        {"'PDF' , 'DOC'", true},
        {"'IT''S'", true},
        {"''", true},
        {"PDF", false},
        {"'PDF',", false},
        {",'PDF'", false},
        {"'PDF''", false},
        {"'PDF') OR (1=1", false},
        {"'PDF' 'DOC'", false},
        {"**", false},
        {"'PDF';DROP", false},
    };
    for (const TCase& c : cases) EXPECT_EQ(IsValidExtensionList(c.Text), c.Valid) << c.Text;
    // Whatever the builder makes, the server accepts.
    EXPECT_TRUE(IsValidExtensionList(QuoteExtensionList({"a'b", "')--", " x "})));
}

}  // namespace
}  // namespace findlark
