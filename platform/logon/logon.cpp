/*
 * Logs an account on: PAM checks the password, and on success the credentials and PAM's account
 * name go into the process-wide token table, whose handle the caller keeps. Token queries and
 * CloseToken all go through that table.
 */
#include "platform/logon/logon.h"

#include "platform/logon/pam_check.h"
#include "platform/logon/token_table.h"

#include <cstring>

namespace findlark {

TLogonCredentials::~TLogonCredentials() { WipeText(Password); }

void WipeText(std::string& text) noexcept {
    // The whole buffer: earlier, longer contents may linger beyond the current end.
    text.resize(text.capacity());
    ::explicit_bzero(text.data(), text.size());
    text.clear();
}

TLogonToken LogonUser(const std::string& user, const std::string& domain, const std::string& password,
                      TLogonError& error) {
    TPamOutcome outcome = CheckPassword(user, password);
    if (outcome.Code != 0) {
        error.Code = outcome.Code;
        error.Message = std::move(outcome.Message);
        return 0;
    }
    // On success any earlier error is cleared.
    error = {};
    TTokenEntry entry;
    // An empty domain is stored as ".", the local computer.
    entry.Credentials.Domain = domain.empty() ? "." : domain;
    entry.Credentials.UserName = user;
    entry.Credentials.Password = password;
    entry.PamUserName = std::move(outcome.UserName);
    return TTokenTable::Instance().Add(std::move(entry));
}

std::string TokenUserName(TLogonToken token) { return TTokenTable::Instance().Get(token).PamUserName; }

// The returned copy holds the password too; its destructor wipes it again.
TLogonCredentials TokenCredentials(TLogonToken token) { return TTokenTable::Instance().Get(token).Credentials; }

void CloseToken(TLogonToken token) { TTokenTable::Instance().Remove(token); }

}  // namespace findlark
