/*
 * Loads a client library by file name through dlopen and fetches its master interface. It keeps
 * one TClientLibrary per name in a process-wide map, and the returned references stay valid
 * because entries are never removed. TStatus wraps one status object of that library: operator()
 * clears it for the next call. Check turns an error left in it into EDatabaseError, carrying the
 * formatted message and every engine error code found.
 */
#include "indexer/database/client_library.h"

#include <dlfcn.h>
#include <firebird/Interface.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace findlark::db {

TClientLibrary::TClientLibrary(Firebird::IMaster* master)
    : FMaster(master), FUtil(master->getUtilInterface()), FProvider(master->getDispatcher()) {}

bool EDatabaseError::Has(long code) const noexcept {
    return std::find(FErrorCodes.begin(), FErrorCodes.end(), code) != FErrorCodes.end();
}

namespace {

std::mutex LibrariesLock;
std::map<std::string, std::unique_ptr<TClientLibrary>>& Libraries() {
    static std::map<std::string, std::unique_ptr<TClientLibrary>> loaded;
    return loaded;
}

}  // namespace

TClientLibrary& TClientLibrary::Get(const std::string& name) {
    // Lookup and load share the lock, so two threads asking for the same new name load it only
    // once.
    std::lock_guard guard(LibrariesLock);
    auto& loaded = Libraries();
    if (auto found = loaded.find(name); found != loaded.end()) return *found->second;

    // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps the
    // library's symbols from serving other libraries.
    void* handle = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = ::dlerror();
        throw EDatabaseError("Unable to load the database client library '" + name + "': " +
                             (reason != nullptr ? reason : "unknown error"));
    }
    using TGetMaster = Firebird::IMaster* (*)();
    auto* entry = reinterpret_cast<TGetMaster>(::dlsym(handle, "fb_get_master_interface"));
    if (entry == nullptr) {
        ::dlclose(handle);
        throw EDatabaseError("The library '" + name + "' is not a database client library");
    }
    // The library handle stays open for the whole process on purpose (class comment).
    auto& library = loaded[name];
    library.reset(new TClientLibrary(entry()));
    return *library;
}

TStatus::TStatus(TClientLibrary& library)
    : FLibrary(library),
      FStatus(library.Master()->getStatus()),
      FWrapper(std::make_unique<Firebird::CheckStatusWrapper>(FStatus)) {}

TStatus::~TStatus() { FStatus->dispose(); }

Firebird::CheckStatusWrapper* TStatus::operator()() {
    FWrapper->init();
    return FWrapper.get();
}

void TStatus::Check() {
    if ((FWrapper->getState() & Firebird::IStatus::STATE_ERRORS) == 0) return;
    char text[2048] = {};
    // Passing one byte less than the buffer keeps its final zero, even when the message fills it.
    FLibrary.Util()->formatStatus(text, sizeof text - 1, FWrapper.get());
    std::vector<long> codes;
    const ISC_STATUS* errors = FWrapper->getErrors();
    // The vector is pairs of an argument kind and its value (three for a counted
    // string), ended by isc_arg_end.
    for (const ISC_STATUS* at = errors; *at != isc_arg_end;) {
        if (*at == isc_arg_gds) codes.push_back(static_cast<long>(at[1]));
        // Example: isc_arg_gds A, isc_arg_string p, isc_arg_gds B, isc_arg_end gives the codes {A,
        // B}.
        at += *at == isc_arg_cstring ? 3 : 2;
    }
    // Cleared before the throw, so the same status serves the next call.
    FWrapper->init();
    throw EDatabaseError(text, std::move(codes));
}

}  // namespace findlark::db
