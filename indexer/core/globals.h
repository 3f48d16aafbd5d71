#pragma once
// The process-wide state of the service. The main object has no fields of its own:
// everything the threads share lives here, each piece guarded as its comment says.

#include <atomic>
#include <cstdint>

#include "indexer/core/lockable_queue.h"
#include "indexer/crawl/host_item.h"
#include "platform/sync.h"
#include "shared/common/settings.h"

namespace findlark::indexer {

// Guarded by SettingsLock, including its RealTime part. Readers that need a
// consistent view copy the whole record under the lock and work on the copy.
extern TSettings GlobalSettings;
extern TReentrantCriticalSection SettingsLock;

// Written once by LoadSettings before any worker thread exists; read without a lock.
extern TDBConnection GlobalDBConnection;

// Used by the control pipe thread only.
extern TRuntimeInfo GlobalRuntimeInfo;

class TNetworkBrowser;

// Computers waiting to be crawled, each batch ended by the end marker; guarded by
// its own lock.
extern TLockableQueue<THostItem> HostQueue;

// The running network browser, or nothing; guarded by BrowserLock.
extern TNetworkBrowser* NetworkBrowser;

// Log records waiting for the helper thread to store them; guarded by its own lock.
extern TLockableQueue<TLogRecord> LogQueue;

// Changed only by atomic increment and decrement in the threads they count.
extern std::atomic<std::int32_t> ActiveHostBrowsers;
extern std::atomic<std::int32_t> ActiveConnections;

// Set to stop a running crawl; read by the crawl threads at their check points.
extern std::atomic<bool> CrawlStopRequested;

// Guards the reference to the running network browser (crawl control).
extern TCriticalSection BrowserLock;

// The service's name: the source of start-up messages and the system log's ident.
inline constexpr const char* kServiceName = "Findlark";

}  // namespace findlark::indexer
