/*
 * Crawls one computer on its own thread. DoExecute pings the computer and builds the masks.
 * ListShares opens an SMB session with the token's credentials, and CrawlHost opens a database
 * connection and one transaction object. WriteComputerRow replaces or skips the computer's row,
 * then each share is walked through IndexShare, IndexFolder and IndexFile. The folder and file
 * inserts and the folder id generator are prepared once and reused for every share. Stops are seen
 * through CrawlStopRequested and the thread's own termination.
 */
#include "indexer/crawl/host_browser.h"

#include <cerrno>

#include "indexer/core/globals.h"
#include "indexer/crawl/filters.h"
#include "indexer/crawl/index_statements.h"
#include "indexer/database/unit_of_work.h"
#include "indexer/logging/log.h"
#include "indexer/ping/ping_host.h"
#include "indexer/storage/connection.h"
#include "platform/logon/logon.h"

namespace findlark::indexer {
namespace {

// Thrown to abandon a computer without a log entry.
struct TSkipComputer {};

// A share list that failed for one of these reasons says that the computer cannot be
// read with these credentials at all: guessing share names would only replace its
// index with an empty one.
bool ComputerUnreadable(int code) {
    switch (code) {
        case EACCES:
        case EPERM:
        case ECONNREFUSED:
        case ECONNRESET:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ENETUNREACH:
        case ETIMEDOUT:
        case ENOENT:
        case ECANCELED:
            return true;
        default:
            return false;
    }
}

std::vector<TMask> MasksFor(std::int32_t mode, const std::string& list) {
    if ((mode == 1 || mode == 2) && !list.empty()) return MakeMaskList(list);
    return {};
}

}  // namespace

std::string HostWithoutBackslashes(const std::string& name) {
    return name.rfind("\\\\", 0) == 0 ? name.substr(2) : name;
}

THostBrowser::THostBrowser(const THostItem& item, std::uintptr_t token, const TSettings& settings)
    : FToken(token), FHostItem(item), FLS(settings) {}

bool THostBrowser::StopRequested() const { return CrawlStopRequested.load() || Terminated(); }

void THostBrowser::DoExecute() {
    struct TCountedOut {
        // The decrement runs on every way out of DoExecute, early returns and exceptions included,
        // balancing the dispatcher's increment.
        ~TCountedOut() { --ActiveHostBrowsers; }
    } countedOut;
    SetLowestThreadPriority();
    if (CrawlStopRequested.load()) return;
    // A computer that does not answer ends the thread silently, leaving its index rows untouched.
    if (!PingHost(FHostItem.HostName(), FLS.PingRetries, FLS.PingTimeOut, FLS.PingMethod)) return;
    FFileMasks = MasksFor(FLS.FileTypesToBeIndexedMode, FLS.FileTypesToBeIndexedList);
    FolderMasks = MasksFor(FLS.FoldersToBeIndexedMode, FLS.FoldersToBeIndexedList);
    if (CrawlStopRequested.load()) return;
    // A zero token gives no account to read shares as, so the warning is logged and nothing is
    // written.
    if (FToken == 0) {
        WriteLogMessage(GetThreadName(), "An interactive user account needed", TLogMsgLevel::mlWarning);
        return;
    }
    CrawlHost();
}

std::vector<std::string> THostBrowser::ListShares() {
    std::vector<std::string> shares;
    TLogonCredentials credentials;
    try {
        credentials = TokenCredentials(FToken);
    } catch (const Exception&) {
        return shares;  // the account's token is gone: nothing can be read as it
    }
    int failure = 0;
    try {
        TSmbOptions options;
        options.StopRequested = [this] { return StopRequested(); };
        FSession = std::make_unique<TSmbSession>(
            TSmbCredentials{credentials.Domain == "." ? "" : credentials.Domain, credentials.UserName,
                            credentials.Password},
            options);
        for (const TSmbShare& share : FSession->ListShares(HostWithoutBackslashes(FHostItem.HostName()))) {
            // Only these three share types are dropped; every other type is kept.
            if (share.Type == kSharePrintQueue || share.Type == kShareDevice || share.Type == kShareIpc) continue;
            shares.push_back(share.Name);
        }
    } catch (const ESmbError& error) {
        // A helper that failed (it could not start, crashed, hung or answered
        // garbage) fails the computer; an answer of the computer does not.
        if (!FSession || !FSession->Alive()) throw;
        // With the session still alive, the error code is kept to decide below whether to guess
        // shares. It stays 0 when listing succeeded.
        failure = error.Code();
    }
    if (shares.empty() && !ComputerUnreadable(failure) &&
        (FLS.SharedFoldersToBeIndexed == 0 || FLS.SharedFoldersToBeIndexed == 2)) {
        // An empty list whose failure is not one of the unreadable codes, a plain empty answer
        // (code 0) included, makes the browser try the drive shares A$ through Z$. This happens
        // only when hidden shares are wanted, in mode 0 or 2.
        for (char drive = 'A'; drive <= 'Z'; ++drive) shares.push_back(std::string(1, drive) + "$");
    }
    return shares;
}

void THostBrowser::CrawlHost() {
    try {
        const std::vector<std::string> shares = ListShares();
        // Without shares, no database connection is opened and the computer's old rows stay as
        // they are.
        if (shares.empty()) return;
        FDB = std::make_unique<db::TDatabase>(ConnectionParams(GlobalDBConnection));
        FTR = std::make_unique<db::TTransaction>(*FDB);
        FQueryInsertFolder = std::make_unique<db::TQuery>(*FTR);
        FQueryInsertFolder->SetSQL(kInsertFolderSql);
        // In incremental mode a computer already indexed stops here, before the file query and
        // folder generator exist.
        if (!WriteComputerRow()) return;
        FQueryInsertFile = std::make_unique<db::TQuery>(*FTR);
        FQueryInsertFile->SetSQL(kInsertFileSql);
        FFolderIds = std::make_unique<TIdGenerator>(*FTR, kFoldersGenerator);
        for (const std::string& share : shares) {
            // Continuing rather than breaking skips every remaining share without calling
            // IndexShare.
            if (StopRequested()) continue;
            IndexShare(share);
        }
    } catch (const std::exception& error) {
        // Any open share's work is rolled back before the error is either swallowed for a stop or
        // reported.
        if (FTR) db::RollbackQuietly(*FTR);
        if (StopRequested()) return;  // a stop is no failure of the computer
        WriteLogMessage(GetThreadName(), std::string("Enumerating resources failed: ") + error.what(),
                        TLogMsgLevel::mlError);
        // Rethrown, so TBaseThread::Execute logs it again as an unexpected exception and the
        // thread ends.
        throw;
    }
}

bool THostBrowser::WriteComputerRow() {
    const std::string name = FHostItem.HostName();
    try {
        db::RunUnitOfWork(*FTR, [&] {
            db::TQuery query(*FTR);
            // Complete mode deletes the computer's old row before inserting a new one. Incremental
            // mode counts existing rows and skips the computer when there are any.
            if (FHostItem.FCrawlingMode == TCrawlingMode::cmComplete) {
                query.SetSQL(kDeleteHostSql);
                query.SetString("HOST_NAME", name);
                query.Execute();
            } else {
                query.SetSQL(kCountHostSql);
                query.SetString("HOST_NAME", name);
                query.Open();
                // "Skipping computer in incremental mode": it is in the index already.
                if (query.AsInt64(0) > 0) throw TSkipComputer{};
            }
            // A generator is built just for this one id. The folder generator lives in a field
            // because every folder uses it.
            FHostId = TIdGenerator(*FTR, kHostsGenerator).Next();
            db::TQuery insert(*FTR);
            insert.SetSQL(kInsertHostSql);
            insert.SetInteger("ID", FHostId);
            insert.SetString("HOST_NAME", name);
            insert.Execute();
        });
    } catch (const TSkipComputer&) {
        return false;
    }
    return true;
}

void THostBrowser::IndexShare(const std::string& share) {
    // Each share gets its own transaction, so a share rolled back leaves earlier committed shares
    // in place.
    FTR->Start();
    std::int64_t counter = 0;
    // An unwanted share or a dead session still starts a transaction, which is rolled back with no
    // rows.
    if (ShareWanted(share, FLS.SharedFoldersToBeIndexed) && FSession && FSession->Alive())
        IndexFolder(FHostItem.HostName() + "\\" + share, share, 0, false, counter, 0);
    // A share walked to its end is kept when it held a file entry; one cut short by
    // a stop is not kept half.
    if (counter > 0 && !StopRequested())
        FTR->Commit();
    else
        FTR->Rollback();
}

void THostBrowser::IndexFolder(const std::string& path, const std::string& name, std::int32_t parentId, bool forced,
                               std::int64_t& counter, int depth) {
    // In mode 1, children of an included folder arrive forced, so a matched folder's whole subtree
    // is indexed without checking names again. In mode 2, each child is checked on its own.
    const bool included = forced || FolderIncluded(name, FLS.FoldersToBeIndexedMode, FolderMasks);
    if (CrawlStopRequested.load() || !included) return;
    const std::int32_t id = FFolderIds->Next();
    FQueryInsertFolder->SetInteger("HOST_ID", FHostId);
    FQueryInsertFolder->SetInteger("ID", id);
    FQueryInsertFolder->SetString("NAME", name);
    // The share's root has parent 0 and is stored with a NULL parent.
    if (parentId == 0)
        FQueryInsertFolder->SetNull("PARENT_ID");
    else
        FQueryInsertFolder->SetInteger("PARENT_ID", parentId);
    FQueryInsertFolder->Execute();
    // The root is depth 0, so folder rows go down to depth 64 inclusive, and only the deepest are
    // not listed.
    if (depth >= kMaxFolderDepth) return;

    std::vector<TSmbEntry> entries;
    try {
        entries = FSession->ListFolder(path);
    } catch (const ESmbError&) {
        // A folder that cannot be listed keeps its row and gets no children; a
        // session that is gone fails the computer.
        if (!FSession->Alive()) throw;
        return;
    }
    for (const TSmbEntry& entry : entries) {
        if (entry.IsDirectory()) {
            IndexFolder(path + "\\" + entry.Name, entry.Name, id, FLS.FoldersToBeIndexedMode == 1, counter, depth + 1);
        } else {
            IndexFile(entry, id);
            // Counted after IndexFile returns, whatever it decided about the entry.
            ++counter;
        }
    }
}

void THostBrowser::IndexFile(const TSmbEntry& entry, std::int32_t folderId) {
    // The file name is matched as listed. The extension, at most four characters, is upper-cased
    // by the insert statement.
    if (!FileIncluded(entry.Name, FLS.FileTypesToBeIndexedMode, FFileMasks) || CrawlStopRequested.load()) return;
    FQueryInsertFile->SetInteger("FOLDER_ID", folderId);
    FQueryInsertFile->SetString("FILE_NAME", entry.Name);
    FQueryInsertFile->SetInt64("FILE_SIZE", static_cast<std::int64_t>(entry.Size));
    FQueryInsertFile->SetInteger("ATTRS", static_cast<std::int32_t>(entry.Attributes));
    FQueryInsertFile->SetString("FILE_EXTN", ExtractExtension(entry.Name));
    FQueryInsertFile->SetDateTime("FILE_DATE", entry.LastWriteTime);
    FQueryInsertFile->Execute();
}

}  // namespace findlark::indexer
