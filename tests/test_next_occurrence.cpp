/*
 * Checks how the next due moment of a scheduled event is worked out, in three layers. Table-driven
 * cases feed key values, a reference minute and its weekday straight into the calculation, and
 * further cases cover the step from clock to reference minute and the conversion of moments to
 * time values. The last layer writes an INI file, sets a fixed clock and lets ComputeNextMoments
 * walk the events, then reads the results from the globals NextEventMoment, NextWakeMoment and
 * WakePending. Those globals outlive a test, so they are cleared before each file-based one.
 * Moments may hold dates such as 31 April, which become real dates only on conversion.
 */
#include "engine/next_occurrence.h"

#include "civil_date.h"
#include "core/settings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// Takes the fields in reading order, year first, while EventMoment is initialised month, day,
// year. All are the same integer type, so a mix-up here would compile without complaint.
EventMoment Moment(std::uint32_t year, std::uint32_t month, std::uint32_t day, std::uint32_t hour,
                   std::uint32_t minute) {
  return EventMoment{month, day, year, hour, minute};
}

// The keys not set here stay zero through the value initialisation, so a case states just what its
// frequency depends on.
EventTimeKeys Keys(std::uint32_t hour, std::uint32_t minute) {
  EventTimeKeys keys{};
  keys.hour = hour;
  keys.minute = minute;
  return keys;
}

// The year is the stored two-digit form, not the calendar year: 97 stands for 1997 and 1 for 2001.
EventTimeKeys OnceKeys(std::uint32_t year, std::uint32_t month, std::uint32_t date, std::uint32_t hour,
                       std::uint32_t minute) {
  EventTimeKeys keys = Keys(hour, minute);
  keys.year = year;
  keys.month = month;
  keys.date = date;
  return keys;
}

// The day is a weekday counted from Sunday as 0, so 4 is Thursday and 6 is Saturday.
EventTimeKeys WeeklyKeys(std::uint32_t day, std::uint32_t hour, std::uint32_t minute) {
  EventTimeKeys keys = Keys(hour, minute);
  keys.day = day;
  return keys;
}

// The date is a day of the month and is not checked against the month's length, so 31 can be
// paired with April.
EventTimeKeys MonthlyKeys(std::uint32_t date, std::uint32_t hour, std::uint32_t minute) {
  EventTimeKeys keys = Keys(hour, minute);
  keys.date = date;
  return keys;
}

// The weekday is taken as given and not derived from the date, so each caller must pass one that
// fits: 5 March 2001 needs 1.
SYSTEMTIME LocalTime(int year, int month, int day, int weekday, int hour, int minute, int second = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(year);
  t.wMonth = static_cast<WORD>(month);
  t.wDay = static_cast<WORD>(day);
  t.wDayOfWeek = static_cast<WORD>(weekday);
  t.wHour = static_cast<WORD>(hour);
  t.wMinute = static_cast<WORD>(minute);
  t.wSecond = static_cast<WORD>(second);
  return t;
}

// Rolling over a month end relies on a shared table of month lengths, which has to be filled
// before any calculation runs.
class NextOccurrenceTest : public ::testing::Test {
protected:
  void SetUp() override { FillDaysInMonth(); }
};

