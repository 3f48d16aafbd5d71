/*
 * Splits an "A - B" text at the separator and converts both ends with StrToIP. The pair is
 * accepted only when both convert and the start is strictly below the end.
 */
#include "shared/common/ip_range.h"

#include "shared/ipaddr/ipaddr.h"

namespace findlark {

bool ParseIPRange(std::string_view text, std::uint32_t& start, std::uint32_t& end) {
    constexpr std::string_view kSeparator = " - ";
    const std::size_t at = text.find(kSeparator);
    if (at == std::string_view::npos) return false;
    const std::uint32_t first = StrToIP(text.substr(0, at));
    const std::uint32_t last = StrToIP(text.substr(at + kSeparator.size()));
    if (first == INADDR_NONE_VALUE || last == INADDR_NONE_VALUE) return false;
    // The ends are compared by their ByteSwap32 values, not as stored. An equal start and end is
    // refused as well.
    if (ByteSwap32(first) >= ByteSwap32(last)) return false;
    start = first;
    end = last;
    return true;
}

}  // namespace findlark
