#include "platform/timebase.h"

#include <utility>

namespace {

ClockFunction& TestClock() {
  static ClockFunction clock;
  return clock;
}

ClockFunction& TestElapsedClock() {
  static ClockFunction clock;
  return clock;
}

bool SameLocalFields(const std::tm& a, const std::tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

// In the hour that the clocks go back the same local fields name two moments, and mktime with
// the flag -1 picks one of them by the offset it computed last: the choice would depend on
// whatever was converted before, and the same moment could be due twice. The earlier one is
// taken, always: a moment of the repeated hour is its first occurrence. A moment of the hour
// skipped when the clocks go forward keeps mktime's reading.
std::time_t FirstOccurrence(const std::tm& asked, std::time_t value) {
  if (value == static_cast<std::time_t>(-1) || !daylight) return value;
  std::tm named{};
  localtime_r(&value, &named);
  for (int dst : {0, 1}) {
    std::tm attempt = asked;
    attempt.tm_isdst = dst;
    const std::time_t other = std::mktime(&attempt);
    std::tm otherNamed{};
    if (other != static_cast<std::time_t>(-1) && other < value && localtime_r(&other, &otherNamed) &&
        SameLocalFields(otherNamed, named))
      value = other;
  }
  return value;
}

}  // namespace

void SetClockForTesting(ClockFunction clock) { TestClock() = std::move(clock); }

std::int64_t ClockMilliseconds() {
  if (TestClock()) return TestClock()();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void SetElapsedClockForTesting(ClockFunction clock) { TestElapsedClock() = std::move(clock); }

std::int64_t ElapsedMilliseconds() {
  if (TestElapsedClock()) return TestElapsedClock()();
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

bool ElapsedClockKnown() { return TestElapsedClock() || !TestClock(); }

std::int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  std::tm converted = fields;
  return static_cast<std::int64_t>(FirstOccurrence(fields, std::mktime(&converted)));
}

TimeValue MakeTimeValue(int year, int month, int day, int hour, int minute, int second) {
  std::int64_t value = LocalSeconds(year, month, day, hour, minute, second);
  if (value < 0) return -1;
  return static_cast<TimeValue>(value);
}

std::tm BreakTimeValue(TimeValue value) {
  std::time_t seconds = value;
  std::tm fields{};
  localtime_r(&seconds, &fields);
  return fields;
}

TimeValue CurrentTimeValue() {
  std::int64_t seconds = ClockMilliseconds() / 1000;
  if (seconds < 0) return -1;
  return static_cast<TimeValue>(seconds);
}

void GetLocalTime(SYSTEMTIME* time) {
  std::int64_t ms = ClockMilliseconds();
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm fields{};
  localtime_r(&seconds, &fields);
  time->wYear = static_cast<WORD>(fields.tm_year + 1900);
  time->wMonth = static_cast<WORD>(fields.tm_mon + 1);
  time->wDayOfWeek = static_cast<WORD>(fields.tm_wday);
  time->wDay = static_cast<WORD>(fields.tm_mday);
  time->wHour = static_cast<WORD>(fields.tm_hour);
  time->wMinute = static_cast<WORD>(fields.tm_min);
  time->wSecond = static_cast<WORD>(fields.tm_sec);
  time->wMilliseconds = static_cast<WORD>(ms % 1000);
}
