/*
 * Runs the helper thread's periodic database chores. RemoveExpiredHosts reads the persistence
 * interval under the settings lock, then deletes the hosts whose last scan is at least that many
 * minutes old. The two size functions both compute page size times allocated pages, one for the
 * log and one for the shared run-time settings.
 */
#include "indexer/storage/maintenance.h"

#include "indexer/core/globals.h"
#include "indexer/database/query.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/logging/log.h"
#include "platform/text_case.h"
#include "shared/common/interval.h"

namespace findlark::indexer {
namespace {
constexpr const char* kSource = "Helper";
}

void RemoveExpiredHosts(db::TTransaction& transaction) {
    std::int32_t minutes = 0;
    {
        TSectionGuard guard(SettingsLock);
        minutes = IntervalToMinutes(GlobalSettings.PersistenceInterval, GlobalSettings.PersistenceMultiplier);
    }
    // With 0 or fewer minutes, the delete condition would match every host, so nothing runs.
    if (minutes < 1) {
        WriteLogMessage(kSource, "Unable to remove expired records due to a wrong persistence interval",
                        TLogMsgLevel::mlWarning);
        return;
    }
    db::RunUnitOfWork(transaction, [&] {
        db::TQuery expire(transaction);
        expire.SetSQL(kExpireHostsSql);
        expire.SetInteger("TS", minutes);
        expire.Execute();
        const std::uint64_t deleted = expire.RowsAffected();
        if (deleted > 0)
            WriteLogMessage(kSource, "DB cleanup: " + std::to_string(deleted) + " computers have been deleted",
                            TLogMsgLevel::mlInfo);
    });
}

std::string DatabaseSizeMessage(const std::string& databasePath, const db::TDatabaseInfo& info) {
    const auto slash = databasePath.rfind('/');
    const std::string fileName = slash == std::string::npos ? databasePath : databasePath.substr(slash + 1);
    // Multiplied in 64 bits, then rounded down: 4096 bytes × 2560 pages = 10485760 bytes, which
    // gives 10 MB.
    const std::uint64_t megabytes = static_cast<std::uint64_t>(info.PageSize) * info.AllocatedPages / 1048576;
    return "Database: " + UpperCase(fileName) + " (size " + std::to_string(megabytes) + " MB)";
}

void UpdateDbInfo(db::TDatabase& database) {
    // Info is read before the settings lock is taken, so the database call never runs while
    // holding it.
    const db::TDatabaseInfo info = database.Info();
    TSectionGuard guard(SettingsLock);
    GlobalSettings.RealTime.DbName = database.Params().Database;
    GlobalSettings.RealTime.DbSize =
        static_cast<std::uint32_t>(static_cast<std::uint64_t>(info.PageSize) * info.AllocatedPages);
}

}  // namespace findlark::indexer
