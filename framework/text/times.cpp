// Tick, date and ISO 8601 conversions.
#include "framework/text/times.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "host/core/idle_task.h"

namespace {

// Counting starts at 1601 because it opens a 400-year cycle: 1601 to 2000 closes with the leap
// year 2000, so whole cycles divide out of a day number with no offset.
constexpr int32_t kFirstYear = 1601;
// A coarse bound only. INT32_MAX days run out in July of 5,881,211, so later dates up to this year
// still pass the range check and are turned down by the 32-bit test at the end of
// DayNumberFromDate.
constexpr int32_t kLastYear = kFirstYear + 5'883'514;
constexpr int32_t kDaysPer400Years = 146'097;

// Indexed by leap year, then by the count of whole months passed. Entry 12 is the length of the
// year, which gives December its length and stops the month search in DateFromDayNumber.
constexpr int32_t kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// The C library's unsigned decimal conversion, capped so that a long digit run reads as a
// number too large for any field rather than wrapping.
int32_t ReadNumber(const char*& text) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // Without digits strtoul yields 0 and leaves the position where it was, so a missing year
    // reads as 0 and ParseIsoTime gives kZuNoTime for it.
    text = end;
    return value > static_cast<unsigned long>(INT32_MAX) ? INT32_MAX : static_cast<int32_t>(value);
}

}  // namespace

uint64_t GetCurrentTimeTicks() {
    // The host's wall time is in milliseconds since 1970.
    return kZuUnixEpochTicks + static_cast<uint64_t>(CurrentClock().GetWallTime()) * (kZuTicksPerSecond / 1000);
}

uint64_t UnixSecondsToTicks(uint64_t seconds) { return seconds * kZuTicksPerSecond + kZuUnixEpochTicks; }

uint64_t TicksToUnixSeconds(uint64_t ticks) { return (ticks - kZuUnixEpochTicks) / kZuTicksPerSecond; }

int32_t DayNumberFromDate(int32_t year, int32_t month, int32_t day) {
    if (year < kFirstYear || year > kLastYear || month < 1 || month > 12) return 0;
    const int leap = IsLeapYear(year) ? 1 : 0;
    const int32_t monthLength = kDaysBeforeMonth[leap][month] - kDaysBeforeMonth[leap][month - 1];
    if (day < 1 || day > monthLength) return 0;
    // In 64 bits: the last years of the range have day numbers beyond 32 bits.
    const int64_t y = year - kFirstYear;
    // Leap days of the full years since 1601 are y/4 - y/100 + y/400. The constant is 1601 * 365 +
    // 1, which makes 1601-01-01 day 0. For 1970-01-01, y is 369: 0 + 719,050 - 3 + 92 + 0 + 1 -
    // 584,366 = 134,774.
    const int64_t dayNumber =
        y / 400 + int64_t{year} * 365 - y / 100 + y / 4 + kDaysBeforeMonth[leap][month - 1] + day - 584'366;
    return dayNumber > INT32_MAX ? 0 : static_cast<int32_t>(dayNumber);
}

bool DateFromDayNumber(int32_t dayNumber, int32_t* year, int32_t* month, int32_t* day) {
    if (dayNumber < 0) return false;
    // Whole 400-year cycles first; each holds the same number of days from 1601 on.
    int32_t y = kFirstYear + dayNumber / kDaysPer400Years * 400;
    int32_t rest = dayNumber % kDaysPer400Years;
    // The rest is less than one cycle, so this takes at most 399 steps. Day 134,774 walks 369
    // years and stops at 1970 with a rest of 0.
    for (;;) {
        const int32_t yearLength = IsLeapYear(y) ? 366 : 365;
        if (rest < yearLength) break;
        rest -= yearLength;
        ++y;
    }
    const int leap = IsLeapYear(y) ? 1 : 0;
    // Finds the first month whose end lies beyond the rest: 59 in a common year passes 31 and 59,
    // stops at 90 and gives 1 March.
    int32_t m = 1;
    while (rest >= kDaysBeforeMonth[leap][m]) ++m;
    if (year) *year = y;
    if (month) *month = m;
    if (day) *day = rest - kDaysBeforeMonth[leap][m - 1] + 1;
    return true;
}

char* FormatIsoTime(char* buffer, std::size_t capacity, uint64_t ticks) {
    if (buffer == nullptr || capacity == 0) return buffer;
    buffer[0] = 0;
    int32_t year = 0, month = 0, day = 0;
    // kZuNoTime needs its own test, since it would otherwise convert to a real date. The cast
    // loses nothing: the largest tick value is about 21.3 million days.
    if (ticks == kZuNoTime || !DateFromDayNumber(static_cast<int32_t>(ticks / kZuTicksPerDay), &year, &month, &day))
        return buffer;
    const auto secondOfDay = static_cast<int>(ticks / kZuTicksPerSecond % 86'400);
    const auto milliseconds = static_cast<int>(ticks % kZuTicksPerSecond / 10'000);
    const int hours = secondOfDay / 3600, minutes = secondOfDay / 60 % 60, seconds = secondOfDay % 60;
    if (milliseconds != 0)
        std::snprintf(buffer, capacity, "%04d-%02d-%02dT%02d:%02d:%02d.%.3dZ", year, month, day, hours, minutes,
                      seconds, milliseconds);
    else
        std::snprintf(buffer, capacity, "%04d-%02d-%02dT%02d:%02d:%02dZ", year, month, day, hours, minutes, seconds);
    return buffer;
}

uint64_t ParseIsoTime(const char* text) {
    if (text == nullptr) return GetCurrentTimeTicks();
    const int32_t year = ReadNumber(text);
    if (year < kFirstYear) return kZuNoTime;
    int32_t month = 1, day = 1;
    // The character after each number is consumed whatever it is; reading goes on only after
    // the separator that announces the next field, so it never passes the terminator.
    char next = *text++;
    if (next == '-') {
        month = ReadNumber(text);
        next = *text++;
        if (next == '-') {
            day = ReadNumber(text);
            next = *text++;
        }
    }
    const int32_t dayNumber = DayNumberFromDate(year, month, day);
    // Day 0 is both the failure value and the number of 1601-01-01, so that one date is let
    // through by name.
    if (dayNumber == 0 && !(year == kFirstYear && month == 1 && day == 1)) return 0;
    uint64_t ticks = static_cast<uint64_t>(dayNumber) * kZuTicksPerDay;
    if (next != 'T') return ticks;
    ticks += static_cast<uint64_t>(ReadNumber(text)) * 3600 * kZuTicksPerSecond;
    next = *text++;
    if (next == ':') {
        ticks += static_cast<uint64_t>(ReadNumber(text)) * 60 * kZuTicksPerSecond;
        next = *text++;
        if (next == ':') {
            ticks += static_cast<uint64_t>(ReadNumber(text)) * kZuTicksPerSecond;
            next = *text++;
            if (next == '.') {
                // Each digit is worth a tenth of the one before, starting at 1,000,000 ticks:
                // ".25" gives 2,000,000 + 500,000. After seven digits the scale is 1 and further
                // digits are passed over without effect.
                uint64_t fraction = 0, scale = kZuTicksPerSecond;
                for (; *text >= '0' && *text <= '9'; ++text) {
                    if (scale > 1) {
                        scale /= 10;
                        fraction += static_cast<uint64_t>(*text - '0') * scale;
                    }
                }
                ticks += fraction;
            }
        }
    }
    return ticks;
}
