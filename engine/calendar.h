// Calendar arithmetic of the scheduling engine: a moment to the minute, the month-length
// table, one step per recurring frequency and the comparison of two moments.
//
// Every step takes a reference (the moment from which "next" is counted) and a candidate
// (the event's time of day on the reference's date) and moves the candidate forward as far as
// its frequency requires. Roll-overs into a new month or year are counted from the reference's
// month and year, with the length of the reference's month. All field comparisons are
// unsigned. The only side effect: each step sets February's length for the reference's year.
#pragma once

#include "core/event_moment.h"

#include <cstdint>

// Entries 1 to 12: the lengths of January to December; entry 0 is not used. Only February
// changes after FillDaysInMonth, and it keeps the year of the most recent SetFebruaryLength.
extern std::uint32_t DaysInMonth[13];

void FillDaysInMonth();
// February gets 29 days in a Gregorian leap year, else 28.
void SetFebruaryLength(std::uint32_t year);

// Every hour at cand.minute.
EventMoment NextHourly(EventMoment ref, EventMoment cand);
// Every day at cand's time of day.
EventMoment NextDaily(EventMoment ref, EventMoment cand);
// The Friday, Saturday and Sunday cases of Monday to Friday; weekday is ref's day of the week
// (0 = Sunday). Monday to Thursday come back unchanged for the caller to finish.
EventMoment NextWeekdayStep(EventMoment ref, EventMoment cand, std::uint32_t weekday);
// Every week on targetDay (the event's "day" value) at cand's time of day.
EventMoment NextWeekly(EventMoment ref, EventMoment cand, std::uint32_t weekday, std::uint32_t targetDay);
// Every month on cand.day at cand's time of day; the day is never fitted to the month, so 31
// April comes back as it is.
EventMoment NextMonthly(EventMoment ref, EventMoment cand);

// a when a is strictly earlier than b, else b.
EventMoment EarlierMoment(EventMoment a, EventMoment b);
