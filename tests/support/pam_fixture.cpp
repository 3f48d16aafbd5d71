/*
 * Builds a PAM setup below a root whose password check is a shell script that compares against a
 * users file of name:password lines.
 */
#include "tests/support/pam_fixture.h"

#include "tests/support/temp_dir.h"

namespace findlark::testsupport {

void WritePamUsers(const std::filesystem::path& root, const std::map<std::string, std::string>& users) {
    namespace fs = std::filesystem;
    const fs::path folder = root / "pam";
    std::string lines;
    // Each pair becomes one line, for example alice and pw give alice:pw. The script splits each
    // line at its first colon.
    for (const auto& [user, password] : users) lines += user + ":" + password + "\n";
    WriteFile(folder / "users", lines);
    WriteFile(folder / "check",
              "#!/bin/sh\n"
              "# The password arrives on standard input, ended by a NUL.\n"
              "password=$(tr -d '\\000')\n"
              "while IFS= read -r line; do\n"
              "  if [ \"${line%%:*}\" = \"$PAM_USER\" ]; then\n"
              "    [ \"${line#*:}\" = \"$password\" ] && exit 0\n"
              "    exit 1\n"
              "  fi\n"
              "done < '" + (folder / "users").string() + "'\n"
              "exit 1\n");
    // pam_exec can run the script only when it is executable.
    fs::permissions(folder / "check", fs::perms::owner_all);
    // When the check succeeds, the first rule skips pam_deny and reaches pam_permit. Any other
    // result falls through to pam_deny.
    WriteFile(root / "etc/pam.d/findlark",
              "auth [success=1 default=ignore] pam_exec.so expose_authtok quiet " + (folder / "check").string() + "\n"
              "auth requisite pam_deny.so\n"
              "auth required pam_permit.so\n"
              "account required pam_permit.so\n");
}

}  // namespace findlark::testsupport
