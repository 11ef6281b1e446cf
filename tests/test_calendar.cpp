/*
 * Checks the calendar steps that move a candidate moment to its next occurrence, seen from a
 * reference moment, and the comparison that picks the earlier of two moments. Tables of
 * hand-worked cases cover the edges, and sweeps over six years compare the steps with plain day
 * numbers from the civil helpers. Damaged weekly targets are compared with a slow model that walks
 * day by day. The steps share the global table DaysInMonth and leave its February entry set for
 * the reference year, so the fixture refills the table before each test.
 */
#include "engine/calendar.h"

#include "civil_date.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Takes the year first, as the cases are read, and reorders for EventMoment, whose fields start
// with month, day, year.
EventMoment Moment(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                   std::uint32_t minute) {
  return EventMoment{month, day, year, hour, minute};
}

// Every day from 1 January 1996 to 31 December 2001: leap years 1996 and 2000, common years
// between them, six year ends.
std::vector<long> SweepDays() {
  std::vector<long> days;
  // Both ends are included, which gives 2192 days: six years of 365 and two leap days.
  for (long d = civil::DaysFromCivil({1996, 1, 1}); d <= civil::DaysFromCivil({2001, 12, 31}); ++d) days.push_back(d);
  return days;
}

// The stepping rule as written: one day at a time, the test against the length of the
// reference's month, month and year counted from the reference. A model for checking the
// calendar's own shortcut.
EventMoment AdvanceOneDayAtATime(EventMoment ref, EventMoment cand, std::uint32_t n) {
  for (std::uint32_t i = 0; i < n; ++i) {
    cand.day = cand.day + 1;
    if (cand.day > DaysInMonth[ref.month]) {
      cand.day = 1;
      cand.month = ref.month + 1;
      // A December reference gives month 13 here, which becomes January of the year after the
      // reference's.
      if (cand.month > 12) {
        cand.month = 1;
        cand.year = ref.year + 1;
      }
    }
  }
  return cand;
}

class CalendarTest : public ::testing::Test {
protected:
  // Steps change the February entry, so each test starts from the common-year table and not from
  // what the test before it left.
  void SetUp() override { FillDaysInMonth(); }
};

TEST_F(CalendarTest, FebruaryFollowsTheGregorianLeapYearRule) {
  struct Case {
    std::uint32_t year;
    std::uint32_t february;
  };
  // The century years are the telling ones: 1900 and 2100 divide by 100 but not by 400 and have 28
  // days, while 1600, 2000 and 2400 have 29.
  for (Case c : std::vector<Case>{{1996, 29},
                                  {1997, 28},
                                  {1900, 28},
                                  {2000, 29},
                                  {2001, 28},
                                  {2004, 29},
                                  {2100, 28},
                                  {2400, 29},
                                  {1600, 29},
                                  {1999, 28}}) {
    SetFebruaryLength(c.year);
    EXPECT_EQ(DaysInMonth[2], c.february) << c.year;
  }
}

TEST_F(CalendarTest, FillDaysInMonthGivesTheCommonYearAndEachStepSetsFebruary) {
  NextDaily(Moment(1996, 3, 1, 9, 0), Moment(1996, 3, 1, 8, 0));
  EXPECT_EQ(DaysInMonth[2], 29u);  // the step's reference year, although it works in March
  // February holds 29 at this point, so the refill has to write 28 back and not merely leave the
  // entry alone.
  FillDaysInMonth();
  const std::uint32_t expected[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int month = 1; month <= 12; ++month) EXPECT_EQ(DaysInMonth[month], expected[month]) << month;
  NextMonthly(Moment(2000, 7, 1, 9, 0), Moment(2000, 7, 1, 8, 0));
  EXPECT_EQ(DaysInMonth[2], 29u);
  // Weekday and target are both 0, so this is a same-day step with its time passed. 1900 must
  // bring February down from the 29 that the monthly step left.
  NextWeekly(Moment(1900, 7, 1, 9, 0), Moment(1900, 7, 1, 8, 0), 0, 0);
  EXPECT_EQ(DaysInMonth[2], 28u);
}

