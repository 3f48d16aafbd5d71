#include "platform/logon/token_table.h"

#include "platform/errors.h"

#include <cerrno>

namespace findlark {
namespace {

// Handles step like the platform's: never 0, never reused within the process.
constexpr TLogonToken HandleStep = 4;

[[noreturn]] void RaiseInvalidToken() {
    throw EOSError(EBADF, SystemErrorText(EBADF, "The logon token is not open"));
}

}  // namespace

TLogonToken TTokenTable::Add(TTokenEntry entry) {
    std::lock_guard lock(FLock);
    FLast += HandleStep;
    FEntries.emplace(FLast, std::move(entry));
    return FLast;
}

TTokenEntry TTokenTable::Get(TLogonToken token) const {
    std::lock_guard lock(FLock);
    const auto found = FEntries.find(token);
    if (found == FEntries.end())
        RaiseInvalidToken();
    return found->second;
}

void TTokenTable::Remove(TLogonToken token) {
    std::lock_guard lock(FLock);
    const auto found = FEntries.find(token);
    if (found == FEntries.end())
        RaiseInvalidToken();
    WipeText(found->second.Credentials.Password);
    FEntries.erase(found);
}

TTokenTable& TTokenTable::Instance() {
    // Never destroyed: threads may still close tokens while the process ends.
    static TTokenTable* const table = new TTokenTable;
    return *table;
}

}  // namespace findlark
