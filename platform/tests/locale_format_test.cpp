/*
 * Checks how the short time format is derived from a locale's long one, and the formats and
 * results of the C locale. It also checks that formatting follows a thread's locale set by
 * uselocale, and formatting from several threads at once.
 */
#include "platform/locale_format.h"

#include <clocale>
#include <locale.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace findlark {
namespace {

struct TDeriveCase {
    const char* longFormat;
    const char* ampmFormat;
    const char* expected;
};

TEST(LocaleFormat, ShortTimeDropsTheSeconds) {
    // Each case drops the seconds conversion, with the text leading up to it, and keeps what
    // follows, while %% stays a literal. %T and %r are expanded first, %r from the am/pm format
    // when one is given and from %I:%M:%S %p otherwise, and seconds with a flag or an O modifier
    // are dropped too.
    const TDeriveCase cases[] = {
        {"%H:%M:%S", "", "%H:%M"},
        {"%T", "", "%H:%M"},
        {"%r", "%I:%M:%S %p", "%I:%M %p"},
        {"%r", "", "%I:%M %p"},                          // locales without an am/pm format
        {"%r", "%p %I\xEC\x8B\x9C %M\xEB\xB6\x84 %S\xEC\xB4\x88", "%p %I\xEC\x8B\x9C %M\xEB\xB6\x84"},
        {"%I:%M:%S %p", "", "%I:%M %p"},
        {"%H.%M.%S", "", "%H.%M"},
        {"%k:%M:%S %Z", "", "%k:%M %Z"},
        {"%H:%M:%-S", "", "%H:%M"},
        {"%OH:%OM:%OS", "", "%OH:%OM"},
        {"%H\xE6\x97\xB6%M\xE5\x88\x86%S\xE7\xA7\x92", "", "%H\xE6\x97\xB6%M\xE5\x88\x86"},  // zh_CN
        {"%H h %M min %S s", "", "%H h %M min"},
        {"%H:%M", "", "%H:%M"},                          // nothing to drop
        {"%H%%%S", "", "%H%%"},
        {"", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeriveShortTimeFormat(c.longFormat, c.ampmFormat), c.expected) << c.longFormat;
}

std::tm SampleTime() {
    std::tm time{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 7 March 2024 at 14:05:09.
    time.tm_year = 2024 - 1900;
    time.tm_mon = 2;
    time.tm_mday = 7;
    time.tm_hour = 14;
    time.tm_min = 5;
    time.tm_sec = 9;
    time.tm_wday = 4;
    return time;
}

// Tests run in the "C" locale, as every program does until it calls setlocale.
TEST(LocaleFormat, CLocaleFormats) {
    EXPECT_EQ(ShortDateFormat(), "%m/%d/%y");
    EXPECT_EQ(LongTimeFormat(), "%H:%M:%S");
    EXPECT_EQ(ShortTimeFormat(), "%H:%M");
    EXPECT_EQ(FormatShortDateLongTime(SampleTime()), "03/07/24 14:05:09");
    EXPECT_EQ(FormatShortDateShortTime(SampleTime()), "03/07/24 14:05");
    EXPECT_EQ(FormatTime(SampleTime(), ""), "");
    // A format whose output runs past 300 characters must still come back whole.
    EXPECT_EQ(FormatTime(SampleTime(), std::string(300, 'x') + "%Y"), std::string(300, 'x') + "2024");
}

TEST(LocaleFormat, FollowsTheLocaleInEffect) {
    const locale_t english = ::newlocale(LC_ALL_MASK, "en_US.UTF-8", nullptr);
    if (english == nullptr)
        GTEST_SKIP() << "the en_US.UTF-8 locale is not installed";
    // uselocale changes only this thread's locale; it is put back and freed afterwards, so later
    // tests see the C locale again.
    const locale_t previous = ::uselocale(english);
    EXPECT_EQ(ShortTimeFormat(), "%I:%M %p");
    EXPECT_EQ(FormatShortDateLongTime(SampleTime()), "03/07/2024 02:05:09 PM");
    ::uselocale(previous);
    ::freelocale(english);
}

TEST(LocaleFormat, FormatsFromSeveralThreads) {
    std::vector<std::thread> threads;
    std::vector<std::string> results(4);
    // Each thread writes only its own slot, so the results need no lock.
    for (std::size_t t = 0; t < results.size(); ++t)
        threads.emplace_back([&results, t] {
            for (int i = 0; i < 100; ++i)
                results[t] = FormatShortDateShortTime(SampleTime());
        });
    for (auto& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, "03/07/24 14:05");
}

}  // namespace
}  // namespace findlark
