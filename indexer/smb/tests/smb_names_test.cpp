// Paths a caller asks for, and the smb:// URLs the helper makes of them.
#include <gtest/gtest.h>

#include <cerrno>

#include "indexer/smb/smb_names.h"
#include "indexer/smb/smb_session.h"
#include "indexer/smb/smb_url.h"

namespace findlark::indexer {
namespace {

// Each case pairs a UNC path with the elements SplitUncPath must return. A trailing backslash is
// dropped. Spaces, a ':port', '$', '%' and non-ASCII bytes stay as given.
TEST(SmbNamesTest, UncPathsSplitIntoElements) {
    const struct {
        const char* Path;
        std::vector<std::string> Elements;
    } cases[] = {
        {"\\\\PC01\\data", {"PC01", "data"}},
        {"\\\\PC01\\data\\", {"PC01", "data"}},
        {"\\\\10.200.0.11\\c$\\Users\\a b", {"10.200.0.11", "c$", "Users", "a b"}},
        {"\\\\127.0.0.1:4455\\pub\\100% ü", {"127.0.0.1:4455", "pub", "100% ü"}},
    };
    for (const auto& item : cases)
        EXPECT_EQ(SplitUncPath(item.Path), item.Elements) << item.Path;
}

TEST(SmbNamesTest, InvalidUncPathsRaiseEinval) {
    // The rejected inputs are: empty text, no leading double backslash, a host without a share, an
    // empty host or element, '.' and '..' elements, and a '/' inside an element. Each must throw
    // ESmbError carrying EINVAL and return nothing.
    for (const char* path : {"", "PC01\\data", "\\\\PC01", "\\\\PC01\\", "\\\\\\data", "\\\\PC01\\\\x",
                             "\\\\PC01\\data\\..\\other", "\\\\PC01\\data\\.", "\\\\PC01\\data\\a/b"}) {
        try {
            SplitUncPath(path);
            ADD_FAILURE() << "accepted " << path;
        } catch (const ESmbError& error) {
            EXPECT_EQ(error.Code(), EINVAL) << path;
        }
    }
}

// A bare host name is accepted with or without the leading backslashes, but an empty name or one
// with a share part throws.
TEST(SmbNamesTest, HostNamesLoseTheirBackslashes) {
    EXPECT_EQ(SmbHostName("\\\\PC01"), "PC01");
    EXPECT_EQ(SmbHostName("PC01"), "PC01");
    EXPECT_THROW(SmbHostName("\\\\"), ESmbError);
    EXPECT_THROW(SmbHostName("PC01\\data"), ESmbError);
}

TEST(SmbNamesTest, UrlsEncodeEveryElementButThePort) {
    const struct {
        std::vector<std::string> Elements;
        const char* Url;
    } cases[] = {
        {{"PC01"}, "smb://PC01/"},
        {{"127.0.0.1:4455"}, "smb://127.0.0.1:4455/"},
        {{"PC01", "data$", "100% sure;a@b?c#d+e"}, "smb://PC01/data%24/100%25%20sure%3Ba%40b%3Fc%23d%2Be"},
        {{"PC01", "pub", "\xc3\xbc"}, "smb://PC01/pub/%C3%BC"},
        {{"odd:name", "pub"}, "smb://odd%3Aname/pub"},
    };
    for (const auto& item : cases)
        EXPECT_EQ(SmbUrl(item.Elements), item.Url);
}

}  // namespace
}  // namespace findlark::indexer
