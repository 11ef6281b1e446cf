#include "engine/calendar.h"

std::uint32_t DaysInMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

namespace {

constexpr std::uint32_t kStandardLengths[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

// The callers always pass a reference month of 1 to 12; any other one is read as 31 days
// rather than outside the table.
std::uint32_t LengthOfMonth(std::uint32_t month) { return (month >= 1 && month <= 12) ? DaysInMonth[month] : 31; }

bool TimeOfDayEarlier(const EventMoment& cand, const EventMoment& ref) {
  return cand.hour < ref.hour || (cand.hour == ref.hour && cand.minute < ref.minute);
}

// The month after the reference's, wrapping into January of the year after the reference's.
void RollIntoNextMonth(const EventMoment& ref, EventMoment& cand) {
  cand.month = ref.month + 1;
  if (cand.month > 12) {
    cand.month = 1;
    cand.year = ref.year + 1;
  }
}

// Moves cand forward by n days, one day at a time: past the end of the reference's month the
// day restarts at 1 in the month after the reference's. After that first roll-over the same
// roll-over repeats every month length, with the same month and year, so the remaining days
// are taken in one step: a damaged weekly "day" value asks for billions of days.
EventMoment AdvanceDays(const EventMoment& ref, EventMoment cand, std::uint32_t n) {
  const std::uint32_t length = LengthOfMonth(ref.month);
  for (; n > 0; --n) {
    ++cand.day;
    if (cand.day > length) {
      RollIntoNextMonth(ref, cand);
      cand.day = 1 + (n - 1) % length;
      break;
    }
  }
  return cand;
}

}  // namespace

void FillDaysInMonth() {
  for (int month = 0; month < 13; ++month) DaysInMonth[month] = kStandardLengths[month];
}

void SetFebruaryLength(std::uint32_t year) {
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  DaysInMonth[2] = leap ? 29 : 28;
}

EventMoment NextHourly(EventMoment ref, EventMoment cand) {
  SetFebruaryLength(ref.year);
  if (cand.minute < ref.minute) {
    cand.hour = ref.hour + 1;
    if (cand.hour > 23) {
      cand.hour = 0;
      cand.day = ref.day + 1;
      if (cand.day > LengthOfMonth(ref.month)) {
        cand.day = 1;
        RollIntoNextMonth(ref, cand);
      }
    }
  }
  return cand;
}

EventMoment NextDaily(EventMoment ref, EventMoment cand) {
  SetFebruaryLength(ref.year);
  return TimeOfDayEarlier(cand, ref) ? AdvanceDays(ref, cand, 1) : cand;
}

EventMoment NextWeekdayStep(EventMoment ref, EventMoment cand, std::uint32_t weekday) {
  SetFebruaryLength(ref.year);
  std::uint32_t days = 0;
  if (weekday == 5 && TimeOfDayEarlier(cand, ref)) days = 3;  // Friday, time passed: Monday
  if (weekday == 6) days = 2;
  if (weekday == 0) days = 1;
  return AdvanceDays(ref, cand, days);
}

EventMoment NextWeekly(EventMoment ref, EventMoment cand, std::uint32_t weekday, std::uint32_t targetDay) {
  SetFebruaryLength(ref.year);
  std::uint32_t days;
  if (targetDay != weekday)
    days = targetDay > weekday ? targetDay - weekday : targetDay + 7 - weekday;
  else
    days = TimeOfDayEarlier(cand, ref) ? 7 : 0;
  return AdvanceDays(ref, cand, days);
}

EventMoment NextMonthly(EventMoment ref, EventMoment cand) {
  SetFebruaryLength(ref.year);
  if (cand.day < ref.day || (cand.day == ref.day && TimeOfDayEarlier(cand, ref))) RollIntoNextMonth(ref, cand);
  return cand;
}

EventMoment EarlierMoment(EventMoment a, EventMoment b) {
  const std::uint32_t EventMoment::*order[] = {&EventMoment::year, &EventMoment::month, &EventMoment::day,
                                               &EventMoment::hour, &EventMoment::minute};
  for (auto field : order) {
    if (a.*field != b.*field) return a.*field < b.*field ? a : b;
  }
  return b;
}
