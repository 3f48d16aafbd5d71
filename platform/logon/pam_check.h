#pragma once
// One password check through PAM; callable from any thread (checks run one at a
// time).

#include <string>

namespace findlark {

struct TPamOutcome {
    int Code = 0;          // PAM_SUCCESS or the failing step's return code
    std::string Message;   // PAM's text for a failure
    std::string UserName;  // on success: the user name PAM holds after authenticating
};

// Runs pam_authenticate and pam_acct_mgmt for the service "findlark", answering
// password prompts with password and user-name prompts with user.
TPamOutcome CheckPassword(const std::string& user, const std::string& password);

}  // namespace findlark
