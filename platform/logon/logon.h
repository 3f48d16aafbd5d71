#pragma once
// Interactive logon of an account, the stand-in for the platform's LogonUser and
// token functions. The password is checked through PAM, service "findlark"
// (/etc/pam.d/findlark, below FINDLARK_ROOT when that is set). A successful logon
// gives a token: an opaque non-zero handle to the verified credentials, which the
// crawl uses as the SMB credentials of its share access. Tokens live in a
// process-wide table; every function here may be called from any thread.

#include <cstdint>
#include <string>

namespace findlark {

using TLogonToken = std::uintptr_t;

struct TLogonError {
    int Code = 0;         // the PAM return code
    std::string Message;  // PAM's text for it
};

struct TLogonCredentials {
    std::string Domain;  // "." for the local computer
    std::string UserName;
    std::string Password;

    TLogonCredentials() = default;
    TLogonCredentials(const TLogonCredentials&) = default;
    TLogonCredentials(TLogonCredentials&&) = default;
    TLogonCredentials& operator=(const TLogonCredentials&) = default;
    TLogonCredentials& operator=(TLogonCredentials&&) = default;
    // Overwrites the password's memory.
    ~TLogonCredentials();
};

// Overwrites the whole buffer of the text, then empties it.
void WipeText(std::string& text) noexcept;

// Authenticates user with password (pam_authenticate) and checks that the account
// may be used now (pam_acct_mgmt). Returns the token, or 0 with error set. An
// empty domain means the local computer "."; PAM never sees the domain, it is only
// kept with the credentials. The password is never logged or shown.
TLogonToken LogonUser(const std::string& user, const std::string& domain, const std::string& password,
                      TLogonError& error);

// The account name PAM reported after the authentication. Raises EOSError (EBADF)
// for a token that is not open.
std::string TokenUserName(TLogonToken token);

// Domain, user name as given and password of the logon. Raises as TokenUserName.
TLogonCredentials TokenCredentials(TLogonToken token);

// Closes the token and wipes its password. Raises EOSError (EBADF) for a token
// that is not open, as closing an invalid handle does.
void CloseToken(TLogonToken token);

}  // namespace findlark
