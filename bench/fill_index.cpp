// Fills an index database with a made-up network for trying out searching and
// browsing, and for measuring them: creates the database when it is missing.
//
//   findlark-fill-index DATABASE [COMPUTERS [SHARES [FOLDERS [FILES]]]]
//
// The defaults make one computer with one share of 100 folders of 99 files.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/index_fill.h"
#include "indexer/database/database.h"
#include "indexer/storage/connection.h"
#include "indexer/storage/schema.h"
#include "platform/paths.h"

int main(int argc, char** argv) {
    using namespace findlark;
    using namespace findlark::indexer;
    if (argc < 2 || argc > 6) {
        std::fprintf(stderr, "Usage: %s DATABASE [COMPUTERS [SHARES [FOLDERS [FILES]]]]\n", argv[0]);
        return 2;
    }
    TFillShape shape;
    int* counts[] = {&shape.Computers, &shape.SharesPerComputer, &shape.FoldersPerShare, &shape.FilesPerFolder};
    for (int i = 2; i < argc; ++i) {
        *counts[i - 2] = std::atoi(argv[i]);
        if (*counts[i - 2] < 0) {
            std::fprintf(stderr, "Counts must not be negative: %s\n", argv[i]);
            return 2;
        }
    }
    try {
        const TDBConnection connection{argv[1], "libfbclient.so.2", "SYSDBA", "quillborn"};
        UsePrivateEngineLockFolder(ExtractFileDir(connection.PrimaryDatabase));
        CreateDatabaseIfMissing(connection);
        db::TDatabase database(ConnectionParams(connection));
        const TFillResult result = FillIndex(database, shape);
        std::printf("%lld rows, %lld files written to %s\n", static_cast<long long>(result.Rows),
                    static_cast<long long>(result.Files), argv[1]);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
