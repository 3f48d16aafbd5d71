#pragma once
// Decimal integer text as settings, requests and edits carry it.

#include <cstdint>
#include <string_view>

namespace findlark {

// True when the whole text is decimal digits with an optional leading minus sign and
// the number fits 32 bits; value is untouched otherwise. No blanks, no plus sign.
bool TryStrToInt32(std::string_view text, std::int32_t& value);
// The same for 64 bits.
bool TryStrToInt64(std::string_view text, std::int64_t& value);

// TryStrToInt32's value, or the fallback for a text that is not such a number.
std::int32_t StrToInt32Def(std::string_view text, std::int32_t fallback);

// True when the whole text converts to a 32-bit integer and low <= value <= high.
bool IsIntInRange(std::string_view text, std::int32_t low, std::int32_t high);

}  // namespace findlark
