#pragma once
// The process-wide table of open logon tokens.

#include "platform/logon/logon.h"

#include <map>
#include <mutex>

namespace findlark {

struct TTokenEntry {
    TLogonCredentials Credentials;
    std::string PamUserName;
};

class TTokenTable {
public:
    // Stores the entry under a new handle that has never been given out before.
    TLogonToken Add(TTokenEntry entry);
    // Copies of an open token's parts; raise EOSError (EBADF) for other handles.
    TTokenEntry Get(TLogonToken token) const;
    // Removes the entry, its password wiped. Raises as Get.
    void Remove(TLogonToken token);

    static TTokenTable& Instance();

private:
    mutable std::mutex FLock;
    std::map<TLogonToken, TTokenEntry> FEntries;
    TLogonToken FLast = 0;
};

}  // namespace findlark
