// An independent model of the Gregorian calendar for the engine's suites: day numbers and
// weekdays by Howard Hinnant's algorithms, so that sweeps over whole years check the engine's
// step-by-step arithmetic against a different computation.
#pragma once

#include "engine/calendar.h"

#include <cstdint>
#include <ostream>

namespace civil {

struct Date {
  int year;
  unsigned month;
  unsigned day;
};

// Days since 1 January 1970.
inline long DaysFromCivil(Date d) {
  const int y = d.year - (d.month <= 2 ? 1 : 0);
  const int era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (d.month + (d.month > 2 ? -3 : 9)) + 2) / 5 + d.day - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return static_cast<long>(era) * 146097 + static_cast<long>(doe) - 719468;
}

inline Date CivilFromDays(long z) {
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned day = doy - (153 * mp + 2) / 5 + 1;
  const unsigned month = mp < 10 ? mp + 3 : mp - 9;
  const int year = static_cast<int>(yoe) + static_cast<int>(era) * 400 + (month <= 2 ? 1 : 0);
  return Date{year, month, day};
}

// 0 = Sunday.
inline std::uint32_t Weekday(long days) {
  return static_cast<std::uint32_t>(days >= -4 ? (days + 4) % 7 : (days + 5) % 7 + 6);
}

inline EventMoment At(long days, std::uint32_t hour, std::uint32_t minute) {
  const Date d = CivilFromDays(days);
  return EventMoment{d.month, d.day, static_cast<std::uint32_t>(d.year), hour, minute};
}

inline long DaysOf(const EventMoment& m) { return DaysFromCivil(Date{static_cast<int>(m.year), m.month, m.day}); }

}  // namespace civil

// Moments read as dates in test messages.
inline void PrintTo(const EventMoment& m, std::ostream* os) {
  *os << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":" << m.minute;
}