TEST_F(NextOccurrenceTest, NextMomentForEachFrequency) {
  struct Case {
    const char* name;
    int frequency;
    EventTimeKeys keys;
    EventMoment ref;
    // The weekday of ref, passed separately because the moment itself does not carry one; 0 is
    // Sunday.
    std::uint32_t weekday;
    EventMoment expected;
  };
  // 5 March 2001 is a Monday.
  const EventMoment monday = Moment(2001, 3, 5, 10, 16);
  // The rows come in pairs around a boundary. A time equal to the reference has not passed: at
  // 10:16 a daily 10:16 is today, but 10:15 is tomorrow. Hourly rows ignore the hour key, so 5:30
  // gives 10:30. Weekly rows count days ahead: from Thursday 29 March to Tuesday is 5 days, day 34
  // of March, which is 3 April. Monthly and one-time rows keep a day the month does not have.
  const std::vector<Case> cases = {
      {"once: the stored moment", 0, OnceKeys(1, 7, 4, 9, 30), monday, 1, Moment(2001, 7, 4, 9, 30)},
      {"once: a past moment stays", 0, OnceKeys(97, 1, 2, 3, 4), monday, 1, Moment(1997, 1, 2, 3, 4)},
      {"once: year 79 is 2079", 0, OnceKeys(79, 1, 1, 0, 0), monday, 1, Moment(2079, 1, 1, 0, 0)},
      {"once: year 80 is 1980", 0, OnceKeys(80, 1, 1, 0, 0), monday, 1, Moment(1980, 1, 1, 0, 0)},
      {"once: year 0 is 2000", 0, OnceKeys(0, 1, 1, 0, 0), monday, 1, Moment(2000, 1, 1, 0, 0)},
      {"once: year 99 is 1999", 0, OnceKeys(99, 1, 1, 0, 0), monday, 1, Moment(1999, 1, 1, 0, 0)},
      {"once: a date past the month end stays", 0, OnceKeys(1, 4, 31, 8, 0), monday, 1, Moment(2001, 4, 31, 8, 0)},
      {"hourly: later minute this hour", 1, Keys(5, 30), monday, 1, Moment(2001, 3, 5, 10, 30)},
      {"hourly: earlier minute next hour", 1, Keys(5, 15), monday, 1, Moment(2001, 3, 5, 11, 15)},
      {"hourly: minute 0 at 11:00", 1, Keys(0, 0), Moment(2001, 3, 5, 11, 0), 1, Moment(2001, 3, 5, 11, 0)},
      {"daily: passed is tomorrow", 2, Keys(10, 15), monday, 1, Moment(2001, 3, 6, 10, 15)},
      {"daily: this minute is today", 2, Keys(10, 16), monday, 1, Moment(2001, 3, 5, 10, 16)},
      {"weekdays: Monday to come", 3, Keys(11, 0), monday, 1, Moment(2001, 3, 5, 11, 0)},
      {"weekdays: Monday passed", 3, Keys(8, 0), monday, 1, Moment(2001, 3, 6, 8, 0)},
      {"weekdays: Thursday passed", 3, Keys(8, 0), Moment(2001, 3, 8, 9, 0), 4, Moment(2001, 3, 9, 8, 0)},
      {"weekdays: Friday passed", 3, Keys(8, 0), Moment(2001, 3, 9, 9, 0), 5, Moment(2001, 3, 12, 8, 0)},
      {"weekdays: Friday to come", 3, Keys(10, 0), Moment(2001, 3, 9, 9, 0), 5, Moment(2001, 3, 9, 10, 0)},
      {"weekdays: Saturday", 3, Keys(10, 0), Moment(2001, 3, 10, 9, 0), 6, Moment(2001, 3, 12, 10, 0)},
      {"weekdays: Sunday", 3, Keys(8, 0), Moment(2001, 3, 11, 9, 0), 0, Moment(2001, 3, 12, 8, 0)},
      {"weekly: Monday to Thursday", 4, WeeklyKeys(4, 8, 0), monday, 1, Moment(2001, 3, 8, 8, 0)},
      {"weekly: across the month end", 4, WeeklyKeys(2, 8, 0), Moment(2001, 3, 29, 9, 0), 4, Moment(2001, 4, 3, 8, 0)},
      {"weekly: today passed", 4, WeeklyKeys(1, 8, 0), monday, 1, Moment(2001, 3, 12, 8, 0)},
      {"monthly: later this month", 5, MonthlyKeys(20, 8, 0), monday, 1, Moment(2001, 3, 20, 8, 0)},
      {"monthly: next month", 5, MonthlyKeys(5, 8, 0), monday, 1, Moment(2001, 4, 5, 8, 0)},
      {"monthly: 31 April", 5, MonthlyKeys(31, 8, 0), Moment(2001, 4, 10, 9, 0), 2, Moment(2001, 4, 31, 8, 0)},
      {"monthly: December to January", 5, MonthlyKeys(1, 8, 0), Moment(1996, 12, 31, 9, 0), 2,
       Moment(1997, 1, 1, 8, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(NextMomentFrom(c.frequency, c.keys, c.ref, c.weekday), c.expected) << c.name;
}

// The values lie on both sides of the valid range 0 to 5. Both entry points must answer with the
// empty moment instead of falling into a neighbouring rule.
TEST_F(NextOccurrenceTest, FrequencyWithoutRuleGivesTheEmptyMoment) {
  for (int frequency : {-1, 6, 7, 999, 1000}) {
    EXPECT_FALSE(FrequencyHasRule(frequency)) << frequency;
    EXPECT_EQ(NextMomentFrom(frequency, Keys(8, 0), Moment(2001, 3, 5, 9, 0), 1), EventMoment{}) << frequency;
    EXPECT_EQ(NextMomentOf("Event1", frequency, Moment(2001, 3, 5, 9, 0), 1), EventMoment{}) << frequency;
  }
  // The empty moment converts to -1, the same answer as a moment that cannot be represented, so
  // one comparison covers both.
  EXPECT_EQ(MomentToTimeValue(EventMoment{}), -1);
  for (int frequency = 0; frequency <= 5; ++frequency) EXPECT_TRUE(FrequencyHasRule(frequency));
}

// Compares the rule with an independent day count over 2192 days, twice each. The span holds the
// leap years 1996 and 2000, and nothing in the test sets February's length, so the calculation has
// to get 29 February right by itself.
TEST_F(NextOccurrenceTest, WeekdaysOnEveryDayOfSixYears) {
  const long first = civil::DaysFromCivil({1996, 1, 1});
  const long last = civil::DaysFromCivil({2001, 12, 31});
  for (long d = first; d <= last; ++d) {
    const std::uint32_t weekday = civil::Weekday(d);
    for (bool passed : {false, true}) {
      const EventMoment ref = civil::At(d, 12, 0);
      // The reference is noon: 11:59 has just passed, while 12:00 is the reference minute itself
      // and still counts as today.
      const EventTimeKeys keys = Keys(passed ? 11 : 12, passed ? 59 : 0);
      // Starts at today, or tomorrow if the time has passed, and then steps over the weekend. A
      // passed Friday starts at Saturday and ends three days on, at Monday.
      long expected = d + (passed ? 1 : 0);
      while (civil::Weekday(expected) == 0 || civil::Weekday(expected) == 6) ++expected;
      // An assertion rather than an expectation, so that a broken rule stops at its first day
      // instead of reporting thousands.
      ASSERT_EQ(NextMomentFrom(3, keys, ref, weekday), civil::At(expected, keys.hour, keys.minute))
          << "weekday " << weekday << " passed " << passed;
    }
  }
}

TEST_F(NextOccurrenceTest, MinuteAfterRollsForwardWithItsWeekday) {
  struct Case {
    const char* name;
    SYSTEMTIME now;
    EventMoment expected;
    std::uint32_t weekday;
  };
  // Each row carries one field further than a plain minute step: hour, day, week, month and year.
  // The weekday must move along with the date, and Saturday 6 wraps to Sunday 0.
  const std::vector<Case> cases = {
      {"seconds are dropped", LocalTime(2001, 3, 5, 1, 10, 15, 30), Moment(2001, 3, 5, 10, 16), 1},
      {"next hour", LocalTime(2001, 3, 5, 1, 10, 59, 20), Moment(2001, 3, 5, 11, 0), 1},
      {"next day", LocalTime(2001, 3, 5, 1, 23, 59, 0), Moment(2001, 3, 6, 0, 0), 2},
      {"Saturday to Sunday", LocalTime(2001, 3, 10, 6, 23, 59, 0), Moment(2001, 3, 11, 0, 0), 0},
      {"month end", LocalTime(2001, 4, 30, 1, 23, 59, 0), Moment(2001, 5, 1, 0, 0), 2},
      {"year end", LocalTime(1996, 12, 31, 2, 23, 59, 59), Moment(1997, 1, 1, 0, 0), 3},
  };
  for (const Case& c : cases) {
    // 99 is no weekday, so a call that leaves the output untouched fails the check below.
    std::uint32_t weekday = 99;
    EXPECT_EQ(MinuteAfter(c.now, &weekday), c.expected) << c.name;
    EXPECT_EQ(weekday, c.weekday) << c.name;
  }
}

// MinuteAfter takes February's length from the shared table and not from the year it is given.
// Whoever calls it must therefore have set the table for the right year beforehand.
TEST_F(NextOccurrenceTest, MinuteAfterJudgesFebruaryByTheLastStep) {
  std::uint32_t weekday = 0;
  SetFebruaryLength(1996);
  EXPECT_EQ(MinuteAfter(LocalTime(1996, 2, 28, 3, 23, 59), &weekday), Moment(1996, 2, 29, 0, 0));
  SetFebruaryLength(1997);
  EXPECT_EQ(MinuteAfter(LocalTime(1997, 2, 28, 5, 23, 59), &weekday), Moment(1997, 3, 1, 0, 0));
  // The table as the last step left it, here for another year.
  SetFebruaryLength(1996);
  // With the table still set for 1996, February has 29 days, so even 1997 gets a 29 February.
  EXPECT_EQ(MinuteAfter(LocalTime(1997, 2, 28, 5, 23, 59), &weekday), Moment(1997, 2, 29, 0, 0));
}

TEST_F(NextOccurrenceTest, MomentToTimeValue) {
  EXPECT_EQ(MomentToTimeValue(Moment(2001, 3, 5, 10, 29)), MakeTimeValue(2001, 3, 5, 10, 29, 0));
  // Fields past their range carry over: 31 April becomes 1 May, and 24:00 on 31 December becomes
  // midnight of the new year.
  EXPECT_EQ(MomentToTimeValue(Moment(2001, 4, 31, 0, 0)), MakeTimeValue(2001, 5, 1, 0, 0, 0));
  EXPECT_EQ(MomentToTimeValue(Moment(2001, 12, 31, 24, 0)), MakeTimeValue(2002, 1, 1, 0, 0, 0));
  // Moments before 1970 have no time value, and -1 says so.
  EXPECT_EQ(MomentToTimeValue(Moment(1969, 6, 1, 0, 0)), -1);
  // After January 2038 (beyond 32 bits) up to the file's last year, 2079.
  EXPECT_EQ(MomentToTimeValue(Moment(2038, 2, 1, 0, 0)), LocalSeconds(2038, 2, 1, 0, 0, 0));
  // Guards against a conversion that narrows to 32 bits, where the value would wrap to a negative
  // one.
  EXPECT_GT(MomentToTimeValue(Moment(2038, 2, 1, 0, 0)), static_cast<TimeValue>(INT32_MAX));
  EXPECT_EQ(MomentToTimeValue(Moment(2079, 12, 31, 23, 59)), LocalSeconds(2079, 12, 31, 23, 59, 0));
  EXPECT_GT(MomentToTimeValue(Moment(2079, 12, 31, 23, 59)), MomentToTimeValue(Moment(2038, 2, 1, 0, 0)));
  // Fields beyond any signed number: a moment billions of days away, never a past one.
  EXPECT_EQ(MomentToTimeValue(Moment(2001, 4, 0xFFFFFFFFu, 8, 0)), -1);
  EXPECT_EQ(MomentToTimeValue(Moment(0x80000000u, 1, 1, 0, 0)), -1);
  // Read as signed, 0xFFFFFFF0 would be minute -16 and give 23:44 on 31 December 2000, a plausible
  // but wrong time.
  EXPECT_EQ(MomentToTimeValue(Moment(2001, 1, 1, 0, 0xFFFFFFF0u)), -1);
}

// The order of many moments against one reference, told with as few conversions as possible,
// is that of their time values: in zones with daylight saving, half-hour changes and a skipped
// day, at references beside the changes, and for fields beyond their range.
TEST_F(NextOccurrenceTest, MomentConversionsOrderMomentsAsTheirTimeValues) {
  struct Reference {
    const char* zone;
    EventMoment ref;
  };
  // Every reference day is at least 5, because the loop below subtracts 5 in unsigned arithmetic.
  // Day 5 starts at day 0; day 4 would wrap to a huge number.
  const Reference references[] = {
      {"UTC", Moment(2001, 3, 5, 10, 31)},
      {"Europe/Berlin", Moment(2024, 3, 31, 2, 30)},       // in the skipped hour
      {"Europe/Berlin", Moment(2024, 10, 27, 2, 30)},      // in the repeated hour
      {"Europe/Berlin", Moment(2024, 10, 26, 23, 59)},     // a few hours before the change
      {"Australia/Lord_Howe", Moment(2024, 4, 7, 1, 45)},  // clocks go back half an hour
      {"Pacific/Apia", Moment(2011, 12, 29, 23, 50)},      // the next day is skipped
      {"Pacific/Apia", Moment(2011, 12, 31, 0, 10)},
  };
  const char* old = std::getenv("TZ");
  // Copied before the first setenv, which may overwrite or free the text that getenv returned.
  // Afterwards the pointer serves just to tell whether TZ was set at all.
  const std::string saved = old ? old : "";
  for (const Reference& reference : references) {
    setenv("TZ", reference.zone, 1);
    // Makes the C library take up the changed TZ before the first conversion in this zone.
    tzset();
    // A new object for each zone: it remembers converted minutes, and a value from the previous
    // zone would be wrong here.
    MomentConversions conversions;
    const TimeValue refValue = MomentToTimeValue(reference.ref);
    const std::optional<std::int64_t> refNaive = MomentConversions::NaiveSeconds(reference.ref);
    ASSERT_TRUE(refNaive);
    std::vector<EventMoment> moments;
    // Every 7 minutes over ten days around the reference, each named by the reference's date
    // with the minutes carried over.
    for (std::uint32_t minutes = 0; minutes < 10 * 1440; minutes += 7)
      moments.push_back(Moment(reference.ref.year, reference.ref.month, reference.ref.day - 5 + minutes / 1440,
                               (minutes / 60) % 24, minutes % 60));
    // Fields beyond their range, a month and a day 0, and moments that cannot be represented.
    moments.push_back(Moment(reference.ref.year, reference.ref.month, reference.ref.day, 24, 0));
    // Day 0 does occur in practice: a monthly event stored without a date produces it.
    moments.push_back(Moment(reference.ref.year, reference.ref.month, 0, 12, 0));
    moments.push_back(Moment(reference.ref.year, 0, 1, 0, 0));
    moments.push_back(Moment(reference.ref.year, 13, 1, 0, 0));
    moments.push_back(Moment(reference.ref.year + 1, 4, 31, 0, 0));
    moments.push_back(Moment(1969, 12, 31, 23, 59));
    moments.push_back(Moment(2079, 12, 31, 23, 59));
    moments.push_back(Moment(12000, 1, 1, 0, 0));
    moments.push_back(Moment(2001, 4, 0xFFFFFFFFu, 8, 0));
    moments.push_back(Moment(0x80000000u, 1, 1, 0, 0));
    for (const EventMoment& moment : moments) {
      const TimeValue value = MomentToTimeValue(moment);
      // The expected answer comes from a full conversion of every moment. One that cannot be
      // represented gives -1 and counts as not at or after the reference, however far ahead its
      // fields point.
      EXPECT_EQ(conversions.AtOrAfter(moment, refValue, refNaive), value != -1 && value >= refValue)
          << reference.zone << " " << moment.year << "-" << moment.month << "-" << moment.day << " " << moment.hour
          << ":" << moment.minute;
      // Asked after the comparison, so a value that the comparison has already stored is checked
      // too.
      EXPECT_EQ(conversions.Convert(moment), value);
    }
  }
  // A variable that was not set before must be removed again, not left behind with a value, or
  // later tests in this process would run in a changed environment.
  if (old)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

// Moments far from the reference are ordered without a conversion, and each minute is
// converted once.
TEST_F(NextOccurrenceTest, MomentConversionsConvertOnlyNearMomentsEachOnce) {
  MomentConversions conversions;
  const EventMoment ref = Moment(2001, 3, 5, 10, 31);
  // This is the first counted conversion. NaiveSeconds below adds none.
  const TimeValue refValue = conversions.Convert(ref);
  const std::optional<std::int64_t> refNaive = MomentConversions::NaiveSeconds(ref);
  EXPECT_TRUE(conversions.AtOrAfter(Moment(2001, 3, 9, 10, 31), refValue, refNaive));
  EXPECT_FALSE(conversions.AtOrAfter(Moment(2001, 3, 1, 10, 31), refValue, refNaive));
  EXPECT_TRUE(conversions.AtOrAfter(Moment(2079, 1, 1, 0, 0), refValue, refNaive));
  // Four days before, four days after and the year 2079 were all ordered without converting, so
  // the reference is still the only conversion.
  EXPECT_EQ(conversions.Converted(), 1u);
  // 10:31 is the reference minute and already known, while 10:30 is too near to be ordered without
  // converting. Its first round raises the count to 2 and the repeats add nothing.
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(conversions.AtOrAfter(Moment(2001, 3, 5, 10, 31), refValue, refNaive));
    EXPECT_FALSE(conversions.AtOrAfter(Moment(2001, 3, 5, 10, 30), refValue, refNaive));
  }
  EXPECT_EQ(conversions.Converted(), 2u);
}

// The file side: keys read under their names whatever the case they were written in, with
// the reader's defaults, and the walk over all events from the clock.
class NextMomentsFileTest : public NextOccurrenceTest {
protected:
  // A walk that finds nothing leaves the moments as they were, so results of an earlier test would
  // show through without this reset. The base set-up must run as well, for the month lengths.
  void SetUp() override {
    NextOccurrenceTest::SetUp();
    NextEventMoment = EventMoment{};
    NextWakeMoment = EventMoment{};
    WakePending = 0;
  }
  // Tests call this repeatedly and rely on each write replacing the whole file: an event left from
  // before could win as the earliest.
  void WriteIni(const std::string& text) { WriteFile(dir.File("SCHEDULE.INI"), text); }

  // Declared before paths, which is built from it. Members are destroyed in reverse order, so the
  // path override ends while the folder still exists.
  TempDir dir;
  ProgramPathsScope paths{dir.path()};
};

TEST_F(NextMomentsFileTest, NextMomentOfReadsTheKeysWithTheirDefaults) {
  WriteIni(
      "[Event1]\nfrequency=0\nHour=7\nMinute=5\nDate=20\nMonth=3\nYear=1\n"
      "[Event2]\nfrequency=0\n"
      "[Event3]\nfrequency=5\nHour=9\n"
      "[Event4]\nfrequency=4\nHour=9\nDay=6\n"
      "[Event5]\nfrequency=4\nHour=9\n"
      "[Event6]\nfrequency=0\nYear=-5\n");
  const EventMoment ref = Moment(2001, 3, 5, 10, 16);  // a Monday
  EXPECT_EQ(NextMomentOf("Event1", 0, ref, 1), Moment(2001, 3, 20, 7, 5));
  // Without any keys a one-time event is midnight on 1 January 1990. A missing date thus reads as
  // 1 here, but as 0 for the monthly event below.
  EXPECT_EQ(NextMomentOf("Event2", 0, ref, 1), Moment(1990, 1, 1, 0, 0));
  // A monthly event without a date gets day 0: earlier than every day of the month, so next month.
  EXPECT_EQ(NextMomentOf("Event3", 5, ref, 1), Moment(2001, 4, 0, 9, 0));
  EXPECT_EQ(NextMomentOf("Event4", 4, ref, 1), Moment(2001, 3, 10, 9, 0));
  // A missing day reads as 0, Sunday, six days after this Monday.
  EXPECT_EQ(NextMomentOf("Event5", 4, ref, 1), Moment(2001, 3, 11, 9, 0));
  // A negative stored year reads as every reader of the file reads it: at most 79, so 2000 + v.
  EXPECT_EQ(NextMomentOf("Event6", 0, ref, 1), Moment(1995, 1, 1, 0, 0));
  EXPECT_EQ(NextMomentOf("Event9", 2, ref, 1), Moment(2001, 3, 6, 0, 0));  // no section: hour 0, minute 0
}

TEST_F(NextMomentsFileTest, ReferenceIsTheMinuteAfterNow) {
  WriteIni(
      "[Event1]\nfrequency=2\nhour=10\nminute=15\n"
      "[Event2]\nfrequency=2\nhour=10\nminute=16\n");
  // At 10:15:30 the reference is 10:16, so the 10:15 event has passed and the 10:16 event is due
  // in the coming minute.
  FixedClock clock(2001, 3, 5, 10, 15, 30);
  ComputeNextMoments();
  EXPECT_EQ(NextEventMoment, Moment(2001, 3, 5, 10, 16));

  WriteIni("[Event1]\nfrequency=2\nhour=10\nminute=15\n");
  ComputeNextMoments();
  // The clock still shows 10:15, yet the event moves to tomorrow, because the running minute
  // counts as over.
  EXPECT_EQ(NextEventMoment, Moment(2001, 3, 6, 10, 15));

  WriteIni("[Event1]\nfrequency=1\nminute=0\n");
  // The reference is 11:00 exactly, so minute 0 falls on it and not an hour later.
  clock.Set(2001, 3, 5, 10, 59, 20);
  ComputeNextMoments();
  EXPECT_EQ(NextEventMoment, Moment(2001, 3, 5, 11, 0));
}

TEST_F(NextMomentsFileTest, AtTheLastMinuteOfTheYearTheReferenceIsNewYearWithTheNextWeekday) {
  // 31 December 1996 is a Tuesday, 1 January 1997 a Wednesday (3).
  WriteIni(
      "[Event1]\nfrequency=4\nday=3\nhour=0\nminute=0\n"
      "[Event2]\nfrequency=2\nhour=0\nminute=0\nwakeup=0\n");
  FixedClock clock(1996, 12, 31, 23, 59, 40);
  ComputeNextMoments();
  // The daily event alone would satisfy this. It has wakeup=0, so the next check sees the weekly
  // one by itself; with Tuesday's weekday kept, that event would land on 2 January.
  EXPECT_EQ(NextEventMoment, Moment(1997, 1, 1, 0, 0));
  EXPECT_EQ(NextWakeMoment, Moment(1997, 1, 1, 0, 0));  // the weekly one: Wednesday is today
  EXPECT_EQ(WakePending, 1u);
}

TEST_F(NextMomentsFileTest, MinimaCountOnlyEnabledEventsAndEnabledWakeUpEvents) {
  // The reference is 10:01, so every time in the file is still to come today and the order depends
  // on the flags alone.
  FixedClock clock(2001, 3, 5, 10, 0, 5);
  WriteIni(
      "[Event1]\nfrequency=2\nhour=10\nminute=20\nstatus=0\nwakeup=1\n"    // disabled: neither
      "[Event2]\nfrequency=2\nhour=10\nminute=30\nwakeup=0\n"              // the earliest event
      "[Event3]\nfrequency=7\nhour=10\nminute=5\n"                         // no rule: neither
      "[Event4]\nfrequency=2\nhour=10\nminute=10\nstatus=2\n"              // status not exactly 1
      "[Event5]\nfrequency=2\nhour=10\nminute=40\nwakeup=2\n"              // wakeup not exactly 1
      "[Event6]\nfrequency=2\nhour=11\nminute=0\n"                         // no wakeup key: wakes
      "[Event7]\nfrequency=2\nhour=10\nminute=50\nstatus=1\nWakeup=1\n");  // the earliest wake-up
  ComputeNextMoments();
  // The events at 10:05, 10:10 and 10:20 are earlier and would win if they counted. Event2 has no
  // status key and still counts as enabled.
  EXPECT_EQ(NextEventMoment, Moment(2001, 3, 5, 10, 30));
  EXPECT_EQ(NextWakeMoment, Moment(2001, 3, 5, 10, 50));
  // A flag and not a count: Event6 and Event7 both wake, yet the value is 1.
  EXPECT_EQ(WakePending, 1u);
}

TEST_F(NextMomentsFileTest, PastOneTimeEventThatIsStillEnabledIsTheEarliest) {
  FixedClock clock(2001, 3, 5, 10, 0, 5);
  WriteIni(
      "[Event1]\nfrequency=2\nhour=10\nminute=30\n"
      "[Event2]\nfrequency=0\nyear=0\nmonth=6\ndate=1\nhour=8\nminute=0\n");
  ComputeNextMoments();
  // A one-time event is not moved forward, so its date in 2000 comes before anything due today.
  EXPECT_EQ(NextEventMoment, Moment(2000, 6, 1, 8, 0));
  EXPECT_EQ(NextWakeMoment, Moment(2000, 6, 1, 8, 0));
}

TEST_F(NextMomentsFileTest, MonthlyDay31InAprilMayBeTheEarliest) {
  FixedClock clock(2001, 4, 10, 9, 0, 0);
  WriteIni(
      "[Event1]\nfrequency=5\ndate=31\nhour=8\nminute=0\n"
      "[Event2]\nfrequency=0\nyear=1\nmonth=5\ndate=2\nhour=0\nminute=0\n");
  ComputeNextMoments();
  // The stored moment keeps day 31. It still precedes 2 May at midnight, since it stands for 1 May
  // at 8:00.
  EXPECT_EQ(NextEventMoment, Moment(2001, 4, 31, 8, 0));
  EXPECT_EQ(MomentToTimeValue(NextEventMoment), MakeTimeValue(2001, 5, 1, 8, 0, 0));
}

TEST_F(NextMomentsFileTest, WalkWithoutEnabledEventsKeepsTheMomentsAndResetsWakePending) {
  FixedClock clock(2001, 3, 5, 10, 0, 5);
  WriteIni("[Event1]\nfrequency=2\nhour=10\nminute=30\n");
  ComputeNextMoments();
  ASSERT_EQ(NextEventMoment, Moment(2001, 3, 5, 10, 30));
  ASSERT_EQ(WakePending, 1u);

  // Enabled, but none wakes: the event moment moves, the wake-up moment stays.
  WriteIni("[Event1]\nfrequency=2\nhour=10\nminute=45\nwakeup=0\n");
  ComputeNextMoments();
  EXPECT_EQ(NextEventMoment, Moment(2001, 3, 5, 10, 45));
  EXPECT_EQ(NextWakeMoment, Moment(2001, 3, 5, 10, 30));
  // The wake-up moment above is left over from the first walk, so WakePending must be looked at
  // before that moment is used.
  EXPECT_EQ(WakePending, 0u);

  // Nothing enabled: both stay.
  WriteIni("[Event1]\nfrequency=2\nhour=9\nminute=0\nstatus=0\n[Event2]\nfrequency=6\n");
  ComputeNextMoments();
  EXPECT_EQ(NextEventMoment, Moment(2001, 3, 5, 10, 45));
  EXPECT_EQ(NextWakeMoment, Moment(2001, 3, 5, 10, 30));
  EXPECT_EQ(WakePending, 0u);
}

TEST_F(NextMomentsFileTest, NoEventsSinceStartUpLeaveMonthZero) {
  FixedClock clock(2001, 3, 5, 10, 0, 5);
  ComputeNextMoments();  // no file at all
  // Month 0 occurs in no real moment and marks that nothing has been found yet.
  EXPECT_EQ(NextEventMoment.month, 0u);
  EXPECT_EQ(WakePending, 0u);
  // Sections after a gap are never seen, and a damaged frequency alone finds nothing.
  WriteIni("[Event1]\nfrequency=9\n[Event3]\nfrequency=2\nhour=11\nminute=0\n");
  // The walk ends at the missing Event2, so Event3 at 11:00 is not reached although it would be
  // valid.
  ComputeNextMoments();
  EXPECT_EQ(NextEventMoment.month, 0u);
  EXPECT_EQ(NextWakeMoment.month, 0u);
  EXPECT_EQ(WakePending, 0u);
}

}  // namespace
