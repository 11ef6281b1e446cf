// Local time: the clock, the platform's local-time query and TimeValue conversions.
#pragma once

#include "platform/win_types.h"

#include <cstdint>
#include <ctime>
#include <functional>

// Seconds since 1 January 1970 (universal time), signed 64-bit, so that moments after January
// 2038 (the editor's years reach 2079) are moments like any other; -1 where a moment cannot be
// represented (before 1970, or fields the C library cannot convert).
using TimeValue = std::int64_t;

// Local fields to a TimeValue, as mktime does with the daylight-saving flag -1: fields beyond
// their range carry over (31 April is 1 May).
TimeValue MakeTimeValue(int year, int month, int day, int hour, int minute, int second);

// The same conversion, also before 1970: seconds since 1970 as mktime gives them (-1 where
// mktime fails).
std::int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second);

// A TimeValue broken into local fields, as localtime does (tm_mon from 0, tm_year from 1900).
std::tm BreakTimeValue(TimeValue value);

// The current time.
TimeValue CurrentTimeValue();
void GetLocalTime(SYSTEMTIME* time);

// The clock: milliseconds since 1970. Tests replace it; an empty function restores the system
// clock (CLOCK_REALTIME, which libfaketime also moves).
using ClockFunction = std::function<std::int64_t()>;
void SetClockForTesting(ClockFunction clock);
std::int64_t ClockMilliseconds();

// Time elapsed on a clock that the wall clock's setting does not move and that runs on while
// the computer sleeps (CLOCK_BOOTTIME), in milliseconds. Tests replace it; with a test wall
// clock and no test elapsed clock, ElapsedClockKnown() is false.
void SetElapsedClockForTesting(ClockFunction clock);
std::int64_t ElapsedMilliseconds();
bool ElapsedClockKnown();
