/*
 * Sets up a private engine root once per test process and points FIREBIRD and FIREBIRD_LOCK at it
 * and at a lock folder. The root holds its own configuration file and links to the installed
 * language, plugin and message files. Function-local statics run the lambda only on the first call
 * and keep the folder until the process exits.
 */
#include "tests/support/firebird_env.h"

#include <cstdlib>
#include <filesystem>

#include "tests/support/temp_dir.h"

namespace findlark::testsupport {
namespace {
const char* const kDebianRoot = "/usr/lib/x86_64-linux-gnu/firebird/3.0";
}

const std::string& UsePrivateFirebird() {
    static TTempDir folder;
    static const std::string root = [] {
        namespace fs = std::filesystem;
        const fs::path base = folder.Path();
        WriteFile(base / "root" / "firebird.conf", "# private engine configuration of a test\n");
        for (const char* entry : {"intl", "plugins", "firebird.msg"})
            fs::create_symlink(fs::path(kDebianRoot) / entry, base / "root" / entry);
        fs::create_directories(base / "lock");
        ::setenv("FIREBIRD", (base / "root").c_str(), 1);
        ::setenv("FIREBIRD_LOCK", (base / "lock").c_str(), 1);
        return (base / "root").string();
    }();
    return root;
}

}  // namespace findlark::testsupport
