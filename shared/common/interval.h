#pragma once
// Schedule intervals: a value and a unit code, as the settings store them.

#include <cstdint>

namespace findlark {

// Unit codes of the interval multipliers.
inline constexpr std::int32_t kMultiplierHours = 0;
inline constexpr std::int32_t kMultiplierDays = 1;
inline constexpr std::int32_t kMultiplierWeeks = 2;
inline constexpr std::int32_t kMultiplierMinutes = 3;

// The interval in minutes: hours x 60, days x 1440, weeks x 10080, minutes as they
// are. An unknown unit code, or an interval too long for 32 bits of minutes, gives -1;
// callers treat a result below 1 as no valid interval.
std::int32_t IntervalToMinutes(std::int32_t value, std::int32_t multiplier);

}  // namespace findlark
