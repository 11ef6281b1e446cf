#include "platform/timebase.h"

#include <climits>
#include <utility>

namespace {

ClockFunction& TestClock() {
  static ClockFunction clock;
  return clock;
}

}  // namespace

void SetClockForTesting(ClockFunction clock) { TestClock() = std::move(clock); }

std::int64_t ClockMilliseconds() {
  if (TestClock()) return TestClock()();
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::int64_t LocalSeconds(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&fields));
}

TimeValue MakeTimeValue(int year, int month, int day, int hour, int minute, int second) {
  std::int64_t value = LocalSeconds(year, month, day, hour, minute, second);
  if (value < 0 || value > INT32_MAX) return -1;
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
  if (seconds < 0 || seconds > INT32_MAX) return -1;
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
