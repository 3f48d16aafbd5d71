#pragma once
// The database client library, loaded at run time by the name the settings give
// (dlopen), and the status handling of its object-oriented interface.

#include <memory>
#include <string>
#include <vector>

#include "platform/errors.h"

namespace Firebird {
class IMaster;
class IUtil;
class IProvider;
class IStatus;
class CheckStatusWrapper;
}  // namespace Firebird

namespace findlark::db {

class EDatabaseError : public Exception {
public:
    EDatabaseError(const std::string& message, std::vector<long> errorCodes = {})
        : Exception(message), FErrorCodes(std::move(errorCodes)) {}
    // The engine's first error code (0 for errors of this layer).
    long ErrorCode() const noexcept { return FErrorCodes.empty() ? 0 : FErrorCodes.front(); }
    // Whether the engine gave this code anywhere in its error.
    bool Has(long code) const noexcept;

private:
    std::vector<long> FErrorCodes;
};

// One loaded client library. Loaded once per name and kept until the process ends:
// the engine it carries keeps threads and caches that must not be torn down under
// running connections.
class TClientLibrary {
public:
    // Loads the library on first use; raises EDatabaseError when it cannot be loaded
    // or lacks the entry point of the object-oriented interface.
    static TClientLibrary& Get(const std::string& name);

    Firebird::IMaster* Master() const noexcept { return FMaster; }
    Firebird::IUtil* Util() const noexcept { return FUtil; }
    Firebird::IProvider* Provider() const noexcept { return FProvider; }

private:
    TClientLibrary(Firebird::IMaster* master);
    Firebird::IMaster* FMaster;
    Firebird::IUtil* FUtil;
    Firebird::IProvider* FProvider;
};

// A status object for calls of one owner (never shared between threads). Check()
// turns an error state into EDatabaseError with the engine's formatted message.
class TStatus {
public:
    explicit TStatus(TClientLibrary& library);
    ~TStatus();
    TStatus(const TStatus&) = delete;
    TStatus& operator=(const TStatus&) = delete;

    // The wrapper to hand to interface calls; cleared before it is returned.
    Firebird::CheckStatusWrapper* operator()();
    void Check();

private:
    TClientLibrary& FLibrary;
    Firebird::IStatus* FStatus;
    std::unique_ptr<Firebird::CheckStatusWrapper> FWrapper;
};

}  // namespace findlark::db
