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

#include "indexer/crawl/id_generator.h"
#include "indexer/crawl/index_statements.h"
#include "indexer/database/database.h"
#include "indexer/database/query.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/storage/connection.h"
#include "indexer/storage/schema.h"

namespace {

using namespace findlark;
using namespace findlark::indexer;
namespace fs = std::filesystem;

constexpr int kFoldersPerShare = 100;
constexpr int kFilesPerFolder = 99;  // a share is 10,000 rows: 100 folders and their files

double PeakMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct TResult {
    double Seconds = 0;
    long Rows = 0;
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
    db::TTransaction transaction(database);
    std::int32_t hostId = 0;
    db::RunUnitOfWork(transaction, [&] {
        TIdGenerator hosts(transaction, kHostsGenerator);
        hostId = hosts.Next();
        db::TQuery insertHost(transaction);
        insertHost.SetSQL(kInsertHostSql);
        insertHost.SetInteger("ID", hostId);
        insertHost.SetString("HOST_NAME", "\\\\BENCH");
        insertHost.Execute();
    });

    TIdGenerator folders(transaction, kFoldersGenerator);
    db::TQuery insertFolder(transaction), insertFile(transaction);
    insertFolder.SetSQL(kInsertFolderSql);
    insertFile.SetSQL(kInsertFileSql);
    const auto start = std::chrono::steady_clock::now();
    long written = 0;
    for (int share = 0; written < rows; ++share) {
        db::RunUnitOfWork(transaction, [&] {
            const std::int32_t root = folders.Next();
            insertFolder.SetInteger("HOST_ID", hostId);
            insertFolder.SetInteger("ID", root);
            insertFolder.SetString("NAME", "share" + std::to_string(share));
            insertFolder.SetNull("PARENT_ID");
            insertFolder.Execute();
            ++written;
            for (int f = 0; f < kFoldersPerShare && written < rows; ++f) {
                const std::int32_t id = folders.Next();
                insertFolder.SetInteger("ID", id);
                insertFolder.SetString("NAME", "folder " + std::to_string(f));
                insertFolder.SetInteger("PARENT_ID", root);
                insertFolder.Execute();
                ++written;
                for (int file = 0; file < kFilesPerFolder && written < rows; ++file) {
                    insertFile.SetInteger("FOLDER_ID", id);
                    insertFile.SetString("FILE_NAME", "document " + std::to_string(file) + ".pdf");
                    insertFile.SetInt64("FILE_SIZE", 1000 + file);
                    insertFile.SetInteger("ATTRS", 0x20);
                    insertFile.SetString("FILE_EXTN", "pdf");
                    insertFile.SetDateTime("FILE_DATE", 45000.5);
                    insertFile.Execute();
                    ++written;
                }
            }
        });
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    return {elapsed.count(), written};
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
            std::printf("%-10ld %-13s %10.2f %12.0f %14.1f\n", result.Rows, forced ? "on" : "off", result.Seconds,
                        static_cast<double>(result.Rows) / result.Seconds, PeakMegabytes());
            std::fflush(stdout);
        }
    }
    fs::remove_all(base);
    return 0;
}
