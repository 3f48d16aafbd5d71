/*
 * Checks how a server name becomes a local flag, host and port, how an address prints, how
 * FINDLARK_SEARCH_PORT moves the default port, which names are refused, and how a comma-separated
 * setting splits into names.
 */
#include "shared/searchclient/server_address.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "tests/support/scoped_environment.h"

namespace findlark {
namespace {

TEST(ServerAddress, ReadsTheNameForms) {
    struct TCase {
        std::string Name;
        bool Local;
        std::string Host;
        std::uint16_t Port;
    };
    // With the variable unset, a name without a port gets 7412, so the table checks the built-in
    // default.
    const testsupport::TScopedEnvironment port("FINDLARK_SEARCH_PORT", std::nullopt);
    const std::vector<TCase> cases{
        {".", true, "", 0},
        {"\\\\.", true, "", 0},
        {" pc1 ", false, "pc1", 7412},
        {"\\\\PC1", false, "PC1", 7412},
        {"pc1:8000", false, "pc1", 8000},
        {"\\\\10.0.0.7:9", false, "10.0.0.7", 9},
        {"[::1]:7413", false, "::1", 7413},
        {"[fe80::1]", false, "fe80::1", 7412},
        {"fe80::1", false, "fe80::1", 7412},
    };
    for (const TCase& c : cases) {
        const TServerAddress address = ParseServerName(c.Name);
        EXPECT_EQ(address.Local, c.Local) << c.Name;
        EXPECT_EQ(address.Host, c.Host) << c.Name;
        EXPECT_EQ(address.Port, c.Port) << c.Name;
    }
    // Describe adds the default port and puts an IPv6 host back in brackets.
    EXPECT_EQ(ParseServerName("[::1]:7413").Describe(), "[::1]:7413");
    EXPECT_EQ(ParseServerName("pc1").Describe(), "pc1:7412");
}

TEST(ServerAddress, TheEnvironmentMovesTheDefaultPort) {
    const testsupport::TScopedEnvironment port("FINDLARK_SEARCH_PORT", "17412");
    EXPECT_EQ(ParseServerName("pc1").Port, 17412);
    // An explicit port wins over the variable.
    EXPECT_EQ(ParseServerName("pc1:80").Port, 80);
}

TEST(ServerAddress, RefusesBrokenNames) {
    for (const std::string name : {"", "  ", "\\\\", "pc1:", "pc1:0", "pc1:65536", "pc1:7x", ":7412", "[::1", "[::1]x",
                                   "[]:7412", "pc1:-5"}) {
        // Every refused name raises EConvertError, including ports 0 and 65536 and a host left
        // empty before the colon or inside the brackets.
        EXPECT_THROW(ParseServerName(name), EConvertError) << name;
    }
}

TEST(ServerAddress, SplitsASettingAtCommas) {
    // Entries are trimmed and empty entries between commas are dropped, so " , " yields no names
    // at all.
    EXPECT_EQ(SplitServerList("pc1, pc2 ,,\\\\pc3"), (std::vector<std::string>{"pc1", "pc2", "\\\\pc3"}));
    EXPECT_TRUE(SplitServerList(" , ").empty());
    EXPECT_EQ(SplitServerList("."), (std::vector<std::string>{"."}));
}

}  // namespace
}  // namespace findlark
