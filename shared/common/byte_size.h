#pragma once
// Byte counts as people read them.

#include <cstdint>
#include <string>

namespace findlark {

// Below 1024: "N bytes". Otherwise the count in KB, MB, GB, TB, PB or EB (powers of
// 1024) with three significant digits, cut off rather than rounded, and a point as
// the decimal mark: "1.30 KB", "22.9 KB", "130 KB", "0.99 MB". A count of 1000 or
// more of a unit is shown in the next unit.
std::string FormatByteSize(std::uint64_t bytes);

}  // namespace findlark
