// A local wall-clock moment to the minute, the unit every part of the scheduler counts in.
#pragma once

#include <cstdint>

// The year is the full year, never the two-digit form stored in SCHEDULE.INI.
struct EventMoment {
  std::uint32_t month;  // 1 = January
  std::uint32_t day;    // day of the month
  std::uint32_t year;
  std::uint32_t hour;    // 0 to 23
  std::uint32_t minute;  // 0 to 59
};

inline bool operator==(const EventMoment& a, const EventMoment& b) {
  return a.month == b.month && a.day == b.day && a.year == b.year && a.hour == b.hour && a.minute == b.minute;
}
inline bool operator!=(const EventMoment& a, const EventMoment& b) { return !(a == b); }
