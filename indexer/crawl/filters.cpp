/*
 * Decides from a setting's mode and compiled masks whether a share, folder or file name is
 * indexed. It also cuts a file name's extension to at most four characters.
 */
#include "indexer/crawl/filters.h"

#include "platform/text_case.h"
#include "platform/utf.h"

namespace findlark::indexer {
namespace {

bool Included(std::string_view name, std::int32_t mode, const std::vector<TMask>& masks) {
    // With mode 1 or 2, an empty mask list matches nothing. Mode 1 then excludes every name and
    // mode 2 includes every name.
    if (mode == 0) return true;
    if (mode != 1 && mode != 2) return false;
    return MatchesAny(masks, name) ? mode == 1 : mode == 2;
}

}  // namespace

bool ShareWanted(std::string_view name, std::int32_t sharedMode) {
    if (name.empty()) return false;
    const bool hidden = name.back() == '$';
    if (sharedMode == 1) return !hidden;
    if (sharedMode == 2) return hidden;
    return true;
}

bool FolderIncluded(std::string_view name, std::int32_t mode, const std::vector<TMask>& masks) {
    return Included(LowerCase(name), mode, masks);
}

bool FileIncluded(std::string_view name, std::int32_t mode, const std::vector<TMask>& masks) {
    return Included(name, mode, masks);
}

std::string ExtractExtension(std::string_view name) {
    // Finds the last of '.', '\' and ':' together. Only when that character is a dot is there an
    // extension, so "dir.x\file" gives none.
    const std::size_t last = name.find_last_of(".\\:");
    if (last == std::string_view::npos || name[last] != '.') return {};
    // Cut by code points, not bytes, so a multi-byte character is never split.
    const std::u32string after = Utf8ToUtf32(name.substr(last + 1));
    return Utf32ToUtf8(after.substr(0, 4));
}

}  // namespace findlark::indexer
