#pragma once
// A private PAM configuration for service "findlark" below a FINDLARK_ROOT: the
// password check is a script reading a fixture file of test users, so tests create
// no system account. A failed check falls through to pam_deny, which fails as a real
// password module does ("Authentication failure").

#include <filesystem>
#include <map>
#include <string>

namespace findlark::testsupport {

// Writes <root>/etc/pam.d/findlark and its check script and user file (in
// <root>/pam) for these users and passwords.
void WritePamUsers(const std::filesystem::path& root, const std::map<std::string, std::string>& users);

}  // namespace findlark::testsupport
