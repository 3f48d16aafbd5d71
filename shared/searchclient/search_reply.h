#pragma once
// The replies of the search socket: the body is an error text or a zlib-compressed
// value stream that starts with the stream version 1; every list is preceded by its
// number of fields per row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/bytes.h"
#include "shared/common/datetime.h"
#include "shared/searchclient/search_request.h"

namespace findlark {

// Windows attribute bits: folder rows carry exactly this value.
inline constexpr std::uint32_t kFolderAttributes = 16;

// One search result: a file, or a folder (size 0, attributes 16, the time of the
// query as date).
struct TSearchResultRow {
    std::string Path;      // share and folders down to the entry, each followed by "\"; empty at a share's root
    std::string Name;
    std::int64_t Size = 0;  // bytes
    TDateTime Date = 0;     // last write, local time
    std::uint32_t Attributes = 0;
    std::string Computer;  // with its leading "\\"
    bool Alive = false;

    bool IsFolder() const { return Attributes == kFolderAttributes; }
    // Computer, "\", path and name: \\PC1\share\docs\report.pdf
    std::string FullName() const;
    friend bool operator==(const TSearchResultRow&, const TSearchResultRow&) = default;
};

struct TBrowseComputer {
    std::int32_t Id = 0;
    std::string Name;       // with its leading "\\"
    TDateTime LastScan = 0;  // when its last crawl wrote it
    bool Alive = false;
    friend bool operator==(const TBrowseComputer&, const TBrowseComputer&) = default;
};

struct TBrowseFile {
    std::string Name;
    std::int64_t Size = 0;
    friend bool operator==(const TBrowseFile&, const TBrowseFile&) = default;
};

struct TBrowseFolder {
    std::int32_t HostId = 0;
    std::int32_t FolderId = 0;
    std::string Name;
    std::int32_t ParentId = 0;  // 0 for a share
    friend bool operator==(const TBrowseFolder&, const TBrowseFolder&) = default;
};

struct TBrowseReply {
    std::vector<TBrowseComputer> Computers;
    // Only when a folder was asked for: its full path (\\PC1\share\docs\) and files.
    std::optional<std::string> FolderPath;
    std::vector<TBrowseFile> Files;
    // When a computer was asked for: its shares, or the subfolders of the folder.
    std::vector<TBrowseFolder> Folders;
    friend bool operator==(const TBrowseReply&, const TBrowseReply&) = default;
};

// Read a reply body as SendRequest returns it (an error body raises
// ESearchServerError with its whole text). The checks come in this order: the zlib
// layer (EZDecompressionError), the version ("Unsupported stream version"), each
// field count ("Unexpected number of fields"), then the values themselves
// (EValueStreamError); data after the reply's end raises ESearchReplyError.
std::vector<TSearchResultRow> ReadSearchReply(TBytes body);
// The parts present depend on the ids the request carried.
TBrowseReply ReadBrowseReply(TBytes body, const TBrowseParams& params);

}  // namespace findlark
