#pragma once
// The request documents of the search socket: srvsearch and srvbrowse, as UTF-8 XML
// with a declaration.

#include <cstdint>
#include <optional>
#include <string>

#include "shared/common/datetime.h"

namespace findlark {

enum class TSearchMode : std::int32_t { smFiles = 0, smFolders = 1, smFilesAndFolders = 2 };

// Sort keys: files by folder, name or size; folders by id or name (size gives no order).
enum class TSearchSort : std::int32_t { ssPath = 0, ssName = 1, ssSize = 2 };

// The parameters of srvsearch with the server's defaults. The five first are always
// sent; each of the size and date bounds goes out only when it holds a value (the
// desktop client sends none of them, the web module all four).
struct TSearchParams {
    std::int32_t Limit = 25;
    std::int32_t Skip = 0;
    std::int32_t Mode = static_cast<std::int32_t>(TSearchMode::smFiles);
    std::int32_t Sort = static_cast<std::int32_t>(TSearchSort::ssPath);
    std::int32_t Active = 0;  // 1: only computers marked alive
    std::optional<std::int64_t> SizeFrom;   // bytes; 0 or less: no bound
    std::optional<std::int64_t> SizeTo;
    std::optional<TDateTime> MDateFrom;     // modification day; 0: no bound
    std::optional<TDateTime> MDateTo;
    std::string Query;       // name pattern with * and ?, or a part of a name
    std::string Extensions;  // empty, "*", or the quoted list of extension_list.h
};

// Which folder to list: -1 for none. With HostId alone, the computer's shares.
struct TBrowseParams {
    std::int32_t HostId = -1;
    std::int32_t FolderId = -1;
};

std::string BuildSearchRequest(const TSearchParams& params);
std::string BuildBrowseRequest(const TBrowseParams& params);

}  // namespace findlark
