#include "shared/common/interval.h"

#include <limits>

namespace findlark {

std::int32_t IntervalToMinutes(std::int32_t value, std::int32_t multiplier) {
    std::int64_t factor = 0;
    switch (multiplier) {
        case kMultiplierHours: factor = 60; break;
        case kMultiplierDays: factor = 1440; break;
        case kMultiplierWeeks: factor = 10080; break;
        case kMultiplierMinutes: factor = 1; break;
        default: return -1;
    }
    // A wrapped product could turn a huge interval into a short or negative one.
    const std::int64_t minutes = value * factor;
    if (minutes > std::numeric_limits<std::int32_t>::max() ||
        minutes < std::numeric_limits<std::int32_t>::min())
        return -1;
    return static_cast<std::int32_t>(minutes);
}

}  // namespace findlark
