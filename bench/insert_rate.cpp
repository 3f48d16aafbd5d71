// Insert rate of the crawl's folders-and-files path: the statements the host
// browsers run, prepared once, one transaction per share, for several row counts
// with forced (synchronous) writes on and off.
//
//   findlark-bench-insert [rows ...]        (default: 100000 1000000)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/index_fill.h"
#include "indexer/database/database.h"
#include "indexer/storage/connection.h"
#include "indexer/storage/schema.h"

namespace {

using namespace findlark;
using namespace findlark::indexer;
namespace fs = std::filesystem;

double PeakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct TResult {
    double Seconds = 0;
    std::int64_t Rows = 0;
};

TResult Run(const fs::path& folder, long rows, bool forcedWrites) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    const TDBConnection connection{(folder / "bench.db").string(), "libfbclient.so.2", "SYSDBA", "quillborn"};
    CreateDatabaseIfMissing(connection);
    {
        // Forced writes are a property of the database, changed alone on it.
        db::TConnectionParams params = ConnectionParams(connection);
        params.ForcedWrites = forcedWrites;
        db::TDatabase database(params);
        database.Connect();
    }
    db::TDatabase database(ConnectionParams(connection));
    // Shares of 10,001 rows: the share, 100 folders and 9,900 files.
    TFillShape shape;
    shape.SharesPerComputer = static_cast<int>((rows + 10000) / 10001);
    const auto start = std::chrono::steady_clock::now();
    const TFillResult result = FillIndex(database, shape);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), result.Rows};
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<long> counts;
    for (int i = 1; i < argc; ++i) counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {100000, 1000000};

    const fs::path base = fs::temp_directory_path() / ("findlark-bench-insert-" + std::to_string(::getpid()));
    fs::create_directories(base);
    UsePrivateEngineLockFolder(base.string());
    std::printf("%-10s %-13s %10s %12s %14s\n", "rows", "forced writes", "seconds", "rows/s", "peak RSS (MB)");
    for (bool forced : {true, false}) {
        for (long rows : counts) {
            const TResult result = Run(base / "db", rows, forced);
            std::printf("%-10lld %-13s %10.2f %12.0f %14.1f\n", static_cast<long long>(result.Rows), forced ? "on" : "off", result.Seconds,
                        static_cast<double>(result.Rows) / result.Seconds, PeakMegabytes());
            std::fflush(stdout);
        }
    }
    fs::remove_all(base);
    return 0;
}
