#pragma once
// Which shares, folders and files a crawl indexes, by the settings' modes and masks.

#include <string>
#include <string_view>
#include <vector>

#include "indexer/crawl/masks.h"

namespace findlark::indexer {

// By SharedFoldersToBeIndexed: 1 common shares only (name not ending in "$"), 2 hidden
// shares only, anything else both. An empty name is never wanted.
bool ShareWanted(std::string_view name, std::int32_t sharedMode);

// By a folder or file-type mode: 0 everything; 1 only what matches a mask; 2
// everything but what matches; any other mode nothing. Folder names are
// lower-cased before matching, file names are matched as listed (the masks ignore
// ASCII case anyway).
bool FolderIncluded(std::string_view name, std::int32_t mode, const std::vector<TMask>& masks);
bool FileIncluded(std::string_view name, std::int32_t mode, const std::vector<TMask>& masks);

// At most four characters after the last ".", when no "\" or ":" follows it; else
// empty: report.docx gives docx, archive.tar.gz gz, .profile prof, noext nothing.
std::string ExtractExtension(std::string_view name);

}  // namespace findlark::indexer
