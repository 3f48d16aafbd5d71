#pragma once
// Unicode-aware case conversion of UTF-8 text, one character at a time (so ß stays
// ß, as in the database engine's own UPPER), independent of the process locale.

#include <string>
#include <string_view>

namespace findlark {

std::string UpperCase(std::string_view utf8);
std::string LowerCase(std::string_view utf8);

}  // namespace findlark
