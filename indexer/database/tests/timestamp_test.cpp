/*
 * Checks that TDateTime values and engine date/tick pairs convert exactly in both directions,
 * including a value before the epoch and rounding that reaches midnight.
 */
#include "indexer/database/timestamp.h"

#include <gtest/gtest.h>

namespace findlark::db {
namespace {

struct Case {
    double dateTime;
    std::int32_t date;
    std::uint32_t time;
};

class EngineTimestampTest : public ::testing::TestWithParam<Case> {};

// Both fields must match exactly, and converting back must restore the original double.
TEST_P(EngineTimestampTest, ConvertsBothWays) {
    const Case& c = GetParam();
    const TEngineTimestamp stamp = ToEngineTimestamp(c.dateTime);
    EXPECT_EQ(stamp.Date, c.date);
    EXPECT_EQ(stamp.Time, c.time);
    EXPECT_DOUBLE_EQ(FromEngineTimestamp(stamp), c.dateTime);
}

// Date 15018 is TDateTime zero. 0.5 day is 432000000 ticks, half of 864000000, and -1.25 keeps a
// positive quarter day of 216000000 ticks.
INSTANTIATE_TEST_SUITE_P(Cases, EngineTimestampTest,
                         ::testing::Values(Case{0.0, 15018, 0},             // 1899-12-30
                                           Case{0.5, 15018, 432000000},     // noon
                                           Case{-1.25, 15017, 216000000},   // 1899-12-29 06:00
                                           Case{42156.25, 57174, 216000000} // 2015-06-01 06:00
                                           ),
                         [](const auto& param) { return "case" + std::to_string(param.index); });

// The fraction times 864000000 rounds to a full day, so the time resets to 0 and the date becomes
// 15018 + 1.
TEST(EngineTimestamp, RoundingUpToMidnightMovesToTheNextDay) {
    const TEngineTimestamp stamp = ToEngineTimestamp(1.0 - 1e-12);
    EXPECT_EQ(stamp.Date, 15019);
    EXPECT_EQ(stamp.Time, 0u);
}

}  // namespace
}  // namespace findlark::db