struct StepCase {
  const char* name;
  EventMoment ref;
  EventMoment cand;
  EventMoment expected;
};

// The hour moves on only when the candidate's minute is below the reference's. The carry then
// replaces just the fields it reaches: with the reference at 30 April 2001 23:45, a candidate in
// September 1999 gets hour 0, day 1 and month 5 but keeps 1999, since no year end is crossed.
TEST_F(CalendarTest, NextHourly) {
  const std::vector<StepCase> cases = {
      {"same minute stays in this hour", Moment(2001, 3, 5, 10, 30), Moment(2001, 3, 5, 10, 30),
       Moment(2001, 3, 5, 10, 30)},
      {"later minute stays", Moment(2001, 3, 5, 10, 30), Moment(2001, 3, 5, 10, 31), Moment(2001, 3, 5, 10, 31)},
      {"earlier minute: next hour", Moment(2001, 3, 5, 10, 30), Moment(2001, 3, 5, 10, 29), Moment(2001, 3, 5, 11, 29)},
      {"year end", Moment(1996, 12, 31, 23, 45), Moment(1996, 12, 31, 23, 10), Moment(1997, 1, 1, 0, 10)},
      {"into 29 February 1996", Moment(1996, 2, 28, 23, 45), Moment(1996, 2, 28, 23, 10), Moment(1996, 2, 29, 0, 10)},
      {"out of 29 February 1996", Moment(1996, 2, 29, 23, 45), Moment(1996, 2, 29, 23, 10), Moment(1996, 3, 1, 0, 10)},
      {"no 29 February 1997", Moment(1997, 2, 28, 23, 45), Moment(1997, 2, 28, 23, 10), Moment(1997, 3, 1, 0, 10)},
      {"no 29 February 1900", Moment(1900, 2, 28, 23, 45), Moment(1900, 2, 28, 23, 10), Moment(1900, 3, 1, 0, 10)},
      {"29 February 2000", Moment(2000, 2, 28, 23, 45), Moment(2000, 2, 28, 23, 10), Moment(2000, 2, 29, 0, 10)},
      // The new hour, day, month and year come from the reference, not from the candidate.
      {"counted from the reference", Moment(2001, 4, 30, 23, 45), Moment(1999, 9, 3, 5, 10), Moment(1999, 5, 1, 0, 10)},
      {"hour from the reference", Moment(2001, 4, 30, 12, 45), Moment(1999, 9, 3, 5, 10), Moment(1999, 9, 3, 13, 10)},
  };
  for (const StepCase& c : cases) EXPECT_EQ(NextHourly(c.ref, c.cand), c.expected) << c.name;
}

// For each day one step crosses midnight, from 23:45 to 0:10 of day d + 1, and one stays inside
// the day, from 14:45 to 15:10. The last day of the sweep also checks the step into 2002.
TEST_F(CalendarTest, NextHourlyAtEveryDayEndOfSixYears) {
  for (long d : SweepDays()) {
    const EventMoment ref = civil::At(d, 23, 45);
    EXPECT_EQ(NextHourly(ref, civil::At(d, 23, 10)), civil::At(d + 1, 0, 10));
    EXPECT_EQ(NextHourly(civil::At(d, 14, 45), civil::At(d, 14, 10)), civil::At(d, 15, 10));
  }
}

