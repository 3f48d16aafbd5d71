#pragma once
// Crawls one computer: checks that it answers, lists its shares with the crawl
// account's credentials, and walks every wanted share, writing the computer, its
// folders and its files into the index through its own database connection, one
// transaction per share. Frees itself when its work ends.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "indexer/core/base_thread.h"
#include "indexer/crawl/host_item.h"
#include "indexer/crawl/id_generator.h"
#include "indexer/crawl/masks.h"
#include "indexer/database/database.h"
#include "indexer/database/query.h"
#include "indexer/database/transaction.h"
#include "indexer/smb/smb_session.h"

namespace findlark::indexer {

// Folders deeper than this below their share are recorded but not entered: a server
// whose links form a cycle cannot keep a crawl walking for ever.
inline constexpr int kMaxFolderDepth = 64;

class THostBrowser : public TBaseThread {
public:
    // The dispatcher has counted the browser in ActiveHostBrowsers already; the
    // browser counts itself out when its work ends.
    THostBrowser(const THostItem& item, std::uintptr_t token, const TSettings& settings);
    std::string GetThreadName() const override { return "Host browser"; }

protected:
    void DoExecute() override;

private:
    bool StopRequested() const;
    std::vector<std::string> ListShares();
    void CrawlHost();
    bool WriteComputerRow();
    void IndexShare(const std::string& share);
    void IndexFolder(const std::string& path, const std::string& name, std::int32_t parentId, bool forced,
                     std::int64_t& counter, int depth);
    void IndexFile(const TSmbEntry& entry, std::int32_t folderId);

    std::uintptr_t FToken;
    THostItem FHostItem;
    std::int32_t FHostId = 0;
    std::unique_ptr<db::TDatabase> FDB;
    std::unique_ptr<db::TTransaction> FTR;
    TSettings FLS;
    std::unique_ptr<db::TQuery> FQueryInsertFolder;
    std::unique_ptr<db::TQuery> FQueryInsertFile;
    std::unique_ptr<TIdGenerator> FFolderIds;
    std::vector<TMask> FFileMasks;
    std::vector<TMask> FolderMasks;
    std::unique_ptr<TSmbSession> FSession;
};

// "\\PC01" -> "PC01": the name as the SMB client wants it.
std::string HostWithoutBackslashes(const std::string& name);

}  // namespace findlark::indexer
