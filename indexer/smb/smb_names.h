#pragma once
// Names and paths on the session's side: what a caller may ask for and which names
// of an answer are kept.

#include <string>
#include <string_view>
#include <vector>

namespace findlark::indexer {

// Longest name kept, in UTF-16 code units (the longest name Windows allows).
inline constexpr std::size_t kMaxSmbNameUnits = 255;

// False for names that no well-behaved server sends: empty, ".", "..", containing
// "\", "/" or NUL, not valid UTF-8, or longer than kMaxSmbNameUnits.
bool IsAcceptableSmbName(std::string_view name);

// The computer name of a request without a leading "\\". Raises ESmbError (EINVAL)
// for an empty name or one containing "\", "/" or NUL.
std::string SmbHostName(std::string_view host);

// Splits "\\host\share\folder\..." into host, share and folders (a trailing "\" is
// allowed). Raises ESmbError (EINVAL) when the leading "\\", the host or the share
// is missing, or an element is empty, ".", "..", or contains "/" or NUL.
std::vector<std::string> SplitUncPath(std::string_view uncPath);

}  // namespace findlark::indexer
