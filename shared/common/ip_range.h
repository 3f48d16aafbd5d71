#pragma once
// IPv4 ranges as the computer list writes them: "A - B".

#include <cstdint>
#include <string_view>

namespace findlark {

// Splits the text at the first " - " and converts both ends as dotted IPv4 addresses
// (the classic rules of StrToIP). True only when both ends are addresses other than
// 255.255.255.255 and the start is below the end as unsigned host-order numbers; the
// ends are then returned in network byte order. Outputs are untouched on failure.
bool ParseIPRange(std::string_view text, std::uint32_t& start, std::uint32_t& end);

}  // namespace findlark
