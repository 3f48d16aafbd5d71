/*
 * Tests the crawler's name filters. These include TMask wildcard matching with *, ?, bracketed
 * sets and ranges (with ! for negation) and case folding of ASCII letters, and comma-separated
 * mask lists with quoting. They also include the include rules for files, folders and shares
 * chosen by a numeric mode, extension extraction, and the fixed-size host item that carries a
 * computer name into the host queue.
 */
#include "indexer/crawl/filters.h"

#include <gtest/gtest.h>

#include "indexer/crawl/host_item.h"
#include "indexer/crawl/masks.h"
#include "tests/support/param_name.h"

namespace findlark::indexer {
namespace {

struct MaskCase {
    const char* mask;
    const char* name;
    bool matches;
};

class MaskTest : public ::testing::TestWithParam<MaskCase> {};

TEST_P(MaskTest, Matches) { EXPECT_EQ(TMask(GetParam().mask).Matches(GetParam().name), GetParam().matches); }

// The '*a*b' row fails because the name must end right after the final literal. The '**a*b**' row
// lets its trailing stars take up the rest of the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, MaskTest,
    ::testing::Values(MaskCase{"*.mp3", "song.MP3", true}, MaskCase{"*.mp3", "song.mp3.txt", false},
                      MaskCase{"*", "", true}, MaskCase{"?", "", false}, MaskCase{"a?c", "abc", true},
                      MaskCase{"a?c", "ac", false}, MaskCase{"a?c", "a\xC3\xA9" "c", true},  // one character
                      MaskCase{"[a-c]*", "Bravo", true}, MaskCase{"[a-c]*", "delta", false},
                      MaskCase{"[!a-c]*", "delta", true}, MaskCase{"[!a-c]*", "alpha", false},
                      MaskCase{"*[0-9]", "take5", true}, MaskCase{"**a*b**", "xxaxxbxx", true},
                      MaskCase{"*a*b", "xxaxxbxx", false}, MaskCase{"\\\\lab-*", "\\\\LAB-7", true},
                      // only ASCII letters ignore case
                      MaskCase{"\xC3\xA9*", "\xC3\x89t\xC3\xA9", false}, MaskCase{"\xC3\xA9*", "\xC3\xA9t\xC3\xA9", true},
                      MaskCase{"[xyz]", "Y", true}, MaskCase{"docs", "Docs", true}, MaskCase{"docs", "docs2", false}),
    findlark::testsupport::CaseIndex{});

// Unclosed brackets, empty sets and ranges with no upper bound raise at construction, and a list
// raises if any of its masks does. The last check shows list items are trimmed after the comma and
// may be quoted to keep an inner space.
TEST(Mask, InvalidMasksRaise) {
    for (const char* mask : {"[abc", "[]", "[!]", "a[b-", "x[a-]"}) EXPECT_THROW(TMask{mask}, EMaskError) << mask;
    EXPECT_THROW(MakeMaskList("*.txt,[oops"), EMaskError);
    EXPECT_TRUE(MatchesAny(MakeMaskList("*.TXT, \"my *\""), "my file"));
}

// Nine stars against 5000 letters with no b would run for an impractical time if each star retried
// every split of the name, so this checks that matching stays fast on long names.
TEST(Mask, LongNamesDoNotExplode) {
    const std::string name(5000, 'a');
    EXPECT_FALSE(TMask("*a*a*a*a*a*a*a*a*b").Matches(name));
}

// File modes: 0 takes every file, 1 only files matching a mask, 2 only files matching none, and 3
// no file. A folder under mode 1 must match a mask, and mode -1 excludes the non-matching folder
// too. Share modes: 0 takes all, 1 skips names ending in $, and 2 keeps only those. An empty share
// name is not wanted even under mode 0.
TEST(Filters, ModesAndMasks) {
    const std::vector<TMask> masks = MakeMaskList("*.jpg,docs");
    EXPECT_TRUE(FileIncluded("x.doc", 0, masks));
    EXPECT_TRUE(FileIncluded("x.JPG", 1, masks));
    EXPECT_FALSE(FileIncluded("x.doc", 1, masks));
    EXPECT_FALSE(FileIncluded("x.JPG", 2, masks));
    EXPECT_TRUE(FileIncluded("x.doc", 2, masks));
    EXPECT_FALSE(FileIncluded("x.doc", 3, masks));
    EXPECT_TRUE(FolderIncluded("DOCS", 1, masks));
    EXPECT_FALSE(FolderIncluded("data", 1, masks));
    EXPECT_FALSE(FolderIncluded("data", -1, masks));

    EXPECT_TRUE(ShareWanted("Public", 0));
    EXPECT_TRUE(ShareWanted("data$", 0));
    EXPECT_TRUE(ShareWanted("Public", 1));
    EXPECT_FALSE(ShareWanted("data$", 1));
    EXPECT_FALSE(ShareWanted("Public", 2));
    EXPECT_TRUE(ShareWanted("data$", 2));
    EXPECT_TRUE(ShareWanted("data$", 7));
    EXPECT_FALSE(ShareWanted("", 0));
}

// The extension is the text after the last dot, cut to four characters, as 'profile' giving 'prof'
// and 'jpeg5' giving 'jpeg' show. A dot that sits before a backslash or ends the name gives no
// extension.
TEST(Filters, ExtractExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"report.docx", "docx"}, {"archive.tar.gz", "gz"}, {".profile", "prof"}, {"noext", ""},
        {"a.b.c", "c"},          {"x.jpeg5", "jpeg"},      {"dir.d\\file", ""}, {"c:name", ""},
        {"trailing.", ""},       {"caf\xC3\xA9.\xC3\xA9t\xC3\xA9s!", "\xC3\xA9t\xC3\xA9s"},
    };
    for (const auto& [name, extension] : cases) EXPECT_EQ(ExtractExtension(name), extension) << name;
}

// A 40-unit name is cut to 31, leaving a terminating zero at FHostName[31]. The name #SHUTDOWN#
// reads back as kEndMarker.
TEST(HostItem, KeepsAtMost31CodeUnits) {
    const THostItem item = MakeHostItem(std::string(40, 'x'), TCrawlingMode::cmIncremental);
    EXPECT_EQ(item.HostName(), std::string(31, 'x'));
    EXPECT_EQ(item.FCrawlingMode, TCrawlingMode::cmIncremental);
    EXPECT_EQ(item.FHostName[31], u'\0');
    EXPECT_EQ(MakeHostItem("#SHUTDOWN#", TCrawlingMode::cmComplete).HostName(), kEndMarker);
}

}  // namespace
}  // namespace findlark::indexer
