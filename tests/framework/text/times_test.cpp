// Ticks, day numbers and ISO 8601 text: the edge cases, and agreement with Python's datetime
// over dates across the calendar.
#include "framework/text/times.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/testing/host_fixture.h"

namespace {

std::string Format(uint64_t ticks, std::size_t capacity = 64) {
    char buffer[64];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    FormatIsoTime(buffer, capacity, ticks);
    return buffer;
}

TEST(TimesTest, FormatIsoTime) {
    struct Case {
        uint64_t ticks;
        const char* text;
    };
    const Case cases[] = {
        {0, "1601-01-01T00:00:00Z"},
        {kZuUnixEpochTicks + 5'000'000, "1970-01-01T00:00:00.500Z"},
        {kZuUnixEpochTicks + 9'999, "1970-01-01T00:00:00Z"},  // below a millisecond
        {kZuUnixEpochTicks + 10'000, "1970-01-01T00:00:00.001Z"},
        {kZuNoTime, ""},
        {kZuNoTime - 1, "60056-05-28T05:36:10.955Z"},  // the last instant has a five-digit year
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        EXPECT_EQ(Format(c.ticks), c.text);
    }
    EXPECT_EQ(Format(0, 11), "1601-01-01");  // cut to the capacity
    EXPECT_EQ(Format(0, 1), "");
    char untouched = '#';
    FormatIsoTime(&untouched, 0, 0);
    EXPECT_EQ(untouched, '#');
}

TEST(TimesTest, ParseIsoTime) {
    constexpr uint64_t kDay2024March1 = 154'557;  // day number of 2024-03-01
    struct Case {
        const char* text;
        uint64_t ticks;
    };
    const Case cases[] = {
        {"1970-01-01", kZuUnixEpochTicks},
        {"2024-02-30", 0},
        {"2024-13-01", 0},
        {"1600-01-01", kZuNoTime},
        {"", kZuNoTime},
        {"abc", kZuNoTime},
        {"2024-03-01T12:30", kDay2024March1 * kZuTicksPerDay + 45'000 * kZuTicksPerSecond},
        {"2024-03-01T12:30:15.25+02:00", kDay2024March1 * kZuTicksPerDay + 45'015 * kZuTicksPerSecond + 2'500'000},
        {"2024-03-01T12:30:15.123456789Z", kDay2024March1 * kZuTicksPerDay + 45'015 * kZuTicksPerSecond + 1'234'567},
        {"2024-03-01 12:30", kDay2024March1 * kZuTicksPerDay},  // no 'T': the day alone
        {"2024", (kDay2024March1 - 60) * kZuTicksPerDay},       // month and day default to 1
        {"2024-03", (kDay2024March1) * kZuTicksPerDay},
        {"2024-03-01T", kDay2024March1 * kZuTicksPerDay},
        // The first day of the calendar is day 0 and still a real date: its time counts.
        {"1601-01-01T12:00:00Z", 12 * 3600 * kZuTicksPerSecond},
        {"1601-01-01", 0},
        {"99999999999999999999-01-01", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseIsoTime(c.text), c.ticks);
    }
}

using CurrentTimeTest = HostFixture;

// The current time is the host clock's wall time (1970-01-01 at the start of the fake clock).
TEST_F(CurrentTimeTest, FollowsTheHostClock) {
    EXPECT_EQ(GetCurrentTimeTicks(), kZuUnixEpochTicks);
    AdvanceClock(1'500);
    EXPECT_EQ(GetCurrentTimeTicks(), kZuUnixEpochTicks + 15'000'000);
    EXPECT_EQ(ParseIsoTime(nullptr), kZuUnixEpochTicks + 15'000'000);
    char text[32];
    EXPECT_STREQ(FormatIsoTime(text, sizeof text, GetCurrentTimeTicks()), "1970-01-01T00:00:01.500Z");
}

TEST(TimesTest, DayNumbers) {
    struct Case {
        int32_t year, month, day, dayNumber;
    };
    const Case cases[] = {
        {1601, 1, 1, 0},   {1601, 12, 31, 364}, {1970, 1, 1, 134'774}, {2000, 2, 29, 145'790},
        {1600, 12, 31, 0}, {1900, 2, 29, 0},    {2023, 2, 29, 0},       {2024, 4, 31, 0},
        {2024, 0, 1, 0},   {2024, 13, 1, 0},    {2024, 1, 0, 0},        {2024, 1, 32, 0},
        // The last years of the range have day numbers beyond 32 bits.
        {1601 + 5'883'514, 12, 31, 0}, {1601 + 5'883'515, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.year << "-" << c.month << "-" << c.day);
        EXPECT_EQ(DayNumberFromDate(c.year, c.month, c.day), c.dayNumber);
    }
    // The largest day number that fits is a real date and comes back.
    int32_t year = 0, month = 0, day = 0;
    ASSERT_TRUE(DateFromDayNumber(INT32_MAX, &year, &month, &day));
    EXPECT_EQ(DayNumberFromDate(year, month, day), INT32_MAX);
    EXPECT_FALSE(DateFromDayNumber(-1, &year, &month, &day));
}

TEST(TimesTest, UnixSeconds) {
    EXPECT_EQ(UnixSecondsToTicks(0), kZuUnixEpochTicks);
    EXPECT_EQ(UnixSecondsToTicks(1'700'000'000), kZuUnixEpochTicks + 17'000'000'000'000'000);
    EXPECT_EQ(TicksToUnixSeconds(kZuUnixEpochTicks + 17'000'000'009'999'999), 1'700'000'000u);
}

// Cases written by gen_time_cases.py from Python's datetime.
TEST(TimesTest, AgreesWithPythonDatetime) {
    std::ifstream file(VC_TIME_CASES_FILE);
    ASSERT_TRUE(file) << VC_TIME_CASES_FILE;
    std::string line;
    int count = 0;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        int32_t year, month, day, hour, minute, second, microsecond, dayNumber;
        uint64_t ticks;
        std::string unix, isoMilliseconds, isoMicroseconds, date;
        fields >> year >> month >> day >> hour >> minute >> second >> microsecond >> dayNumber >> ticks >> unix >>
            isoMilliseconds >> isoMicroseconds >> date;
        ASSERT_TRUE(fields) << line;
        SCOPED_TRACE(line);
        EXPECT_EQ(DayNumberFromDate(year, month, day), dayNumber);
        int32_t y = 0, m = 0, d = 0;
        ASSERT_TRUE(DateFromDayNumber(dayNumber, &y, &m, &d));
        EXPECT_EQ(y, year);
        EXPECT_EQ(m, month);
        EXPECT_EQ(d, day);
        EXPECT_EQ(Format(ticks), isoMilliseconds);
        EXPECT_EQ(ParseIsoTime(isoMicroseconds.c_str()), ticks);
        EXPECT_EQ(ParseIsoTime(isoMilliseconds.c_str()), ticks - ticks % 10'000);
        EXPECT_EQ(ParseIsoTime(date.c_str()), static_cast<uint64_t>(dayNumber) * kZuTicksPerDay);
        if (unix != "-") {
            const uint64_t seconds = std::stoull(unix);
            EXPECT_EQ(UnixSecondsToTicks(seconds), ticks - ticks % kZuTicksPerSecond);
            EXPECT_EQ(TicksToUnixSeconds(ticks), seconds);
        }
        ++count;
    }
    EXPECT_GT(count, 2000);
}

}  // namespace
