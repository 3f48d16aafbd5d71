#include "indexer/database/client_library.h"

#include <dlfcn.h>
#include <firebird/Interface.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace findlark::db {

TClientLibrary::TClientLibrary(Firebird::IMaster* master)
    : FMaster(master), FUtil(master->getUtilInterface()), FProvider(master->getDispatcher()) {}

namespace {

std::mutex LibrariesLock;
std::map<std::string, std::unique_ptr<TClientLibrary>>& Libraries() {
    static std::map<std::string, std::unique_ptr<TClientLibrary>> loaded;
    return loaded;
}

}  // namespace

void ShutdownClientLibraries() noexcept {
    // Once: the service calls it when it stops, and it runs again at exit.
    static std::once_flag once;
    std::call_once(once, [] {
        std::lock_guard guard(LibrariesLock);
        for (auto& [name, library] : Libraries()) {
            Firebird::IStatus* status = library->Master()->getStatus();
            Firebird::CheckStatusWrapper wrapper(status);
            library->Provider()->shutdown(&wrapper, 0, fb_shutrsn_app_stopped);
            status->dispose();
        }
    });
}

TClientLibrary& TClientLibrary::Get(const std::string& name) {
    std::lock_guard guard(LibrariesLock);
    auto& loaded = Libraries();
    if (auto found = loaded.find(name); found != loaded.end()) return *found->second;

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
    // The library handle stays open for the whole process on purpose (class comment);
    // its engine is stopped when the process ends, before anything it uses is gone.
    if (loaded.empty()) std::atexit(ShutdownClientLibraries);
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
    FLibrary.Util()->formatStatus(text, sizeof text - 1, FWrapper.get());
    const ISC_STATUS* errors = FWrapper->getErrors();
    const long code = errors[0] == isc_arg_gds ? static_cast<long>(errors[1]) : 0;
    FWrapper->init();
    throw EDatabaseError(text, code);
}

}  // namespace findlark::db
