/*
 * Defines the shared state declared in the header: no network browser yet, both counters at zero,
 * and the stop flag cleared.
 */
#include "indexer/core/globals.h"

namespace findlark::indexer {

TSettings GlobalSettings;
TReentrantCriticalSection SettingsLock;
TDBConnection GlobalDBConnection;
TRuntimeInfo GlobalRuntimeInfo;
TLockableQueue<THostItem> HostQueue;
TNetworkBrowser* NetworkBrowser = nullptr;
TLockableQueue<TLogRecord> LogQueue;
std::atomic<std::int32_t> ActiveHostBrowsers{0};
std::atomic<std::int32_t> ActiveConnections{0};
std::atomic<bool> CrawlStopRequested{false};
TCriticalSection BrowserLock;

}  // namespace findlark::indexer
