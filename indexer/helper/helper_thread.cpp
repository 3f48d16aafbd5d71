/*
 * Runs the helper loop. It opens its own database connection, one transaction and a prepared
 * EVENTLOG insert. It then ticks about once a second until terminated, and FCounter decides which
 * periodic jobs run on each tick.
 */
#include "indexer/helper/helper_thread.h"

#include <chrono>

#include "indexer/core/globals.h"
#include "indexer/crawl/schedule.h"
#include "indexer/ping/scheduled_pinging.h"
#include "indexer/logging/log.h"
#include "indexer/storage/connection.h"
#include "indexer/storage/maintenance.h"

namespace findlark::indexer {

void THelper::DoExecute() {
    FDB = std::make_unique<db::TDatabase>(ConnectionParams(GlobalDBConnection));
    WriteLogMessage(GetThreadName(), DatabaseSizeMessage(GlobalDBConnection.PrimaryDatabase, FDB->Info()),
                    TLogMsgLevel::mlInfo);
    FTR = std::make_unique<db::TTransaction>(*FDB);
    FQueryLog = std::make_unique<db::TQuery>(*FTR);
    FQueryLog->SetSQL(kInsertEventSql);
    FQueryLog->Prepare();

    // With FCounter at 0 every modulo test holds, so the first cycle runs every job at once, and
    // PingPassDue also grants its pass at 0.
    FCounter = 0;
    while (!Terminated()) {
        FlushLogQueue(*FTR, *FQueryLog);
        if (FCounter % 3600 == 0) RemoveExpiredHosts(*FTR);
        if (FCounter % 60 == 0) {
            UpdateDbInfo(*FDB);
            CheckSchedule();
        }
        ScheduledPinging(FCounter, *FTR, *this);
        SleepUnlessTerminated(std::chrono::milliseconds(1000));
        ++FCounter;
    }
    // Stores the messages queued during the last cycle and sleep.
    FlushLogQueue(*FTR, *FQueryLog);
}

}  // namespace findlark::indexer
