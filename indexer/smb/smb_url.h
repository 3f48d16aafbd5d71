#pragma once
// smb:// URLs of the SMB client library, made from the elements of a UNC path.

#include <string>
#include <string_view>
#include <vector>

namespace findlark::indexer {

// Every character of the element that is not a letter, a digit, "-", "." or "_"
// as %XX, so that names with "%", "?", ";", "@" or blanks reach the server unchanged.
std::string SmbUrlEncode(std::string_view element);

// "smb://host/share/folder...": the host, then each further element encoded. A host
// "name:port" keeps its port; a host alone gives "smb://host/" (its share list).
std::string SmbUrl(const std::vector<std::string>& elements);

}  // namespace findlark::indexer
