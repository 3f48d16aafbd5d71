/*
 * Table-driven checks of shared helpers: interval codes turned into minutes, IPv4 range parsing,
 * integer text within bounds, byte sizes as text, log records cut to fit their buffer, and the
 * Clear of the settings and log records. Each test walks an array of cases and tags every failure
 * with its input, so a failing row can be found from the output alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "shared/common/byte_size.h"
#include "shared/common/int_text.h"
#include "shared/common/interval.h"
#include "shared/common/ip_range.h"
#include "shared/common/log_record.h"
#include "shared/ipaddr/ipaddr.h"

namespace findlark {
namespace {

constexpr std::int32_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin32 = std::numeric_limits<std::int32_t>::min();

// The rows fix the codes: 0 multiplies by 60 (2 gives 120), 1 by 1440 (3 gives 4320), 2 by 10080
// and 3 by 1, and any other code gives -1. Negative values are converted, but a product outside 32
// bits also gives -1: 300000 weeks is 3,024,000,000 minutes, above 2,147,483,647, and kMin32 hours
// falls below the minimum.
TEST(IntervalToMinutes, ConvertsByUnitCode) {
    struct Case {
        std::int32_t Value, Multiplier, Minutes;
    } const cases[] = {
        {2, 0, 120},          {3, 1, 4320},      {999, 2, 999 * 10080}, {7, 3, 7},
        {0, 3, 0},            {-2, 0, -120},     {5, 4, -1},            {5, -1, -1},
        {kMax32, 3, kMax32},  // the largest interval in minutes
        {300000, 2, -1},      // too many minutes for 32 bits: no valid interval
        {kMin32, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntervalToMinutes(c.Value, c.Multiplier), c.Minutes)
            << c.Value << " code " << c.Multiplier;
}

TEST(ParseIPRange, AcceptsOnlyRisingRangesOfTwoAddresses) {
    struct Case {
        const char* Text;
        bool Ok;
        const char* Start;
        const char* End;
    } const cases[] = {
        {"10.0.0.1 - 10.0.1.0", true, "10.0.0.1", "10.0.1.0"},
        // Compared as unsigned numbers in host order.
        {"127.255.255.0 - 128.0.0.5", true, "127.255.255.0", "128.0.0.5"},
        {"10.0.0.1 - 200.0.0.1", true, "10.0.0.1", "200.0.0.1"},
        {"10.1 - 10.2", true, "10.0.0.1", "10.0.0.2"},  // the classic short forms
        {"0.0.0.0 - 0.0.0.1", true, "0.0.0.0", "0.0.0.1"},
        {"10.0.0.5 - 10.0.0.5", false, "", ""},
        {"10.0.0.9 - 10.0.0.1", false, "", ""},
        {"200.0.0.1 - 10.0.0.1", false, "", ""},
        {"10.0.0.1-10.0.0.9", false, "", ""},
        {"10.0.0.1 -10.0.0.9", false, "", ""},
        {"10.0.0.1 - 255.255.255.255", false, "", ""},
        {"x - 10.0.0.1", false, "", ""},
        {"10.0.0.1 - ", false, "", ""},
        {"", false, "", ""},
    };
    for (const Case& c : cases) {
        // Both outputs start at 7 so that the failing rows can prove ParseIPRange leaves them
        // untouched.
        std::uint32_t start = 7;
        std::uint32_t end = 7;
        ASSERT_EQ(ParseIPRange(c.Text, start, end), c.Ok) << c.Text;
        if (c.Ok) {
            EXPECT_EQ(IPToStr(start), c.Start) << c.Text;
            EXPECT_EQ(IPToStr(end), c.End) << c.Text;
        } else {
            EXPECT_EQ(start, 7u);
            EXPECT_EQ(end, 7u);
        }
    }
}

// Both bounds are inclusive. Leading zeros are accepted, while any space, a plus sign, a lone
// minus or a trailing letter fails. The last four rows pin the 32-bit edge: 2147483647 and
// -2147483648 pass, and one step past either fails.
TEST(IsIntInRange, NeedsTheWholeTextAsA32BitNumberInTheBounds) {
    struct Case {
        const char* Text;
        std::int32_t Low, High;
        bool Expected;
    } const cases[] = {
        {"5", 1, 10, true},           {"1", 1, 10, true},
        {"10", 1, 10, true},          {"0", 1, 10, false},
        {"11", 1, 10, false},         {"-3", -5, 0, true},
        {"007", 1, 10, true},         {"", 1, 10, false},
        {" 5", 1, 10, false},         {"5 ", 1, 10, false},
        {"5x", 1, 10, false},         {"+5", 1, 10, false},
        {"-", kMin32, kMax32, false}, {"2147483647", kMin32, kMax32, true},
        {"2147483648", kMin32, kMax32, false},
        {"-2147483648", kMin32, kMax32, true},
        {"-2147483649", kMin32, kMax32, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsIntInRange(c.Text, c.Low, c.High), c.Expected) << '"' << c.Text << '"';
}

// Below 1024 the count is written whole with "bytes". From there it is scaled by powers of 1024
// and cut, not rounded, to three digits: 10239/1024 = 9.999 shows as 9.99. Once the scaled value
// reaches 1000 the next unit is taken, so 1000 KB is 1000/1024 = 0.976 MB, shown as 0.97 MB.
TEST(FormatByteSize, ThreeDigitsCutOffAtEachUnit) {
    constexpr std::uint64_t KB = 1024, MB = KB * KB, GB = MB * KB, TB = GB * KB, PB = TB * KB,
                            EB = PB * KB;
    struct Case {
        std::uint64_t Bytes;
        const char* Text;
    } const cases[] = {
        {0, "0 bytes"},
        {1, "1 bytes"},
        {532, "532 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1340, "1.30 KB"},
        {10 * KB - 1, "9.99 KB"},
        {10 * KB, "10.0 KB"},
        {13 * KB, "13.0 KB"},
        {23506, "22.9 KB"},
        {100 * KB - 1, "99.9 KB"},
        {100 * KB, "100 KB"},
        {130 * KB, "130 KB"},
        {1000 * KB - 1, "999 KB"},
        {1000 * KB, "0.97 MB"},
        {1023 * KB, "0.99 MB"},
        {MB, "1.00 MB"},
        {1363149, "1.30 MB"},
        {2400016, "2.28 MB"},
        {1000 * MB - 1, "999 MB"},
        {2400000000, "2.23 GB"},
        {1023 * GB, "0.99 TB"},
        {TB, "1.00 TB"},
        {PB + PB / 2, "1.50 PB"},
        {EB, "1.00 EB"},
        {std::numeric_limits<std::uint64_t>::max(), "15.9 EB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatByteSize(c.Bytes), c.Text) << c.Bytes;
}

// The limit counts code units: with 253 leading letters the pair still fits within 255, but with
// 254 it would need a 256th unit, so the whole pair is dropped rather than split.
TEST(MakeLogRecord, KeepsAtMost255CodeUnitsAndNeverHalfAPair) {
    const std::string smiley = "\xF0\x9F\x98\x80";  // U+1F600, a surrogate pair
    struct Case {
        std::string Text;
        std::string Kept;
    } const cases[] = {
        {"Crawl started", "Crawl started"},
        {std::string(300, 'x'), std::string(255, 'x')},
        {std::string(253, 'a') + smiley + "b", std::string(253, 'a') + smiley},
        {std::string(254, 'a') + smiley + "b", std::string(254, 'a')},
        {std::string(200, 'a') + "\xC3\xA4" + std::string(100, 'b'),
         std::string(200, 'a') + "\xC3\xA4" + std::string(54, 'b')},
    };
    for (const Case& c : cases) {
        const TLogRecord record = MakeLogRecord(c.Text, TLogMsgLevel::mlWarning);
        EXPECT_EQ(LogRecordText(record), c.Kept);
        EXPECT_EQ(record.FMsgLevel, TLogMsgLevel::mlWarning);
        const std::u16string_view msg(record.FMsg, kLogMsgUnits);
        const std::size_t used = msg.find(u'\0');
        ASSERT_NE(used, std::u16string_view::npos);
        EXPECT_TRUE(std::all_of(msg.begin() + static_cast<std::ptrdiff_t>(used), msg.end(),
                                [](char16_t unit) { return unit == 0; }))
            << "the rest of the buffer stays zero";
    }
}

// Clear must bring a record back to its default-constructed value; the first comparison checks
// this as a whole and the lines after it spot-check single fields.
TEST(Records, ClearSetsEveryNumberToZeroAndEveryStringEmpty) {
    indexer::TSettings settings;
    settings.LogonUserName = "crawler";
    settings.PingRetries = 3;
    settings.RealTime.DbName = "primary.db";
    settings.RealTime.Token = 42;
    settings.RealTime.LastCompleteCrawl = 42156.5;
    settings.RealTime.LastCrawlingMode = TCrawlingMode::cmIncremental;
    settings.Clear();
    EXPECT_EQ(settings, indexer::TSettings{});
    EXPECT_TRUE(settings.LogonUserName.empty());
    EXPECT_EQ(settings.RealTime.Token, 0u);
    EXPECT_EQ(settings.RealTime.LastCompleteCrawl, 0);
    EXPECT_EQ(static_cast<int>(settings.RealTime.LastCrawlingMode), 0);

    TLogRecord record = MakeLogRecord("text", TLogMsgLevel::mlInfo);
    record.Clear();
    EXPECT_EQ(record.FMsg[0], 0);
    // Clear leaves the level at mlError, which this test treats as the number zero.
    EXPECT_EQ(record.FMsgLevel, TLogMsgLevel::mlError);
}

}  // namespace
}  // namespace findlark
