/*
 * Tests the date-time helpers: the conversion between calendar fields and a day-count double whose
 * day 0 is 1899-12-30, the rejection of fields and values that are no date, minute arithmetic
 * across day 0, the conversion between POSIX times and local wall-clock values under a fixed time
 * zone, and the fixed-position XML and SQL text forms. Each Try function is checked to leave its
 * output untouched on failure, while the throwing twin raises EConvertError. Parameterised suites
 * name their cases by index.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>

#include "platform/errors.h"
#include "shared/common/datetime.h"
#include "shared/common/datetime_text.h"
#include "tests/support/param_name.h"

namespace findlark {
namespace {

// Time parts default to 0, so F(2015, 6, 1) is midnight of that day.
TDateTimeFields F(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return TDateTimeFields{y, mo, d, h, mi, s, ms};
}

// Values with an exact binary form, so the expected doubles can be compared exactly.
struct EncodeCase {
    TDateTimeFields Fields;
    double Value;
};

class DateTimeEncode : public testing::TestWithParam<EncodeCase> {};

// Doubles are compared with EXPECT_EQ, which holds only because each expected value is a whole
// number, half or quarter and so is exact in binary.
TEST_P(DateTimeEncode, EncodesAndDecodesBack) {
    const EncodeCase& c = GetParam();
    EXPECT_EQ(EncodeDateTime(c.Fields), c.Value);
    EXPECT_EQ(DecodeDateTime(c.Value), c.Fields);
}

// 1899-12-31 06:00 is day 1 plus 6/24, giving 1.25; 1899-12-29 12:00 is day -1 with the half day
// added away from zero, giving -1.5 rather than -0.5.
INSTANTIATE_TEST_SUITE_P(
    Calendar, DateTimeEncode,
    testing::Values(EncodeCase{F(1899, 12, 30), 0.0}, EncodeCase{F(1899, 12, 31, 6), 1.25},
                    EncodeCase{F(1900, 1, 1), 2.0}, EncodeCase{F(1970, 1, 1), 25569.0},
                    EncodeCase{F(2000, 2, 29, 18), 36585.75},
                    EncodeCase{F(2015, 6, 1, 12), 42156.5},
                    // Before 1899-12-30 the time of day counts away from zero.
                    EncodeCase{F(1899, 12, 29, 12), -1.5},
                    EncodeCase{F(1899, 12, 29, 6), -1.25},
                    EncodeCase{F(1, 1, 1), -693593.0}, EncodeCase{F(9999, 12, 31), 2958465.0}),
                         findlark::testsupport::CaseIndex{});

// Milliseconds have no exact binary form, so only the decoded fields are compared; 1899-12-30
// 23:59:59.999 lies just below 1.0 and must not round up into the next day.
TEST(DateTime, MillisecondsSurviveTheRoundTrip) {
    for (const TDateTimeFields& f :
         {F(2015, 6, 1, 12, 34, 56, 789), F(9999, 12, 31, 23, 59, 59, 999),
          F(1850, 3, 4, 5, 6, 7, 8), F(1899, 12, 30, 23, 59, 59, 999)})
        EXPECT_EQ(DecodeDateTime(EncodeDateTime(f)), f) << f.Year;
}

// Includes 1900-02-29, since 1900 is no leap year, and hour 24; value starts at 7 to show that a
// failed TryEncodeDateTime leaves it unchanged.
TEST(DateTime, RejectsFieldsThatAreNoDate) {
    for (const TDateTimeFields& f :
         {F(2015, 2, 29), F(1900, 2, 29), F(2015, 13, 1), F(2015, 0, 1), F(2015, 4, 31),
          F(0, 1, 1), F(10000, 1, 1), F(2015, 6, 1, 24), F(2015, 6, 1, 0, 60),
          F(2015, 6, 1, 0, 0, 60), F(2015, 6, 1, 0, 0, 0, 1000), F(2015, 6, 1, -1)}) {
        TDateTime value = 7;
        EXPECT_FALSE(TryEncodeDateTime(f, value)) << f.Year << '-' << f.Month << '-' << f.Day;
        EXPECT_EQ(value, 7);
        EXPECT_THROW(EncodeDateTime(f), EConvertError);
    }
}

// 2958466.0 is one day past 9999-12-31 (2958465.0) and -693594.5 lies before 0001-01-01
// (-693593.0), so both fall outside the range of dates.
TEST(DateTime, RejectsValuesThatAreNoDate) {
    for (const double value : {std::numeric_limits<double>::quiet_NaN(),
                               std::numeric_limits<double>::infinity(), 2958466.0, -693594.5,
                               1e300, -1e300}) {
        TDateTimeFields fields;
        EXPECT_FALSE(TryDecodeDateTime(value, fields)) << value;
        EXPECT_THROW(DecodeDateTime(value), EConvertError);
    }
}

// IncMinute must count through day 0, where the fraction's sign flips: 1899-12-29 12:00 is -1.5,
// and adding 720 minutes must give 0.0 (1899-12-30), whereas adding 0.5 to the double would give
// -1.0, which is 1899-12-29 00:00.
TEST(DateTime, IncMinuteCountsMinutesAlsoAcrossTheStartOfTheCount) {
    struct Case {
        TDateTimeFields From;
        std::int64_t Minutes;
        TDateTimeFields To;
    } const cases[] = {
        {F(2015, 6, 1, 23, 30), 45, F(2015, 6, 2, 0, 15)},
        {F(2015, 6, 1), 999 * 10080, F(2034, 7, 24)},
        {F(2015, 3, 1, 0, 10), -20, F(2015, 2, 28, 23, 50)},
        {F(1899, 12, 29, 12), 720, F(1899, 12, 30)},
        {F(1899, 12, 29, 6), 1440, F(1899, 12, 30, 6)},
        {F(1899, 12, 30, 6), -1440, F(1899, 12, 29, 6)},
        {F(1899, 12, 28, 18), 60, F(1899, 12, 28, 19)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeDateTime(IncMinute(EncodeDateTime(c.From), c.Minutes)), c.To)
            << c.From.Day << ' ' << c.From.Hour << " + " << c.Minutes;
}

// Sets a fixed time zone for one test and restores the previous one.
class LocalTime : public testing::Test {
protected:
    // Keeps the old TZ before overwriting it; tzset makes the C library reread the variable. The
    // zone is one hour ahead of UTC, with summer time from the last Sunday of March to the last
    // Sunday of October at 03:00.
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) FOldTZ = tz;
        ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        ::tzset();
    }
    // Restores or removes TZ and calls tzset again, so later tests see the zone they started with.
    void TearDown() override {
        if (FOldTZ)
            ::setenv("TZ", FOldTZ->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    // nullopt means TZ was unset, so TearDown removes it rather than setting it to empty.
    std::optional<std::string> FOldTZ;
};

// POSIX time 0 is 1970-01-01 00:00 UTC, which in this winter zone reads as 01:00 local.
TEST_F(LocalTime, PosixTimesConvertToLocalWallClock) {
    EXPECT_EQ(DecodeDateTime(TimeToDateTime(0)), F(1970, 1, 1, 1));
    // 2015-06-01 10:34:56.789 UTC is 12:34:56.789 summer time.
    std::timespec moment{};
    moment.tv_sec = 1433154896;
    moment.tv_nsec = 789'000'000;
    EXPECT_EQ(DecodeDateTime(TimespecToDateTime(moment)), F(2015, 6, 1, 12, 34, 56, 789));
    EXPECT_EQ(DateTimeToTime(EncodeDateTime(F(2015, 6, 1, 12, 34, 56, 789))), 1433154896);
    // 2015-01-01 01:00 local in winter is 00:00 UTC, which is 1420070400 seconds.
    EXPECT_EQ(DateTimeToTime(EncodeDateTime(F(2015, 1, 1, 1))), 1420070400);
    EXPECT_THROW(DateTimeToTime(std::numeric_limits<double>::quiet_NaN()), EConvertError);
}

// Now is bracketed by two second-resolution reads; the upper bound is after + 1 because Now may
// carry a fraction of the second after `after`.
TEST(DateTime, NowIsTheLocalClock) {
    const std::time_t before = std::time(nullptr);
    const TDateTime now = Now();
    const std::time_t after = std::time(nullptr);
    EXPECT_GE(now, TimeToDateTime(before));
    EXPECT_LT(now, TimeToDateTime(after + 1));
}

// The text keeps the local fields but still ends in Z; the .999 milliseconds are dropped, not
// rounded, year 987 is padded to four digits, and -1.5 prints as 1899-12-29T12:00:00Z.
TEST(DateTimeText, WritesLocalFieldsWithoutFractions) {
    EXPECT_EQ(DateTimeToXmlText(0), "1899-12-30T00:00:00Z");
    EXPECT_EQ(DateTimeToXmlText(EncodeDateTime(F(2015, 6, 1, 12, 34, 56, 999))),
              "2015-06-01T12:34:56Z");
    EXPECT_EQ(DateTimeToXmlText(EncodeDateTime(F(987, 1, 2, 3, 4, 5))), "0987-01-02T03:04:05Z");
    EXPECT_EQ(DateTimeToXmlText(-1.5), "1899-12-29T12:00:00Z");
    // A value that is no date has nothing better to say than "never".
    EXPECT_EQ(DateTimeToXmlText(std::numeric_limits<double>::quiet_NaN()), "1899-12-30T00:00:00Z");
    EXPECT_EQ(DateTimeToSqlText(EncodeDateTime(F(2015, 6, 1, 7, 8, 9, 999))), "2015-06-01 07:08:09");
    EXPECT_EQ(DateTimeToSqlText(0), "1899-12-30 00:00:00");
}

struct ReadCase {
    const char* Text;
    std::optional<TDateTimeFields> Expected;  // nullopt: reads as 0
};

class DateTimeTextRead : public testing::TestWithParam<ReadCase> {};

// tried starts at 7 so the failing cases show that TryXmlTextToDateTime leaves it unchanged, while
// XmlTextToDateTime gives 0 for the same text.
TEST_P(DateTimeTextRead, ReadsByFixedPositions) {
    const ReadCase& c = GetParam();
    const TDateTime value = XmlTextToDateTime(c.Text);
    TDateTime tried = 7;
    EXPECT_EQ(TryXmlTextToDateTime(c.Text, tried), c.Expected.has_value());
    if (c.Expected) {
        EXPECT_EQ(DecodeDateTime(value), *c.Expected);
        EXPECT_EQ(tried, value);
    } else {
        EXPECT_EQ(value, 0);
        EXPECT_EQ(tried, 7);
    }
}

// Only the digit positions are read: separators may be any character, so "2015/06/01 12.34.56"
// reads; a time-zone offset or trailing text is ignored; non-digit seconds read as 0 while
// non-digit hours fail the whole text; a leading blank shifts every position and fails.
INSTANTIATE_TEST_SUITE_P(
    Texts, DateTimeTextRead,
    testing::Values(
        ReadCase{"2015-06-01T12:34:56Z", F(2015, 6, 1, 12, 34, 56)},
        ReadCase{"2015-06-01", F(2015, 6, 1)},
        // The time is read only from a text longer than 16 characters.
        ReadCase{"2015-06-01T12:34", F(2015, 6, 1)},
        ReadCase{"2015-06-01T12:34Z", F(2015, 6, 1, 12, 34)},
        ReadCase{"2015-06-01T12:34:5", F(2015, 6, 1, 12, 34, 5)},
        ReadCase{"2015-06-01T12:34:56.789Z", F(2015, 6, 1, 12, 34, 56, 789)},
        ReadCase{"2015-06-01T12:34:56+02:00", F(2015, 6, 1, 12, 34, 56)},
        ReadCase{"2015-06-01T12:34:xxZ", F(2015, 6, 1, 12, 34)},
        ReadCase{"2015/06/01 12.34.56", F(2015, 6, 1, 12, 34, 56)},
        ReadCase{"2015-06-01T12:34:56Z and more", F(2015, 6, 1, 12, 34, 56)},
        // Positions count characters, not UTF-8 bytes.
        ReadCase{"2015-06-01\xC3\xA9"
                 "12:34:56Z",
                 F(2015, 6, 1, 12, 34, 56)},
        ReadCase{"", std::nullopt}, ReadCase{"garbage", std::nullopt},
        ReadCase{"2015", std::nullopt}, ReadCase{"2015-06-0", std::nullopt},
        ReadCase{" 2015-06-01", std::nullopt}, ReadCase{"2015-13-01", std::nullopt},
        ReadCase{"2015-02-29", std::nullopt}, ReadCase{"0000-01-01", std::nullopt},
        ReadCase{"2015-06-01Tab:34:56Z", std::nullopt},
        ReadCase{"2015-06-01T12:-4:56Z", std::nullopt},
        ReadCase{"2015-06-01T24:00:00Z", std::nullopt},
        ReadCase{"2015-06-01T12:34:61Z", std::nullopt},
        ReadCase{"+015-06-01", std::nullopt}),
                         findlark::testsupport::CaseIndex{});

}  // namespace
}  // namespace findlark
