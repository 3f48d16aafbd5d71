/*
 * Picks the largest unit whose count stays below 1000, then prints two, one or no decimals
 * depending on whether the count is below 10, below 100 or above. Integer division truncates the
 * digits.
 */
#include "shared/common/byte_size.h"

#include <cstdio>

namespace findlark {

std::string FormatByteSize(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    static constexpr const char* kUnits[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
    // Integer arithmetic throughout: the cut-off must be exact at the unit edges.
    __extension__ typedef unsigned __int128 Wide;
    std::size_t unit = 0;
    Wide unitSize = 1024;
    // 1,048,000 bytes is at least 1000 × 1024, so it moves to MB. There 1,048,000 × 100 /
    // 1,048,576 gives 99 hundredths, printed "0.99 MB".
    while (unit + 1 < std::size(kUnits) && Wide{bytes} >= 1000 * unitSize) {
        ++unit;
        unitSize *= 1024;
    }
    char text[32];
    if (Wide{bytes} < 10 * unitSize) {
        const auto hundredths = static_cast<unsigned>(Wide{bytes} * 100 / unitSize);
        std::snprintf(text, sizeof text, "%u.%02u %s", hundredths / 100, hundredths % 100,
                      kUnits[unit]);
    } else if (Wide{bytes} < 100 * unitSize) {
        const auto tenths = static_cast<unsigned>(Wide{bytes} * 10 / unitSize);
        std::snprintf(text, sizeof text, "%u.%u %s", tenths / 10, tenths % 10, kUnits[unit]);
    } else {
        const auto whole = static_cast<unsigned>(Wide{bytes} / unitSize);
        std::snprintf(text, sizeof text, "%u %s", whole, kUnits[unit]);
    }
    return text;
}

}  // namespace findlark
