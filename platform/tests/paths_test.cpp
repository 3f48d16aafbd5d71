/*
 * Tests the path helpers. System paths are placed below FINDLARK_ROOT, where an unset, empty or
 * "/" root and a trailing slash all give single-slash paths. The user hive follows an absolute
 * XDG_CONFIG_HOME and otherwise falls back to HOME/.config. ForceDirectories builds nested folders
 * and reports a blocking file. Each case sets its variables through TScopedEnvironment, which
 * restores them when it goes out of scope.
 */
#include "platform/paths.h"

#include "platform/errors.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

namespace findlark {
namespace {

using testsupport::TScopedEnvironment;
using testsupport::TTempDir;

// One system-path case: a root value, where nullopt means the variable is unset, the accessor to
// call, and the path it must return.
struct TRootCase {
    std::optional<std::string> root;
    std::string (*accessor)();
    const char* expected;
};

// The root is joined without doubling slashes, e.g. "/tmp/t/" and "/var/lib/brindlewood/findlark"
// give "/tmp/t/var/lib/brindlewood/findlark". An unset, empty or "/" root leaves the plain system
// path.
TEST(Paths, SystemPathsMoveBelowFindlarkRoot) {
    const TRootCase cases[] = {
        {std::nullopt, ServiceHivePath, "/etc/findlark/system.reg"},
        {"", DataFolderPath, "/var/lib/brindlewood/findlark"},
        {"/tmp/t", ServiceHivePath, "/tmp/t/etc/findlark/system.reg"},
        {"/tmp/t/", DataFolderPath, "/tmp/t/var/lib/brindlewood/findlark"},
        {"/tmp/t", LogFolderPath, "/tmp/t/var/log/findlark"},
        {"/tmp/t", RunFolderPath, "/tmp/t/run/findlark"},
        {"/tmp/t", SyslogSocketPath, "/tmp/t/dev/log"},
        {"/tmp/t", SystemdUnitFolderPath, "/tmp/t/etc/systemd/system"},
        {"/tmp/t", PamConfigFolderPath, "/tmp/t/etc/pam.d"},
        {"/", PamConfigFolderPath, "/etc/pam.d"},
    };
    for (const auto& c : cases) {
        // Scoped to one iteration, so each case sees only its own root, and the variable is
        // restored after the loop.
        TScopedEnvironment root("FINDLARK_ROOT", c.root);
        // Prints the root, or "(unset)" for nullopt, so a failure names its case.
        EXPECT_EQ(c.accessor(), c.expected) << "FINDLARK_ROOT=" << c.root.value_or("(unset)");
    }
}

TEST(Paths, UserHiveFollowsXdgConfigHomeAndHome) {
    struct TCase {
        std::optional<std::string> config, home;
        const char* expected;
    };
    const TCase cases[] = {
        {"/cfg", "/home/ann", "/cfg/findlark/user.reg"},
        {"/cfg/", "/home/ann", "/cfg/findlark/user.reg"},
        {std::nullopt, "/home/ann", "/home/ann/.config/findlark/user.reg"},
        {"", "/home/ann", "/home/ann/.config/findlark/user.reg"},
        {"relative/cfg", "/home/ann", "/home/ann/.config/findlark/user.reg"},  // XDG ignores it
    };
    // Set once for all cases; no expected user path carries the /elsewhere prefix.
    TScopedEnvironment root("FINDLARK_ROOT", "/elsewhere");  // per-user paths ignore it
    for (const auto& c : cases) {
        TScopedEnvironment config("XDG_CONFIG_HOME", c.config);
        TScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(UserHivePath(), c.expected);
    }
}

TEST(Paths, ForceDirectoriesCreatesMissingParents) {
    TTempDir temp;
    const std::string deep = temp / "a/b/c";
    ForceDirectories(deep);
    // A second call on a folder that now exists must not throw.
    ForceDirectories(deep);  // existing is fine
    struct stat info {};
    ASSERT_EQ(::stat(deep.c_str(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));

    testsupport::WriteFile(temp / "file", "x");
    try {
        // "file" is a regular file, so "file/sub" cannot be made; the catch expects EOSError with
        // ENOTDIR and a message naming the blocking path.
        ForceDirectories(temp / "file/sub");
        FAIL() << "a file in the way must fail";
    } catch (const EOSError& error) {
        EXPECT_EQ(error.Code(), ENOTDIR);
        EXPECT_NE(std::string(error.what()).find(temp / "file"), std::string::npos) << error.what();
    }
}

TEST(Paths, ExtractFileDir) {
    EXPECT_EQ(ExtractFileDir("/etc/findlark/system.reg"), "/etc/findlark");
    // A file at the top level has "/" as its folder, not an empty string; a bare name gives ".".
    EXPECT_EQ(ExtractFileDir("/system.reg"), "/");
    EXPECT_EQ(ExtractFileDir("system.reg"), ".");
}

}  // namespace
}  // namespace findlark
