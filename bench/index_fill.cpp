/*
 * Writes a made-up network into the index. Each computer row goes in its own unit of work, then
 * each share goes in one unit of work with its root folder, its folders and all their files. Host
 * and folder ids come from the two generators in the order rows are written. The three prepared
 * statements are reused, with their parameters set again for every row. The stem, extension and
 * date helpers are exported so callers can predict which rows they will find.
 */
#include "bench/index_fill.h"

#include <cstdio>

#include "indexer/crawl/id_generator.h"
#include "indexer/crawl/index_statements.h"
#include "indexer/database/database.h"
#include "indexer/database/query.h"
#include "indexer/database/unit_of_work.h"

namespace findlark::indexer {
namespace {

constexpr const char* kStems[] = {"report", "photo", "notes", "song"};
constexpr const char* kExtensions[] = {"pdf", "jpg", "txt", "mp3"};

// %02d pads to at least two digits: 3 gives "03", while 123 stays "123".
std::string TwoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

}  // namespace

// n must be at least 1. The cycle has period four, so n = 1, 5 and 9 give report, and n = 6 gives
// photo.
const char* FillStem(int n) { return kStems[(n - 1) % 4]; }
const char* FillExtension(int n) { return kExtensions[(n - 1) % 4]; }
TDateTime FillFileDate(int n) { return EncodeDateTime({2020, 1, 1, 12, 0, 0, 0}) + n; }

TFillResult FillIndex(db::TDatabase& database, const TFillShape& shape) {
    TFillResult result;
    db::TTransaction transaction(database);
    TIdGenerator hosts(transaction, kHostsGenerator);
    TIdGenerator folders(transaction, kFoldersGenerator);
    db::TQuery insertHost(transaction), insertFolder(transaction), insertFile(transaction);
    insertHost.SetSQL("INSERT INTO HOSTS (ID, HOST_NAME, ALIVE) VALUES (:ID, :HOST_NAME, :ALIVE)");
    insertFolder.SetSQL(kInsertFolderSql);
    insertFile.SetSQL(kInsertFileSql);

    // Rows per computer are 1 + shares × (1 + folders + folders × files); the default shape gives
    // 1 + 1 + 100 + 9,900 = 10,002.
    for (int h = 1; h <= shape.Computers; ++h) {
        std::int32_t hostId = 0;
        db::RunUnitOfWork(transaction, [&] {
            hostId = hosts.Next();
            insertHost.SetInteger("ID", hostId);
            insertHost.SetString("HOST_NAME", "\\\\PC" + TwoDigits(h));
            insertHost.SetInteger("ALIVE", h % 2);
            insertHost.Execute();
            ++result.Rows;
        });
        for (int s = 1; s <= shape.SharesPerComputer; ++s) {
            db::RunUnitOfWork(transaction, [&] {
                const std::int32_t root = folders.Next();
                // HOST_ID is bound once per share; the folder rows below change only ID, NAME and
                // PARENT_ID and rely on it staying bound.
                insertFolder.SetInteger("HOST_ID", hostId);
                insertFolder.SetInteger("ID", root);
                insertFolder.SetString("NAME", "share" + std::to_string(s));
                insertFolder.SetNull("PARENT_ID");
                insertFolder.Execute();
                ++result.Rows;
                for (int f = 1; f <= shape.FoldersPerShare; ++f) {
                    const std::int32_t id = folders.Next();
                    insertFolder.SetInteger("ID", id);
                    insertFolder.SetString("NAME", "folder " + std::to_string(f));
                    insertFolder.SetInteger("PARENT_ID", root);
                    insertFolder.Execute();
                    ++result.Rows;
                    // Built once per folder: with h = 2, s = 1, f = 7 and n = 6 the file is
                    // photo-2-1-7-6.jpg, 6,000 bytes, extension jpg.
                    const std::string suffix =
                        "-" + std::to_string(h) + "-" + std::to_string(s) + "-" + std::to_string(f) + "-";
                    for (int n = 1; n <= shape.FilesPerFolder; ++n) {
                        insertFile.SetInteger("FOLDER_ID", id);
                        insertFile.SetString("FILE_NAME",
                                             FillStem(n) + suffix + std::to_string(n) + "." + FillExtension(n));
                        insertFile.SetInt64("FILE_SIZE", static_cast<std::int64_t>(n) * 1000);
                        insertFile.SetInteger("ATTRS", 0x20);
                        insertFile.SetString("FILE_EXTN", FillExtension(n));
                        insertFile.SetDateTime("FILE_DATE", FillFileDate(n));
                        insertFile.Execute();
                        ++result.Rows;
                        ++result.Files;
                    }
                }
            });
        }
    }
    return result;
}

}  // namespace findlark::indexer