// The candidate moves one day on when its hour and minute lie before the reference's, the hour
// being compared first: 11:00 is still to come at 10:16 although its minute is smaller. An equal
// time counts as today.
TEST_F(CalendarTest, NextDaily) {
  const std::vector<StepCase> cases = {
      {"1996 has 29 February", Moment(1996, 2, 28, 9, 0), Moment(1996, 2, 28, 8, 0), Moment(1996, 2, 29, 8, 0)},
      {"1997 has not", Moment(1997, 2, 28, 9, 0), Moment(1997, 2, 28, 8, 0), Moment(1997, 3, 1, 8, 0)},
      {"2000 has", Moment(2000, 2, 28, 9, 0), Moment(2000, 2, 28, 8, 0), Moment(2000, 2, 29, 8, 0)},
      {"1900 has not", Moment(1900, 2, 28, 9, 0), Moment(1900, 2, 28, 8, 0), Moment(1900, 3, 1, 8, 0)},
      {"year end", Moment(1999, 12, 31, 9, 0), Moment(1999, 12, 31, 8, 0), Moment(2000, 1, 1, 8, 0)},
      {"same minute is today", Moment(2001, 3, 5, 10, 16), Moment(2001, 3, 5, 10, 16), Moment(2001, 3, 5, 10, 16)},
      {"earlier minute, same hour", Moment(2001, 3, 5, 10, 16), Moment(2001, 3, 5, 10, 15), Moment(2001, 3, 6, 10, 15)},
      {"later hour, earlier minute", Moment(2001, 3, 5, 10, 16), Moment(2001, 3, 5, 11, 0), Moment(2001, 3, 5, 11, 0)},
      // Within a month the candidate's own month and year stay; past the end of the
      // reference's month both come from the reference.
      {"inside the month", Moment(2001, 4, 10, 9, 0), Moment(1999, 9, 10, 8, 0), Moment(1999, 9, 11, 8, 0)},
      {"month end from the reference", Moment(2001, 4, 30, 9, 0), Moment(1999, 9, 30, 8, 0), Moment(1999, 5, 1, 8, 0)},
      {"year end from the reference", Moment(2001, 12, 31, 9, 0), Moment(1999, 9, 31, 8, 0), Moment(2002, 1, 1, 8, 0)},
  };
  for (const StepCase& c : cases) EXPECT_EQ(NextDaily(c.ref, c.cand), c.expected) << c.name;
}

TEST_F(CalendarTest, NextDailyOnEveryDayOfSixYears) {
  struct Times {
    std::uint32_t refHour, refMinute, candHour, candMinute;
    bool nextDay;
  };
  // The pairs sit on both sides of the comparison: equal times, one minute early, a whole day
  // apart, and 13:00 against 12:30, which a test of the minute alone would wrongly call passed.
  const std::vector<Times> times = {{9, 0, 8, 0, true},     {9, 0, 9, 0, false},   {9, 1, 9, 0, true},
                                    {0, 0, 0, 0, false},    {23, 59, 0, 0, true},  {23, 59, 23, 59, false},
                                    {12, 30, 13, 0, false}, {12, 30, 12, 29, true}};
  for (long d : SweepDays()) {
    for (const Times& t : times) {
      const EventMoment got = NextDaily(civil::At(d, t.refHour, t.refMinute), civil::At(d, t.candHour, t.candMinute));
      // The expected date comes from the day number d + 1, so month and year ends are checked
      // without using DaysInMonth.
      ASSERT_EQ(got, civil::At(t.nextDay ? d + 1 : d, t.candHour, t.candMinute))
          << civil::At(d, t.refHour, t.refMinute).year;
    }
  }
}

