/*
 * std::from_chars reads the decimal integers: a leading minus is accepted, a plus or blanks are
 * not, and overflow is reported. The public functions add a fallback value and a range check on
 * top.
 */
#include "shared/common/int_text.h"

#include <charconv>

namespace findlark {

namespace {

template <class TInt>
bool TryStrToInt(std::string_view text, TInt& value) {
    const char* const end = text.data() + text.size();
    TInt parsed = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), end, parsed, 10);
    // An out-of-range number, or characters left after the digits as in "12a", fails. value is
    // written only on full success.
    if (ec != std::errc() || ptr != end) return false;
    value = parsed;
    return true;
}

}  // namespace

bool TryStrToInt32(std::string_view text, std::int32_t& value) { return TryStrToInt(text, value); }

bool TryStrToInt64(std::string_view text, std::int64_t& value) { return TryStrToInt(text, value); }

std::int32_t StrToInt32Def(std::string_view text, std::int32_t fallback) {
    std::int32_t value = fallback;
    return TryStrToInt32(text, value) ? value : fallback;
}

bool IsIntInRange(std::string_view text, std::int32_t low, std::int32_t high) {
    std::int32_t value = 0;
    return TryStrToInt32(text, value) && low <= value && value <= high;
}

}  // namespace findlark
