#pragma once
// Local wall-clock date and time as a double: the integral part counts days since
// 1899-12-30, the fraction is the time of day; 0 means "never" wherever a field says
// so. Days before 1899-12-30 have a negative integral part and the time of day is
// still added away from zero (1899-12-29 12:00 is -1.5), so the value is not linear
// there; IncMinute takes care of that. Years 1 to 9999 are representable.

#include <cstdint>
#include <ctime>

namespace findlark {

using TDateTime = double;

struct TDateTimeFields {
    int Year = 0;
    int Month = 0;
    int Day = 0;
    int Hour = 0;
    int Minute = 0;
    int Second = 0;
    int Millisecond = 0;
    friend bool operator==(const TDateTimeFields&, const TDateTimeFields&) = default;
};

// False when a field is out of range (year 1..9999, a real calendar day, hour 0..23,
// minute and second 0..59, millisecond 0..999); value is then untouched.
bool TryEncodeDateTime(const TDateTimeFields& fields, TDateTime& value);

// As TryEncodeDateTime; raises EConvertError for fields that give no date and time.
TDateTime EncodeDateTime(const TDateTimeFields& fields);

// Splits a value into its fields, rounded to the millisecond. False for NaN, infinity
// and values outside years 1..9999.
bool TryDecodeDateTime(TDateTime value, TDateTimeFields& fields);

// As TryDecodeDateTime; raises EConvertError for a value that is not a date and time.
TDateTimeFields DecodeDateTime(TDateTime value);

// The current local date and time, to the millisecond.
TDateTime Now();

// A moment of the POSIX clock as local date and time (to the millisecond).
TDateTime TimeToDateTime(std::time_t time);
TDateTime TimespecToDateTime(const std::timespec& time);

// The POSIX time of a local date and time (whole seconds, milliseconds dropped); a
// time that a clock change makes ambiguous or skips is resolved as mktime does.
// Raises EConvertError for a value that is not a date and time or not representable.
std::time_t DateTimeToTime(TDateTime value);

// The value moved by a number of minutes, each counted as 60 seconds (negative moves
// back); correct across 1899-12-30 as well.
TDateTime IncMinute(TDateTime value, std::int64_t minutes);

}  // namespace findlark
