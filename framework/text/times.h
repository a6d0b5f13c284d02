// Instants as 100-ns ticks since 1601-01-01 00:00 UTC: conversions to and from Unix seconds,
// proleptic Gregorian dates and ISO 8601 text.
//
// Day numbers count days from 1601-01-01 (day 0). Years start at 1601.
#pragma once

#include <cstddef>
#include <cstdint>

// The tick value that stands for no time (and for a year before 1601 in ParseIsoTime).
inline constexpr uint64_t kZuNoTime = UINT64_MAX;
inline constexpr uint64_t kZuTicksPerSecond = 10'000'000;
inline constexpr uint64_t kZuTicksPerDay = 864'000'000'000;
// Ticks of 1970-01-01 00:00 UTC.
inline constexpr uint64_t kZuUnixEpochTicks = 116'444'736'000'000'000;

// The host clock's wall time (milliseconds are its resolution).
uint64_t GetCurrentTimeTicks();

uint64_t UnixSecondsToTicks(uint64_t seconds);
// Ticks before 1970 are outside its range (the difference wraps).
uint64_t TicksToUnixSeconds(uint64_t ticks);

// 0 for a year before 1601 or more than 5,883,514 years after it, a month outside 1-12, a day
// outside the month, or a date whose day number does not fit in 32 bits.
int32_t DayNumberFromDate(int32_t year, int32_t month, int32_t day);
// False for a negative day number.
bool DateFromDayNumber(int32_t dayNumber, int32_t* year, int32_t* month, int32_t* day);

// "YYYY-MM-DDThh:mm:ssZ", with ".mmm" before the Z when the milliseconds are not 0, cut to the
// capacity; empty for kZuNoTime. Returns the buffer.
char* FormatIsoTime(char* buffer, std::size_t capacity, uint64_t ticks);

// Reads "YYYY[-MM[-DD]][Thh[:mm[:ss[.fffffff]]]]" as UTC (a zone after the time is ignored).
// Null gives the current time; a year before 1601 (or no year) gives kZuNoTime; an impossible
// date gives 0.
uint64_t ParseIsoTime(const char* text);
