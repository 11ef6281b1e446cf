// The two-digit years of SCHEDULE.INI: how a stored year reads as a full year and back, and the
// month lengths that the editor and the command line check a one-time event's date against.
#pragma once

// The full year of a stored two-digit year: 0 to 79 are 2000 to 2079, 80 to 99 are 1980 to
// 1999; a damaged value counts from 2000 when below 80, else from 1900. Near the end of the int
// range it wraps, as the platform's arithmetic does, rather than overflow.
inline int FullYear(int storedYear) {
  return static_cast<int>(static_cast<unsigned>(storedYear) + (storedYear <= 79 ? 2000u : 1900u));
}

// The two-digit year stored for a full year: from 2000 on the year less 2000, before it the
// year less 1900. Over 1980 to 2079 it undoes FullYear.
inline int StoredYear(int fullYear) { return fullYear >= 2000 ? fullYear - 2000 : fullYear - 1900; }

// The days of month (1 to 12) in stored year storedYear as the editor counts them: February has
// 29 days in every two-digit year divisible by 4, which over 1980 to 2079 is the Gregorian rule.
inline int DaysInStoredYearMonth(int month, int storedYear) {
  switch (month) {
    case 2: return storedYear % 4 == 0 ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
  }
}
