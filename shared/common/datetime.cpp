/*
 * TryEncodeDateTime checks the fields, then joins a day count from DaysFromCivil with the time of
 * day as a fraction. TryDecodeDateTime rounds to whole milliseconds and splits them back with
 * CivilFromDays. The POSIX conversions go through localtime_r or mktime and then these two.
 * ToLinear and FromLinear let IncMinute add time across the days before 1899-12-30, where the time
 * of day is stored away from zero.
 */
#include "shared/common/datetime.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "platform/errors.h"

namespace findlark {
namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;
// Day number of 1970-01-01, the POSIX epoch, counted from 1899-12-30.
constexpr std::int64_t kUnixEpochDay = 25'569;
// Day numbers of 0001-01-01 and 9999-12-31.
constexpr std::int64_t kFirstDay = -693'593;
constexpr std::int64_t kLastDay = 2'958'465;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d) {
    // Years are counted from March so that the leap day ends the year; January and February belong
    // to the year before. 1970-01-01 gives y 1969, era 4, yoe 369, doy 306 and doe 135080, and
    // 584388 + 135080 − 719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
    z += 719468;
    // Subtracting 146096 first makes the division round down for negative day numbers, so dates
    // before year 0 land in the right era.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

bool IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(int year, int month) {
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// The values before 1899-12-30 count the time of day away from zero; this maps every
// value to a number of days that grows steadily with time, and back.
double ToLinear(TDateTime value) {
    // 1899-12-29 12:00 is stored as -1.5: day is -1, and -1 + (-1 + 1.5) gives -0.5, half a day
    // before the zero point. FromLinear(-0.5) floors to -1 with time 0.5 and returns -1.5 again.
    if (value >= 0) return value;
    const double day = std::trunc(value);
    return day + (day - value);
}

TDateTime FromLinear(double linear) {
    const double day = std::floor(linear);
    const double time = linear - day;
    return day >= 0 ? day + time : day - time;
}

TDateTimeFields FieldsOfTm(const std::tm& tm, long nanoseconds) {
    TDateTimeFields fields;
    fields.Year = tm.tm_year + 1900;
    fields.Month = tm.tm_mon + 1;
    fields.Day = tm.tm_mday;
    fields.Hour = tm.tm_hour;
    fields.Minute = tm.tm_min;
    fields.Second = tm.tm_sec > 59 ? 59 : tm.tm_sec;  // a leap second stays in its minute
    const long ms = nanoseconds / 1'000'000;
    fields.Millisecond = ms < 0 ? 0 : ms > 999 ? 999 : static_cast<int>(ms);
    return fields;
}

}  // namespace

bool TryEncodeDateTime(const TDateTimeFields& f, TDateTime& value) {
    if (f.Year < 1 || f.Year > 9999 || f.Month < 1 || f.Month > 12 || f.Day < 1 ||
        f.Day > DaysInMonth(f.Year, f.Month) || f.Hour < 0 || f.Hour > 23 || f.Minute < 0 ||
        f.Minute > 59 || f.Second < 0 || f.Second > 59 || f.Millisecond < 0 ||
        f.Millisecond > 999)
        return false;
    const std::int64_t day = DaysFromCivil(f.Year, f.Month, f.Day) + kUnixEpochDay;
    const std::int64_t ms =
        ((static_cast<std::int64_t>(f.Hour) * 60 + f.Minute) * 60 + f.Second) * 1000 +
        f.Millisecond;
    const double time = static_cast<double>(ms) / static_cast<double>(kMsPerDay);
    const auto date = static_cast<double>(day);
    // Before day 0 the time of day is subtracted, keeping the value's form: day -1 at 12:00
    // becomes -1.5.
    value = day >= 0 ? date + time : date - time;
    return true;
}

TDateTime EncodeDateTime(const TDateTimeFields& fields) {
    TDateTime value = 0;
    if (!TryEncodeDateTime(fields, value)) throw EConvertError("Invalid argument to date encode");
    return value;
}

bool TryDecodeDateTime(TDateTime value, TDateTimeFields& fields) {
    if (!std::isfinite(value)) return false;
    // Reject far-out values before scaling so the rounding below cannot overflow.
    if (value < static_cast<double>(kFirstDay - 1) || value > static_cast<double>(kLastDay + 1))
        return false;
    // Rounding to whole milliseconds comes before the split, so a time a fraction below midnight
    // carries into the next day instead of giving 1000 milliseconds.
    const std::int64_t total = std::llround(value * static_cast<double>(kMsPerDay));
    // -1.5 gives total -129,600,000 and day -1. The remainder of its absolute value, 43,200,000
    // ms, reads as 12:00.
    const std::int64_t day = total / kMsPerDay;  // towards zero, as the form counts days
    // Checked again after rounding, since the coarse bound above lets values one day beyond either
    // end through.
    if (day < kFirstDay || day > kLastDay) return false;
    std::int64_t ms = std::llabs(total) % kMsPerDay;
    // CivilFromDays counts from 1970-01-01, so the offset of that day is taken off the day number.
    CivilFromDays(day - kUnixEpochDay, fields.Year, fields.Month, fields.Day);
    fields.Millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    fields.Second = static_cast<int>(ms % 60);
    ms /= 60;
    fields.Minute = static_cast<int>(ms % 60);
    fields.Hour = static_cast<int>(ms / 60);
    return true;
}

TDateTimeFields DecodeDateTime(TDateTime value) {
    TDateTimeFields fields;
    if (!TryDecodeDateTime(value, fields))
        throw EConvertError("Invalid date and time value: " + std::to_string(value));
    return fields;
}

TDateTime Now() {
    std::timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return TimespecToDateTime(now);
}

TDateTime TimeToDateTime(std::time_t time) {
    std::timespec moment{};
    moment.tv_sec = time;
    return TimespecToDateTime(moment);
}

TDateTime TimespecToDateTime(const std::timespec& time) {
    std::tm local{};
    if (::localtime_r(&time.tv_sec, &local) == nullptr)
        throw EConvertError("Time " + std::to_string(time.tv_sec) + " has no local date");
    TDateTime value = 0;
    // A local year outside 1..9999, possible for far-out POSIX times, fails the encode.
    if (!TryEncodeDateTime(FieldsOfTm(local, time.tv_nsec), value))
        throw EConvertError("Time " + std::to_string(time.tv_sec) + " is out of the date range");
    return value;
}

std::time_t DateTimeToTime(TDateTime value) {
    const TDateTimeFields fields = DecodeDateTime(value);
    std::tm local{};
    local.tm_year = fields.Year - 1900;
    local.tm_mon = fields.Month - 1;
    local.tm_mday = fields.Day;
    local.tm_hour = fields.Hour;
    local.tm_min = fields.Minute;
    local.tm_sec = fields.Second;
    // -1 leaves it to mktime to decide whether daylight saving time applies to this local time.
    local.tm_isdst = -1;
    // mktime returns -1 both on failure and for one second before 1970. errno, cleared first,
    // tells the two apart.
    errno = 0;
    const std::time_t result = std::mktime(&local);
    if (result == static_cast<std::time_t>(-1) && errno != 0)
        throw EConvertError("Date " + std::to_string(value) + " has no POSIX time");
    return result;
}

TDateTime IncMinute(TDateTime value, std::int64_t minutes) {
    // The sum is taken on the linear scale, one minute being 1/1440 of a day, and then mapped
    // back. Moving from -0.5 by 720 minutes gives 0.
    return FromLinear(ToLinear(value) + static_cast<double>(minutes) / 1440.0);
}

}  // namespace findlark
