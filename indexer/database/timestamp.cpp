/*
 * Converts TDateTime doubles to and from the engine's (days, ticks) pair. The day count is shifted
 * by a fixed 15018-day offset, and the day fraction is scaled by 864000000 ticks of 1/10000 s. For
 * negative values, the fraction is still a positive time of day.
 */
#include "indexer/database/timestamp.h"

#include <cmath>

namespace findlark::db {
namespace {
constexpr std::int32_t kDaysFrom1858To1899 = 15018;
// 86400 seconds times 10000 ticks per second.
constexpr double kTicksPerDay = 864000000.0;
}  // namespace

TEngineTimestamp ToEngineTimestamp(double dateTime) {
    // Before 1899-12-30 the integral part counts days backwards while the fraction
    // still is the time of day (-1.25 is 1899-12-29 06:00).
    double days = std::trunc(dateTime);
    // For -1.25: days is -1 and fraction is 0.25, giving 216000000 ticks and date 15017.
    double fraction = std::fabs(dateTime - days);
    auto ticks = static_cast<std::int64_t>(std::llround(fraction * kTicksPerDay));
    // When rounding reaches a full day, the time becomes midnight and the day moves one step away
    // from zero.
    if (ticks >= static_cast<std::int64_t>(kTicksPerDay)) {
        ticks = 0;
        days += dateTime < 0 ? -1 : 1;
    }
    TEngineTimestamp stamp;
    stamp.Date = static_cast<std::int32_t>(days) + kDaysFrom1858To1899;
    stamp.Time = static_cast<std::uint32_t>(ticks);
    return stamp;
}

double FromEngineTimestamp(TEngineTimestamp stamp) {
    const double days = static_cast<double>(stamp.Date - kDaysFrom1858To1899);
    const double fraction = static_cast<double>(stamp.Time) / kTicksPerDay;
    // Subtracting for negative days mirrors ToEngineTimestamp: (15017, 216000000) gives -1 - 0.25
    // = -1.25.
    return days < 0 ? days - fraction : days + fraction;
}

}  // namespace findlark::db
