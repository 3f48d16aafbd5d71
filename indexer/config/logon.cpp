/*
 * Logs the configured crawl account on from GlobalSettings, then turns the token into an account
 * name or closes it. A token of 0 stands for no account or a failed logon and is never closed.
 */
#include "indexer/config/logon.h"

#include "indexer/core/globals.h"
#include "indexer/logging/log.h"
#include "platform/errors.h"
#include "platform/logon/logon.h"

namespace findlark::indexer {
namespace {

// Logs the configured account on; the error text is set on failure.
TLogonToken LogonConfigured(std::string& reason) {
    TSectionGuard guard(SettingsLock);
    // No user name gives 0 with reason left empty, which is how callers tell it apart from a
    // failed logon.
    if (GlobalSettings.LogonUserName.empty()) return 0;
    TLogonError error;
    const TLogonToken token =
        LogonUser(GlobalSettings.LogonUserName, GlobalSettings.LogonDomain.empty() ? "." : GlobalSettings.LogonDomain,
                  GlobalSettings.LogonPassword, error);
    if (token == 0) reason = SystemErrorText(error.Code, error.Message);
    return token;
}

}  // namespace

std::uintptr_t LogonInteractiveUser() {
    std::string reason;
    const TLogonToken token = LogonConfigured(reason);
    if (token == 0 && !reason.empty()) WriteLogMessage("System", "Logon failed: " + reason, TLogMsgLevel::mlError);
    return token;
}

bool CheckLogon(std::string& reason) {
    {
        TSectionGuard guard(SettingsLock);
        if (GlobalSettings.LogonUserName.empty()) return true;
    }
    const TLogonToken token = LogonConfigured(reason);
    if (token == 0) return false;
    CloseToken(token);
    return true;
}

std::string GetTokenUserName(std::uintptr_t token) {
    if (token == 0) return "SYSTEM";
    try {
        return TokenUserName(token);
    } catch (const std::exception&) {
        return "N/A";
    }
}

void CloseLogonToken(std::uintptr_t token) {
    if (token != 0) CloseToken(token);
}

}  // namespace findlark::indexer
