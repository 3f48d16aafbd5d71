/*
 * Validates names and paths before they go into a request, and names that come back in an answer.
 * Bad caller input raises ESmbError with EINVAL. Only IsAcceptableSmbName checks UTF-8 validity
 * and UTF-16 length.
 */
#include "indexer/smb/smb_names.h"

#include <cerrno>

#include "indexer/smb/smb_session.h"
#include "platform/utf.h"

namespace findlark::indexer {
namespace {

// The explicit length 3 keeps the NUL in the set; a plain literal would end before it.
bool HasSeparatorOrNul(std::string_view name) { return name.find_first_of(std::string_view("\\/\0", 3)) != name.npos; }

[[noreturn]] void RaiseInvalid(const std::string& what, std::string_view text) {
    throw ESmbError(EINVAL, what + ": " + std::string(text));
}

}  // namespace

bool IsAcceptableSmbName(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || HasSeparatorOrNul(name) || !IsValidUtf8(name))
        return false;
    // Most names are short: count UTF-16 units only when the byte count allows a doubt.
    return name.size() <= kMaxSmbNameUnits || Utf16Length(name) <= kMaxSmbNameUnits;
}

std::string SmbHostName(std::string_view host) {
    std::string_view name = host;
    // One leading "\\" is removed, so "\\srv" and "srv" give the same name.
    if (name.substr(0, 2) == "\\\\")
        name.remove_prefix(2);
    if (name.empty() || HasSeparatorOrNul(name))
        RaiseInvalid("Invalid computer name", host);
    return std::string(name);
}

std::vector<std::string> SplitUncPath(std::string_view uncPath) {
    if (uncPath.substr(0, 2) != "\\\\")
        RaiseInvalid("Invalid UNC path", uncPath);
    std::string_view rest = uncPath.substr(2);
    // Only one trailing backslash is dropped, so a path ending in two leaves an empty element and
    // is rejected.
    if (!rest.empty() && rest.back() == '\\')
        rest.remove_suffix(1);
    std::vector<std::string> elements;
    for (;;) {
        const auto separator = rest.find('\\');
        const std::string_view element = rest.substr(0, separator);
        if (element.empty() || element == "." || element == ".." || HasSeparatorOrNul(element))
            RaiseInvalid("Invalid UNC path", uncPath);
        elements.emplace_back(element);
        if (separator == rest.npos)
            break;
        rest.remove_prefix(separator + 1);
    }
    // Host and share are both required: "\\srv" alone fails.
    if (elements.size() < 2)
        RaiseInvalid("Invalid UNC path", uncPath);
    return elements;
}

}  // namespace findlark::indexer
