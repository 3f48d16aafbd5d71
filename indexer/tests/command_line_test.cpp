/*
 * Checks ParseCommandLine against a table of argument lists, each paired with the five switch
 * flags it should yield. The rows cover the slash and dash prefixes, upper and lower case,
 * sinstall taking precedence over every other switch, and words that only look like switches.
 */
#include "indexer/service/command_line.h"

#include <gtest/gtest.h>

#include "tests/support/param_name.h"

namespace findlark::indexer {
namespace {

// One row holds the arguments and the expected value of each TCommandLine flag, in the order the
// test compares them.
struct Case {
    std::vector<std::string> arguments;
    bool sinstall, suninstall, install, uninstall, silent;
};

class CommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(CommandLineTest, FindsSwitchesWithEitherPrefixInAnyCase) {
    const TCommandLine line = ParseCommandLine(GetParam().arguments);
    EXPECT_EQ(line.SInstall, GetParam().sinstall);
    EXPECT_EQ(line.SUninstall, GetParam().suninstall);
    EXPECT_EQ(line.Install, GetParam().install);
    EXPECT_EQ(line.Uninstall, GetParam().uninstall);
    EXPECT_EQ(line.Silent, GetParam().silent);
}

// In the fifth row /INSTALL is dropped because sinstall was found. With /SILENT, however, /INSTALL
// sets both flags, so the precedence rule only applies to the service switches.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTest,
    ::testing::Values(Case{{}, false, false, false, false, false},
                      Case{{"/sinstall"}, true, false, false, false, false},
                      Case{{"-SUNINSTALL"}, false, true, false, false, false},
                      // sinstall wins over suninstall; neither leaves the rest to the framework
                      Case{{"-suninstall", "-sinstall"}, true, false, false, false, false},
                      Case{{"/sinstall", "/INSTALL"}, true, false, false, false, false},
                      Case{{"/INSTALL", "/SILENT"}, false, false, true, false, true},
                      Case{{"-uninstall", "/silent"}, false, false, false, true, true},
                      // not switches: no prefix, a longer name, a double prefix
                      Case{{"install", "/installer", "//install", "--install"}, false, false, false, false, false}),
    findlark::testsupport::CaseIndex{});

}  // namespace
}  // namespace findlark::indexer
