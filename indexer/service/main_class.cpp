#include "indexer/service/main_class.h"

#include <chrono>
#include <thread>

#include "indexer/config/logon.h"
#include "indexer/config/settings_store.h"
#include "indexer/core/globals.h"
#include "indexer/crawl/crawl_control.h"
#include "indexer/logging/log.h"
#include "indexer/pipes/search/active_requests.h"
#include "indexer/storage/connection.h"
#include "indexer/storage/schema.h"

namespace findlark::indexer {
namespace {
constexpr const char* kSource = "System";
}

TMainClass::TMainClass() {
    {
        TSectionGuard guard(SettingsLock);
        GlobalSettings.Clear();
    }
    try {
        LoadSettings(true);
        UsePrivateEngineLockFolder(GetDataFolder());
        CreateDatabaseIfMissing(GlobalDBConnection);
        FHelper = StartThread<THelper>();
        FQueueDispatcher = StartThread<TQueueDispatcher>();
        FPipeComm = StartThread<TPipeComm>();
        FPipeServ = StartThread<TPipeServ>();
        WriteLogMessage(kSource, "Findlark started successfully", TLogMsgLevel::mlInfo);
    } catch (...) {
        StopResidentThreads();
        // Nothing is saved after a failed start: the hive keeps what it held, and
        // only the account's token, if one was made, is given back.
        std::uintptr_t token = 0;
        {
            TSectionGuard guard(SettingsLock);
            std::swap(token, GlobalSettings.RealTime.Token);
        }
        try {
            CloseLogonToken(token);
        } catch (...) {
        }
        throw;
    }
}

TMainClass::~TMainClass() {
    if (FDestroyed) return;
    try {
        Destroy();
    } catch (...) {
    }
}

void TMainClass::Destroy() {
    FDestroyed = true;
    if (IsCrawling()) {
        StopCrawling();
        WriteLogMessage(kSource, "Crawling forcibly finished", TLogMsgLevel::mlWarning);
    }
    FPipeServ.reset();
    WaitForActiveConnections();
    if (FPipeComm) FPipeComm->SendShutdown();
    StopResidentThreads();
    SaveSettings(TSaveScope::ssFinal);
}

void TMainClass::StopResidentThreads() {
    // Resetting a pointer terminates the thread and waits for it; the helper stores
    // the queued log messages once more on its way out.
    FPipeServ.reset();
    FPipeComm.reset();
    FQueueDispatcher.reset();
    FHelper.reset();
}

void WaitForActiveConnections() {
    std::int32_t active = ActiveConnections.load();
    if (active > 0)
        WriteLogMessage(kSource, "Shutting down active connections " + std::to_string(active), TLogMsgLevel::mlInfo);
    for (int i = 0; i < 30 && ActiveConnections.load() > 0; ++i) std::this_thread::sleep_for(std::chrono::seconds(1));
    active = ActiveConnections.load();
    if (active <= 0) {
        WriteLogMessage(kSource, "Clean shutdown has been completed", TLogMsgLevel::mlInfo);
        return;
    }
    WriteLogMessage(kSource, "Unable to shutdown " + std::to_string(active) + " active connections",
                    TLogMsgLevel::mlWarning);
    // The connections still open are cut off, so that no request thread outlives the
    // service; their threads end within moments.
    AbortActiveRequests();
    for (int i = 0; i < 50 && ActiveConnections.load() > 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

}  // namespace findlark::indexer
