#pragma once
// The stored form of the crawl account's password: its UTF-8 bytes in standard
// Base64, cut into lines of 76 characters, each complete line followed by CR LF.

#include <string>
#include <string_view>

namespace findlark::indexer {

std::string EncodeUserPass(std::string_view password);

// Line breaks are ignored. Raises EConvertError for text that is not Base64 or does
// not decode to UTF-8.
std::string DecodeUserPass(std::string_view text);

}  // namespace findlark::indexer