// The weekday is passed in, with 0 for Sunday, and decides the step. Friday adds three days, but
// only once the time has passed; Saturday adds two and Sunday one at any time. Monday to Thursday
// leave the candidate as it is even when its time has passed, so a caller can't take the result to
// lie in the future.
TEST_F(CalendarTest, NextWeekdayStep) {
  struct Case {
    const char* name;
    EventMoment ref;
    EventMoment cand;
    std::uint32_t weekday;
    EventMoment expected;
  };
  // 2 March 2001 is a Friday.
  const std::vector<Case> cases = {
      {"Friday, time passed: Monday", Moment(2001, 3, 2, 17, 0), Moment(2001, 3, 2, 8, 0), 5, Moment(2001, 3, 5, 8, 0)},
      {"Friday, time to come: today", Moment(2001, 3, 2, 7, 0), Moment(2001, 3, 2, 8, 0), 5, Moment(2001, 3, 2, 8, 0)},
      {"Friday, this minute: today", Moment(2001, 3, 2, 8, 0), Moment(2001, 3, 2, 8, 0), 5, Moment(2001, 3, 2, 8, 0)},
      {"Saturday, early", Moment(2001, 3, 3, 7, 0), Moment(2001, 3, 3, 8, 0), 6, Moment(2001, 3, 5, 8, 0)},
      {"Saturday, late", Moment(2001, 3, 3, 17, 0), Moment(2001, 3, 3, 8, 0), 6, Moment(2001, 3, 5, 8, 0)},
      {"Sunday, early", Moment(2001, 3, 4, 7, 0), Moment(2001, 3, 4, 8, 0), 0, Moment(2001, 3, 5, 8, 0)},
      {"Sunday, late", Moment(2001, 3, 4, 17, 0), Moment(2001, 3, 4, 8, 0), 0, Moment(2001, 3, 5, 8, 0)},
      {"Wednesday unchanged, though passed", Moment(2001, 2, 28, 17, 0), Moment(2001, 2, 28, 8, 0), 3,
       Moment(2001, 2, 28, 8, 0)},
      {"Monday unchanged", Moment(2001, 3, 5, 7, 0), Moment(2001, 3, 5, 8, 0), 1, Moment(2001, 3, 5, 8, 0)},
      {"Friday across a year end", Moment(2000, 12, 29, 17, 0), Moment(2000, 12, 29, 8, 0), 5,
       Moment(2001, 1, 1, 8, 0)},
      {"Saturday across a month end", Moment(2000, 9, 30, 7, 0), Moment(2000, 9, 30, 8, 0), 6,
       Moment(2000, 10, 2, 8, 0)},
      {"Friday 27 February 1998", Moment(1998, 2, 27, 9, 0), Moment(1998, 2, 27, 8, 0), 5, Moment(1998, 3, 2, 8, 0)},
      {"Saturday 28 February 2004, a leap year", Moment(2004, 2, 28, 9, 0), Moment(2004, 2, 28, 8, 0), 6,
       Moment(2004, 3, 1, 8, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(NextWeekdayStep(c.ref, c.cand, c.weekday), c.expected) << c.name;
}

// The step is the forward distance from weekday to targetDay: from Wednesday (3) to Monday (1) it
// is 7 - 3 + 1 = 5 days. The time of day matters only when the two are equal, where a passed time
// adds a whole week and an equal or later one adds nothing.
TEST_F(CalendarTest, NextWeekly) {
  struct Case {
    const char* name;
    EventMoment ref;
    EventMoment cand;
    std::uint32_t weekday;
    std::uint32_t targetDay;
    EventMoment expected;
  };
  // 7 March 2001 is a Wednesday; 31 March 2001 a Saturday.
  const std::vector<Case> cases = {
      {"Wednesday to Monday: five days", Moment(2001, 3, 7, 9, 0), Moment(2001, 3, 7, 8, 0), 3, 1,
       Moment(2001, 3, 12, 8, 0)},
      {"Wednesday to Thursday, whatever the time", Moment(2001, 3, 7, 9, 0), Moment(2001, 3, 7, 8, 0), 3, 4,
       Moment(2001, 3, 8, 8, 0)},
      {"same day, passed: a week", Moment(2001, 3, 7, 9, 0), Moment(2001, 3, 7, 8, 0), 3, 3, Moment(2001, 3, 14, 8, 0)},
      {"same day, to come: today", Moment(2001, 3, 7, 7, 0), Moment(2001, 3, 7, 8, 0), 3, 3, Moment(2001, 3, 7, 8, 0)},
      {"same day, this minute: today", Moment(2001, 3, 7, 8, 0), Moment(2001, 3, 7, 8, 0), 3, 3,
       Moment(2001, 3, 7, 8, 0)},
      {"Saturday to Sunday across a month end", Moment(2001, 3, 31, 9, 0), Moment(2001, 3, 31, 8, 0), 6, 0,
       Moment(2001, 4, 1, 8, 0)},
      {"Sunday to Saturday: six days", Moment(2001, 3, 4, 9, 0), Moment(2001, 3, 4, 8, 0), 0, 6,
       Moment(2001, 3, 10, 8, 0)},
      {"across a year end", Moment(1996, 12, 28, 9, 0), Moment(1996, 12, 28, 8, 0), 6, 5, Moment(1997, 1, 3, 8, 0)},
      {"a week across 29 February", Moment(1996, 2, 26, 9, 0), Moment(1996, 2, 26, 8, 0), 1, 1,
       Moment(1996, 3, 4, 8, 0)},
      // A damaged "day" above 6: targetDay - weekday days, here 97 counted from 10 January.
      {"targetDay 100 on a Wednesday", Moment(2001, 1, 10, 9, 0), Moment(2001, 1, 10, 8, 0), 3, 100,
       Moment(2001, 2, 14, 8, 0)},
      // "day" -1 read as an unsigned number: 4294967292 days. The steps restart at 1 in
      // February after 22 days and run through it every 31 days; it must come back at once.
      {"targetDay -1 on a Wednesday", Moment(2001, 1, 10, 9, 0), Moment(2001, 1, 10, 8, 0), 3, 0xFFFFFFFFu,
       Moment(2001, 2, 10, 8, 0)},
  };
  // For targetDay -1, the 4294967292 days less the 22 to 1 February leave 4294967270, which is 9
  // more than a multiple of 31, hence 10 February.
  for (const Case& c : cases) EXPECT_EQ(NextWeekly(c.ref, c.cand, c.weekday, c.targetDay), c.expected) << c.name;
}

TEST_F(CalendarTest, NextWeeklyOnEveryDayOfSixYearsForEveryTargetDay) {
  for (long d : SweepDays()) {
    const std::uint32_t weekday = civil::Weekday(d);
    for (std::uint32_t target = 0; target <= 6; ++target) {
      for (bool passed : {false, true}) {
        const EventMoment ref = civil::At(d, 12, 0);
        // The candidate is either one minute before the reference or exactly equal to it, the two
        // sides of the boundary between passed and still to come.
        const EventMoment cand = civil::At(d, passed ? 11 : 12, passed ? 59 : 0);
        // Searches forward for the first day with the wanted weekday, leaving out d itself when
        // its time has passed. A Wednesday with target 3 thus gives d when the time is equal and d
        // + 7 when it has passed.
        long expected = d;
        while (civil::Weekday(expected) != target || (expected == d && passed)) ++expected;
        ASSERT_EQ(NextWeekly(ref, cand, weekday, target), civil::At(expected, cand.hour, cand.minute))
            << "target " << target << " passed " << passed;
      }
    }
  }
}

TEST_F(CalendarTest, NextWeeklyWithDamagedDaysMatchesTheDayByDayRule) {
  const std::vector<EventMoment> refs = {Moment(2001, 1, 10, 9, 0), Moment(1996, 2, 20, 9, 0),
                                         Moment(1997, 2, 28, 9, 0), Moment(2000, 12, 31, 9, 0),
                                         Moment(2001, 4, 1, 9, 0)};
  for (const EventMoment& ref : refs) {
    const EventMoment cand{ref.month, ref.day, ref.year, 8, 0};
    // The model runs before the first NextWeekly for this reference and needs the right February:
    // 29 days for the 1996 case, 28 for 1997.
    SetFebruaryLength(ref.year);
    // The weekday need not be the true one of the date, since only its difference from the target
    // counts here. The distances run from 1 day (7 - 6) to 400 (400 - 0), enough for many wraps.
    for (std::uint32_t weekday = 0; weekday <= 6; ++weekday) {
      for (std::uint32_t target = 7; target <= 400; ++target) {
        // The unsigned subtraction can't wrap, because target starts at 7 and weekday ends at 6.
        const EventMoment expected = AdvanceOneDayAtATime(ref, cand, target - weekday);
        ASSERT_EQ(NextWeekly(ref, cand, weekday, target), expected) << "weekday " << weekday << " target " << target;
      }
    }
  }
}

// Day, hour and minute are compared in that order, and an earlier candidate goes to the month
// after the reference's. The day number is never fitted to the month: 31 January passed gives 31
// February, so a result need not be a real date. Only a step out of December changes the year.
TEST_F(CalendarTest, NextMonthly) {
  const std::vector<StepCase> cases = {
      {"same day, passed: next month", Moment(2001, 1, 15, 12, 0), Moment(2001, 1, 15, 11, 59),
       Moment(2001, 2, 15, 11, 59)},
      {"same day, this minute", Moment(2001, 1, 15, 12, 0), Moment(2001, 1, 15, 12, 0), Moment(2001, 1, 15, 12, 0)},
      {"later day", Moment(2001, 1, 15, 12, 0), Moment(2001, 1, 16, 0, 0), Moment(2001, 1, 16, 0, 0)},
      {"earlier day, later time", Moment(2001, 1, 15, 12, 0), Moment(2001, 1, 14, 23, 0), Moment(2001, 2, 14, 23, 0)},
      {"December to January", Moment(1996, 12, 15, 12, 0), Moment(1996, 12, 1, 8, 0), Moment(1997, 1, 1, 8, 0)},
      {"31 April stays as it is", Moment(2001, 4, 10, 12, 0), Moment(2001, 4, 31, 8, 0), Moment(2001, 4, 31, 8, 0)},
      {"31 into February", Moment(2001, 1, 31, 12, 0), Moment(2001, 1, 31, 8, 0), Moment(2001, 2, 31, 8, 0)},
      {"day 0 is always earlier", Moment(2001, 6, 1, 0, 0), Moment(2001, 6, 0, 8, 0), Moment(2001, 7, 0, 8, 0)},
      {"month and year from the reference", Moment(2001, 5, 15, 12, 0), Moment(1999, 9, 1, 8, 0),
       Moment(1999, 6, 1, 8, 0)},
  };
  for (const StepCase& c : cases) EXPECT_EQ(NextMonthly(c.ref, c.cand), c.expected) << c.name;
}

// The first field that differs decides, so 31 December 1996 comes before 1 January 1997 despite
// its larger month and day. The day 0xFFFFFFFF must count as late; compared as a signed number it
// would be -1 and come first.
TEST_F(CalendarTest, EarlierMomentComparesYearMonthDayHourMinuteUnsigned) {
  struct Case {
    const char* name;
    EventMoment a;
    EventMoment b;
    bool aEarlier;
  };
  const std::vector<Case> cases = {
      {"the year decides first", Moment(1996, 12, 31, 23, 59), Moment(1997, 1, 1, 0, 0), true},
      {"then the month", Moment(2001, 5, 1, 0, 0), Moment(2001, 4, 30, 23, 59), false},
      {"then the day", Moment(2001, 4, 31, 0, 0), Moment(2001, 4, 30, 23, 59), false},
      {"then the hour", Moment(2001, 4, 30, 9, 59), Moment(2001, 4, 30, 10, 0), true},
      {"then the minute", Moment(2001, 4, 30, 10, 1), Moment(2001, 4, 30, 10, 0), false},
      {"a huge day is late", Moment(2001, 4, 0xFFFFFFFFu, 0, 0), Moment(2001, 4, 30, 0, 0), false},
      {"the empty moment is earliest", EventMoment{}, Moment(1970, 1, 1, 0, 0), true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EarlierMoment(c.a, c.b), c.aEarlier ? c.a : c.b) << c.name;
    // The swapped call shows that the choice depends on the moments and not on the argument order.
    EXPECT_EQ(EarlierMoment(c.b, c.a), c.aEarlier ? c.a : c.b) << c.name << ", swapped";
  }
  // For equal moments the result has the same value whichever argument is returned.
  EXPECT_EQ(EarlierMoment(Moment(2001, 3, 5, 8, 0), Moment(2001, 3, 5, 8, 0)), Moment(2001, 3, 5, 8, 0));
}

}  // namespace
