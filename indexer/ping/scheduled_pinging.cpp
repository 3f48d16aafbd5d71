#include "indexer/ping/scheduled_pinging.h"

#include <chrono>
#include <exception>
#include <string>
#include <thread>
#include <vector>

#include "indexer/core/globals.h"
#include "indexer/database/query.h"
#include "indexer/database/transaction.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/logging/log.h"
#include "indexer/ping/pinger.h"
#include "platform/errors.h"

namespace findlark::indexer {
namespace {

constexpr const char* kSource = "Helper";
constexpr auto kPingerStartInterval = std::chrono::milliseconds(50);

struct TPingSettings {
    std::int32_t Method = 0;
    std::int32_t Interval = 0;
    std::int32_t TimeOut = 0;
    std::int32_t Retries = 0;
};

TPingSettings CopyPingSettings() {
    TSectionGuard guard(SettingsLock);
    return {GlobalSettings.PingMethod, GlobalSettings.PingInterval, GlobalSettings.PingTimeOut,
            GlobalSettings.PingRetries};
}

// Waits for the batch from the last started pinger to the first and writes each
// result. A pinger leaves the list only after its result has been written.
void WriteResults(std::vector<TThreadPtr<TPinger>>& pingers, db::TQuery& update) {
    while (!pingers.empty()) {
        TPinger& pinger = *pingers.back();
        update.SetInteger("ALIVE", pinger.WaitFor() == 1 ? 1 : 0);
        update.SetString("HOST_NAME", pinger.HostName());
        update.Execute();
        pingers.pop_back();
    }
}

void RunPass(db::TTransaction& transaction, const TPingSettings& settings, const TThread& helper) {
    db::RunUnitOfWork(transaction, [&] {
        db::TQuery hosts(transaction);
        hosts.SetSQL("SELECT HOST_NAME FROM HOSTS");
        hosts.Prepare();
        db::TQuery update(transaction);
        update.SetSQL("UPDATE HOSTS SET ALIVE = :ALIVE WHERE HOST_NAME = :HOST_NAME");
        update.Prepare();

        // Declared after the statements: on an error the pingers still listed are
        // terminated and waited for before anything else goes.
        std::vector<TThreadPtr<TPinger>> pingers;
        pingers.reserve(kPingBatchSize);
        hosts.Open();
        while (!hosts.Eof() && !helper.Terminated()) {
            while (pingers.size() < kPingBatchSize && !hosts.Eof() && !helper.Terminated()) {
                pingers.push_back(
                    StartThread<TPinger>(hosts.AsString(0), settings.TimeOut, settings.Method, settings.Retries));
                std::this_thread::sleep_for(kPingerStartInterval);
                hosts.Next();
            }
            WriteResults(pingers, update);
        }
        // Every batch is written in full before the loop looks at the helper again; a
        // pinger still listed here means its result was never written.
        if (!pingers.empty())
            throw Exception("There are unfinished pinger threads (" + std::to_string(pingers.size()) + ")");
        hosts.Close();
    });
}

void LogPassError(const std::string& text) noexcept {
    try {
        WriteLogMessage(kSource, "Unexpected exception: " + text, TLogMsgLevel::mlError);
    } catch (...) {
        // The log itself failed; the helper goes on all the same.
    }
}

}  // namespace

bool PingPassDue(std::uint32_t counter, std::int32_t intervalMinutes) {
    if (intervalMinutes <= 0) return counter == 0;
    return counter % (static_cast<std::uint64_t>(intervalMinutes) * 60u) == 0;
}

void ScheduledPinging(std::uint32_t counter, db::TTransaction& transaction, const TThread& helper) {
    const TPingSettings settings = CopyPingSettings();
    if (!PingPassDue(counter, settings.Interval)) return;
    try {
        WriteLogMessage(kSource, "Scheduled pinging of previously crawled computers", TLogMsgLevel::mlInfo);
        RunPass(transaction, settings, helper);
        WriteLogMessage(kSource, "Scheduled pinging has been finished", TLogMsgLevel::mlInfo);
    } catch (const std::exception& error) {
        LogPassError(error.what());
    } catch (...) {
        LogPassError("unknown error");
    }
}

}  // namespace findlark::indexer
