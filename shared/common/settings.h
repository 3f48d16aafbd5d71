#pragma once
// The records that the indexer, the console, the search client and the web module
// share. Strings are UTF-8; Clear() sets every number to 0 and every string empty.

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "shared/common/datetime.h"

namespace findlark {

// Stored in the event-log table and sent to the console: the numbers are fixed.
enum class TLogMsgLevel : std::uint8_t { mlError = 0, mlWarning = 1, mlInfo = 2 };

// A zero-terminated text of at most 255 UTF-16 code units.
inline constexpr std::size_t kLogMsgUnits = 256;
using TLogMsg = char16_t[kLogMsgUnits];

// A plain value with no references, copied into queues by value.
struct TLogRecord {
    TLogMsg FMsg{};
    TLogMsgLevel FMsgLevel = TLogMsgLevel::mlError;

    void Clear() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
};
static_assert(std::is_trivially_copyable_v<TLogRecord>);
static_assert(std::is_standard_layout_v<TLogRecord>);

// How the indexer reaches its database.
struct TDBConnection {
    std::string PrimaryDatabase;  // full path of the database file
    std::string ClientLib;        // file name or path of the client library to load
    std::string UserName;
    std::string Password;

    void Clear() { *this = TDBConnection{}; }
    friend bool operator==(const TDBConnection&, const TDBConnection&) = default;
};

enum class TCrawlingMode : std::uint8_t { cmComplete = 0, cmIncremental = 1 };

// The indexer's run-time values that live beside its settings but never travel.
struct TRealTimeSettings {
    TDateTime LastCompleteCrawl = 0;     // anchors the complete-crawl schedule; 0 = none
    TDateTime LastIncrementalCrawl = 0;  // the same for incremental crawls
    std::uintptr_t Token = 0;            // logon token handle crawling uses; 0 = none
    TCrawlingMode LastCrawlingMode = TCrawlingMode::cmComplete;
    std::string DbName;       // path of the open database file
    std::uint32_t DbSize = 0;  // bytes, modulo 2^32

    void Clear() { *this = TRealTimeSettings{}; }
    friend bool operator==(const TRealTimeSettings&, const TRealTimeSettings&) = default;
};

// The configuration as the console edits it and the control pipe carries it. The
// list fields are comma text (see comma_text.h).
struct TSettings {
    std::string LogonDomain;    // empty: the local computer
    std::string LogonUserName;  // empty: the service's own account
    std::string LogonPassword;
    std::int32_t NumOfThreads = 0;
    std::int32_t FileTypesToBeIndexedMode = 0;  // 0 any, 1 listed only, 2 all but listed
    std::string FileTypesToBeIndexedList;
    std::int32_t ComputersToBeIndexedMode = 0;  // 0 network, 1 all but listed, 2 listed, 3 IP ranges
    std::string ComputersToBeIndexedList;
    std::int32_t SharedFoldersToBeIndexed = 0;  // 0 common and hidden, 1 common, 2 hidden
    std::int32_t FoldersToBeIndexedMode = 0;    // 0 any, 1 listed only, 2 all but listed
    std::string FoldersToBeIndexedList;
    std::int32_t CompleteCrawlInterval = 0;
    std::int32_t CompleteCrawlMultiplier = 0;  // 0 hours, 1 days, 2 weeks, 3 minutes
    std::int32_t IncrementalCrawlInterval = 0;  // 0 switches incremental crawls off
    std::int32_t IncrementalCrawlMultiplier = 0;
    std::int32_t PersistenceInterval = 0;
    std::int32_t PersistenceMultiplier = 0;
    std::int32_t PingMethod = 0;  // 0 all in turn, 1 ICMP, 2 NetBIOS, 3 ARP
    std::int32_t PingInterval = 0;  // minutes between ping passes
    std::int32_t PingTimeOut = 0;   // milliseconds per answer
    std::int32_t PingRetries = 0;   // attempts per method

    void Clear() { *this = TSettings{}; }
    friend bool operator==(const TSettings&, const TSettings&) = default;
};

// What the indexer reports about itself to the console.
struct TRuntimeInfo {
    std::string CurrentUserName;
    TDateTime LastCompleteCrawl = 0;
    TDateTime SchedCompleteCrawl = 0;  // 0: none scheduled
    TDateTime SchedIncrementalCrawl = 0;
    TDateTime LastIncrementalCrawl = 0;
    bool CompleteCrawlInProgress = false;
    bool IncrementalCrawlInProgress = false;
    std::string DbName;
    std::uint32_t DbSize = 0;  // bytes

    void Clear() { *this = TRuntimeInfo{}; }
    friend bool operator==(const TRuntimeInfo&, const TRuntimeInfo&) = default;
};

namespace indexer {

// The indexer's own settings record: the shared layout plus its run-time part, which
// never crosses a process boundary.
struct TSettings : findlark::TSettings {
    TRealTimeSettings RealTime;

    void Clear() { *this = TSettings{}; }
    friend bool operator==(const TSettings&, const TSettings&) = default;
};

}  // namespace indexer
}  // namespace findlark
