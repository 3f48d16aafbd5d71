#pragma once
// The crawl account: crawling reads other computers' shares with the credentials of
// a configured account, verified at logon; the token stands for them.

#include <cstdint>
#include <string>

namespace findlark::indexer {

// Logs the configured account on (under SettingsLock, which it takes itself): 0 when
// no user name is configured; on failure logs "Logon failed: " with the system error
// text and returns 0.
std::uintptr_t LogonInteractiveUser();

// Tests the configured account the same way and closes the token at once. An empty
// user name passes. On failure gives the system error text as reason, logging
// nothing.
bool CheckLogon(std::string& reason);

// The account name of a token: "SYSTEM" for 0, "N/A" when it cannot be found.
std::string GetTokenUserName(std::uintptr_t token);

// Closes a token other than 0; raises when that fails.
void CloseLogonToken(std::uintptr_t token);

}  // namespace findlark::indexer
