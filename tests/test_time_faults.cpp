// Faults of time, through the main window's own tick: daylight-saving changes, ticks that come
// hours late, resumes across midnight and month ends, and restarts.
#include "scheduler_run.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using Times = std::vector<std::string>;

// The local moments of the clock's change days of 2024 used below.
struct ChangeDay {
  const char* zone;
  int year, month, day;
  std::string Date() const {
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
  }
};
constexpr ChangeDay kBerlinSpring{"Europe/Berlin", 2024, 3, 31};      // 02:00 CET -> 03:00 CEST
constexpr ChangeDay kBerlinFall{"Europe/Berlin", 2024, 10, 27};       // 03:00 CEST -> 02:00 CET
constexpr ChangeDay kNewYorkSpring{"America/New_York", 2024, 3, 10};  // 02:00 EST -> 03:00 EDT
constexpr ChangeDay kNewYorkFall{"America/New_York", 2024, 11, 3};    // 02:00 EDT -> 01:00 EST

class TimeFaults : public SchedulerRun {};

// ---- Daylight-saving changes, minute by minute ------------------------------------------

struct DstCase {
  const char* what;
  ChangeDay day;
  int frequency, hour, minute;
  int perDay;   // performances on the change day
  Times early;  // the performances before 05:00 on that day, as the local clock shows them
};

const DstCase kDstCases[] = {
    // Clocks forward: the skipped hour's moments convert to an hour later, when the
    // reference has passed them, so a daily event there is not performed that day; its
    // first minute converts to the change itself.
    {"daily in the skipped hour", kBerlinSpring, 2, 2, 30, 0, {}},
    {"daily at the skipped hour's start", kBerlinSpring, 2, 2, 0, 1, {"03:00:01 CEST"}},
    {"daily just after the change", kBerlinSpring, 2, 3, 0, 1, {"03:00:01 CEST"}},
    {"hourly across the change",
     kBerlinSpring,
     1,
     0,
     30,
     23,
     {"00:30:01 CET", "01:30:01 CET", "03:30:01 CEST", "04:30:01 CEST"}},
    {"hourly on the hour",
     kBerlinSpring,
     1,
     0,
     0,
     23,
     {"00:00:01 CET", "01:00:01 CET", "03:00:01 CEST", "04:00:01 CEST"}},
    {"daily in the skipped hour", kNewYorkSpring, 2, 2, 30, 0, {}},
    {"hourly across the change",
     kNewYorkSpring,
     1,
     0,
     30,
     23,
     {"00:30:01 EST", "01:30:01 EST", "03:30:01 EDT", "04:30:01 EDT"}},
    // Clocks back: a moment of the repeated hour is its first occurrence, and the second pass
    // of that hour performs nothing again.
    {"daily in the repeated hour", kBerlinFall, 2, 2, 30, 1, {"02:30:01 CEST"}},
    {"daily at the repeated hour's start", kBerlinFall, 2, 2, 0, 1, {"02:00:01 CEST"}},
    {"daily just after the repeated hour", kBerlinFall, 2, 3, 0, 1, {"03:00:01 CET"}},
    {"hourly across the change",
     kBerlinFall,
     1,
     0,
     30,
     24,
     {"00:30:01 CEST", "01:30:01 CEST", "02:30:01 CEST", "03:30:01 CET", "04:30:01 CET"}},
    {"hourly on the hour",
     kBerlinFall,
     1,
     0,
     0,
     24,
     {"00:00:01 CEST", "01:00:01 CEST", "02:00:01 CEST", "03:00:01 CET", "04:00:01 CET"}},
    {"daily in the repeated hour", kNewYorkFall, 2, 1, 30, 1, {"01:30:01 EDT"}},
    {"daily at the repeated hour's start", kNewYorkFall, 2, 1, 0, 1, {"01:00:01 EDT"}},
    {"hourly across the change",
     kNewYorkFall,
     1,
     0,
     30,
     24,
     {"00:30:01 EDT", "01:30:01 EDT", "02:30:01 EST", "03:30:01 EST", "04:30:01 EST"}},
};

std::string Describe(const DstCase& c) { return std::string(c.day.zone) + " " + c.day.Date() + ": " + c.what; }

Times EarlyTimes(const Times& all, const std::vector<std::int64_t>& ms, const std::string& date) {
  Times early;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (LocalDate(ms[i]) == date && all[i] < "05") early.push_back(all[i]);
  return early;
}

// From 23:55:30 the evening before to the end of the change day, one tick a minute. Each
// case runs alone, and again with all cases of its day in one file: what one event converts
// must not change what another is given.
TEST_F(TimeFaults, DaylightSavingDaysPerformEachEventAsTheRulesGive) {
  std::map<std::string, std::vector<const DstCase*>> byDay;
  for (const DstCase& c : kDstCases) byDay[std::string(c.day.zone) + c.day.Date()].push_back(&c);

  auto check = [&](const std::vector<const DstCase*>& cases) {
    const ChangeDay& day = cases.front()->day;
    ZoneScope zone(day.zone);
    std::string ini;
    for (std::size_t i = 0; i < cases.size(); ++i)
      ini += EventSectionText(static_cast<int>(i + 1), cases[i]->frequency, cases[i]->hour, cases[i]->minute);
    WriteIni(ini);
    launches.clear();
    SetClock(LocalMs(day.year, day.month, day.day, 0, 0) - 270000);
    Run([&](CSchedulerDlg& window) { TickUntil(window, LocalMs(day.year, day.month, day.day, 23, 59, 30)); });
    for (std::size_t i = 0; i < cases.size(); ++i) {
      const std::string line = "ev" + std::to_string(i + 1);
      std::vector<std::int64_t> ms;
      for (const Launch& launch : launches)
        if (launch.line == line) ms.push_back(launch.ms);
      EXPECT_EQ(CountOn(line, day.Date()), cases[i]->perDay)
          << Describe(*cases[i]) << " (" << cases.size() << " events)";
      EXPECT_EQ(EarlyTimes(TimesOf(line), ms, day.Date()), cases[i]->early)
          << Describe(*cases[i]) << " (" << cases.size() << " events)";
    }
  };
  for (const auto& [key, cases] : byDay) {
    for (const DstCase* c : cases) check({c});
    check(cases);
  }
}

// A refresh in the second pass of the repeated hour (the user enabled, edited or deleted
// something at ten past) finds the hour's minutes again. Their moments have passed: the event
// is not performed a second time, and the tick goes on to the events after the hour.
TEST_F(TimeFaults, RefreshInTheRepeatedHourPerformsNothingTwiceAndStopsNothing) {
  struct Case {
    ChangeDay day;
    int repeatedHour;
    Times repeated, after;
  } cases[] = {
      {kBerlinFall, 2, {"02:30:01 CEST"}, {"03:00:01 CET"}},
      {kNewYorkFall, 1, {"01:30:01 EDT"}, {"02:00:01 EST"}},
  };
  for (const Case& c : cases) {
    ZoneScope zone(c.day.zone);
    const int h = c.repeatedHour;
    WriteIni(EventSectionText(1, 2, h, 30) + EventSectionText(2, 2, h + 1, 0));
    launches.clear();
    SetClock(LocalMs(c.day.year, c.day.month, c.day.day, h - 1, 50, 30));
    // The second pass begins where the local hour falls back.
    const std::int64_t secondPass = LocalMs(c.day.year, c.day.month, c.day.day, h + 1, 0) - 3600000;
    Run([&](CSchedulerDlg& window) {
      TickUntil(window, secondPass + 2 * 3600000, [&](std::int64_t t) {
        if (t == secondPass + 10 * 60000 + 1000) window.SendMessage(WM_SCHED_REFRESH);
      });
    });
    EXPECT_EQ(TimesOf("ev1"), c.repeated) << c.day.zone;
    EXPECT_EQ(TimesOf("ev2"), c.after) << c.day.zone;
  }
}

// ---- Catch-up across a change: five minutes in time, whatever the wall clock did ---------

struct CatchUpCase {
  const char* what;
  const char* zone;
  std::int64_t at;        // the moment of the start or of the resume timer
  std::vector<int> hhmm;  // daily events, as hour * 100 + minute
  Times performed;        // command lines performed by the catch-up
};

const CatchUpCase kCatchUps[] = {
    // Clocks forward at 02:00: five minutes back on the wall clock would be 02:55, in the
    // skipped hour and ahead of now. The event of 03:00 is the one whose alarm woke the
    // computer.
    {"three seconds after the change",
     "Europe/Berlin",
     UtcMs(2024, 3, 31, 1, 0, 3),
     {300, 159, 156, 155, 154, 230},
     {"ev1", "ev2", "ev3", "ev4"}},
    {"two minutes after the change",
     "America/New_York",
     UtcMs(2024, 3, 10, 7, 2, 3),
     {300, 158, 157, 156},
     {"ev1", "ev2", "ev3"}},
    // Clocks back: five minutes back on the wall clock would be an hour and five minutes.
    {"in the repeated hour's second pass",
     "Europe/Berlin",
     UtcMs(2024, 10, 27, 1, 2, 3),
     {200, 201, 158, 258, 259},
     {"ev4", "ev5"}},
    {"just after the repeated hour", "Europe/Berlin", UtcMs(2024, 10, 27, 2, 2, 3), {258, 300, 302}, {"ev2", "ev3"}},
    {"in the repeated hour's second pass", "America/New_York", UtcMs(2024, 11, 3, 6, 3, 3), {100, 158, 200}, {"ev2"}},
};

std::string DailyEvents(const std::vector<int>& hhmm) {
  std::string ini;
  for (std::size_t i = 0; i < hhmm.size(); ++i)
    ini += EventSectionText(static_cast<int>(i + 1), 2, hhmm[i] / 100, hhmm[i] % 100);
  return ini;
}

TEST_F(TimeFaults, StartUpCatchUpLooksFiveMinutesBackInTime) {
  for (const CatchUpCase& c : kCatchUps) {
    ZoneScope zone(c.zone);
    WriteIni(DailyEvents(c.hhmm));
    launches.clear();
    SetClock(c.at);
    Run([](CSchedulerDlg&) {});
    std::vector<std::string> performed = Lines();
    ASSERT_FALSE(performed.empty());
    EXPECT_EQ(performed.front(), "TAMBORUN.EXE");
    performed.erase(performed.begin());
    EXPECT_EQ(performed, c.performed) << c.zone << ": " << c.what;
  }
}

TEST_F(TimeFaults, ResumeCatchUpLooksFiveMinutesBackInTime) {
  for (const CatchUpCase& c : kCatchUps) {
    ZoneScope zone(c.zone);
    WriteIni(DailyEvents(c.hhmm));
    launches.clear();
    // Suspended twenty minutes before (no event in between): the resume timer's catch-up.
    SetClock(c.at - 20 * 60000 - 3000);
    Run([&](CSchedulerDlg& window) {
      launches.clear();
      window.SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
      window.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
      SetClock(c.at - 3000);
      window.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
      SetClock(c.at);
      window.OnTimer(ResumeTimer);
      EXPECT_EQ(Lines(), c.performed) << c.zone << ": " << c.what;
      // The next ticks perform none of them again.
      launches.clear();
      TickUntil(window, c.at + 10 * 60000);
      for (const std::string& line : Lines())
        EXPECT_EQ(std::find(c.performed.begin(), c.performed.end(), line), c.performed.end())
            << line << " again, " << c.zone << ": " << c.what;
    });
  }
}

// ---- Resume after a night, across midnight and month ends --------------------------------

TEST_F(TimeFaults, ResumeAfterANightCatchesUpFiveMinutesAndExpiresTheNightsOneTimeEvents) {
  struct Case {
    const char* what;
    std::int64_t suspend, resume;  // local moments; the resume timer fires at resume
    std::string ini;
    Times performed;
    int notices;
  };
  ZoneScope zone("Europe/Berlin");
  const Case cases[] = {
      {"into February",
       LocalMs(2001, 1, 31, 23, 30),
       LocalMs(2001, 2, 1, 7, 0, 33),
       EventSectionText(1, 2, 6, 57) + EventSectionText(2, 2, 6, 54) + EventSectionText(3, 2, 23, 45) +
           EventSectionText(4, 1, 0, 58) + EventSectionText(5, 0, 3, 0, OneTimeKeys(2001, 2, 1)) +
           EventSectionText(6, 0, 6, 56, OneTimeKeys(2001, 2, 1)),
       {"ev1", "ev4", "ev6"},
       1},
      {"into March of a common year",
       LocalMs(2001, 2, 28, 23, 50),
       LocalMs(2001, 3, 1, 0, 2, 33),
       EventSectionText(1, 2, 23, 57) + EventSectionText(2, 2, 23, 56) + EventSectionText(3, 2, 0, 1),
       {"ev1", "ev3"},
       0},
      {"into March of a leap year",
       LocalMs(2004, 2, 29, 23, 50),
       LocalMs(2004, 3, 1, 0, 2, 33),
       EventSectionText(1, 2, 23, 57) + EventSectionText(2, 2, 23, 56) +
           EventSectionText(3, 0, 23, 58, OneTimeKeys(2004, 2, 29)),
       {"ev1", "ev3"},
       0},
      {"into a new year",
       LocalMs(2001, 12, 31, 23, 50),
       LocalMs(2002, 1, 1, 0, 1, 33),
       EventSectionText(1, 2, 23, 56) + EventSectionText(2, 2, 23, 55) + EventSectionText(3, 5, 0, 0, "date=1\n"),
       {"ev1", "ev3"},
       0},
  };
  for (const Case& c : cases) {
    WriteIni(c.ini);
    boxes.clear();
    SetClock(c.suspend - 10 * 60000 + 30000);
    Run([&](CSchedulerDlg& window) {
      TickUntil(window, c.suspend);
      launches.clear();
      window.SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
      window.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
      SetClock(c.resume - 3000);
      window.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
      SetClock(c.resume);
      window.OnTimer(ResumeTimer);
      EXPECT_EQ(Lines(), c.performed) << c.what;
      TickUntil(window, c.resume + 30 * 60000);
      EXPECT_EQ(Lines(), c.performed) << c.what << ": nothing again in the next half hour";
    });
    EXPECT_EQ(static_cast<int>(boxes.size()), c.notices) << c.what;
  }
}

// A short suspend right after an event: the catch-up's five minutes reach back over it, but
// the last tick before the suspend has performed it already.
TEST_F(TimeFaults, ShortSuspendDoesNotPerformTheLastTicksEventsAgain) {
  WriteIni(EventSectionText(1, 2, 10, 58) + EventSectionText(2, 2, 11, 0) + EventSectionText(3, 1, 0, 58));
  SetClock(LocalMs(2001, 3, 5, 10, 55, 30));
  Run([&](CSchedulerDlg& window) {
    launches.clear();
    TickUntil(window, LocalMs(2001, 3, 5, 10, 59, 1));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"ev1", "ev3"}));
    launches.clear();
    SetClock(LocalMs(2001, 3, 5, 10, 59, 30));
    window.SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
    window.SendMessage(WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
    SetClock(LocalMs(2001, 3, 5, 11, 2, 0));
    window.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
    SetClock(LocalMs(2001, 3, 5, 11, 2, 3));
    window.OnTimer(ResumeTimer);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"ev2"})) << "only the event of the sleep";
  });
}

// ---- A tick that comes hours late: a suspend that sent no notification --------------------

TEST_F(TimeFaults, LateTickPerformsEachDueEventOnce) {
  struct Case {
    const char* what;
    std::int64_t lastTick, lateTick;
    std::string ini;
    Times performed;  // by the late tick, in event-number order
    int oneTime;      // the one-time event's number
  };
  ZoneScope zone("Europe/Berlin");
  const Case cases[] = {
      {"four hours",
       LocalMs(2001, 3, 5, 10, 0, 1),
       LocalMs(2001, 3, 5, 14, 0, 1),
       EventSectionText(1, 1, 0, 30) + EventSectionText(2, 2, 12, 0) +
           EventSectionText(3, 0, 11, 0, OneTimeKeys(2001, 3, 5)) + EventSectionText(4, 2, 9, 0) +
           EventSectionText(5, 2, 14, 0) + EventSectionText(6, 2, 14, 1),
       {"ev1", "ev2", "ev3", "ev5"},
       3},
      {"across midnight and a month end",
       LocalMs(2001, 1, 31, 23, 50, 1),
       LocalMs(2001, 2, 1, 2, 0, 1),
       EventSectionText(1, 2, 23, 55) + EventSectionText(2, 2, 1, 0) + EventSectionText(3, 2, 23, 45) +
           EventSectionText(4, 0, 0, 30, OneTimeKeys(2001, 2, 1)) + EventSectionText(5, 1, 0, 15) +
           EventSectionText(6, 3, 1, 30),
       {"ev1", "ev2", "ev4", "ev5", "ev6"},
       4},
  };
  for (const Case& c : cases) {
    WriteIni(c.ini);
    boxes.clear();
    SetClock(c.lastTick - 60000);
    Run([&](CSchedulerDlg& window) {
      TickAt(window, c.lastTick);
      launches.clear();
      TickAt(window, c.lateTick);
      EXPECT_EQ(Lines(), c.performed) << c.what;
      EXPECT_EQ(StatusOf(c.oneTime), "0") << c.what;
      // Later ticks and a resume with its expiry sweep: the one-time event was performed, so
      // it is not told as expired, and nothing of the stretch comes again.
      launches.clear();
      TickUntil(window, c.lateTick + 10 * 60000);
      window.OnTimer(ResumeTimer);
      for (const std::string& line : Lines())
        EXPECT_EQ(std::find(c.performed.begin(), c.performed.end(), line), c.performed.end())
            << line << " again, " << c.what;
    });
    EXPECT_TRUE(boxes.empty()) << c.what << ": " << boxes.front().text;
  }
}

// ---- A restart at a minute that an event has just used -------------------------------------

// The program keeps no record of what it performed: the restart's catch-up performs the
// recurring event of that minute again. A one-time event is not, its status is 0.
TEST_F(TimeFaults, RestartInTheMinuteOfAnEventPerformsOnlyTheRecurringOneAgain) {
  WriteIni(EventSectionText(1, 2, 10, 30) + EventSectionText(2, 0, 10, 30, OneTimeKeys(2001, 3, 5)));
  SetClock(LocalMs(2001, 3, 5, 10, 29, 30));
  Run([&](CSchedulerDlg& window) { TickAt(window, LocalMs(2001, 3, 5, 10, 30, 1)); });
  EXPECT_EQ(TimesOf("ev1").size(), 1u);
  EXPECT_EQ(TimesOf("ev2").size(), 1u);
  SetClock(LocalMs(2001, 3, 5, 10, 30, 40));
  Run([&](CSchedulerDlg& window) { TickUntil(window, LocalMs(2001, 3, 5, 10, 40, 1)); });
  EXPECT_EQ(TimesOf("ev1").size(), 2u) << "the restart's catch-up";
  EXPECT_EQ(TimesOf("ev2").size(), 1u);
  EXPECT_EQ(StatusOf(2), "0");
  EXPECT_TRUE(boxes.empty());
}

// ---- The conversion of local moments in the hours of a change ------------------------------

// mktime resolves a moment of the repeated hour by what it computed last. The conversion must
// not: it is the first occurrence, whatever came before. A moment of the skipped hour keeps
// mktime's reading, an hour later.
TEST(TimeValueOfChangeHours, DoesNotDependOnWhatWasConvertedBefore) {
  struct Case {
    const char* zone;
    int year, month, day, hour, minute;
    std::int64_t utc;
  } cases[] = {
      {"Europe/Berlin", 2024, 10, 27, 2, 30, UtcMs(2024, 10, 27, 0, 30)},
      {"Europe/Berlin", 2024, 10, 27, 2, 0, UtcMs(2024, 10, 27, 0, 0)},
      {"Europe/Berlin", 2024, 10, 27, 2, 59, UtcMs(2024, 10, 27, 0, 59)},
      {"America/New_York", 2024, 11, 3, 1, 30, UtcMs(2024, 11, 3, 5, 30)},
      {"Europe/Berlin", 2024, 3, 31, 2, 30, UtcMs(2024, 3, 31, 1, 30)},
      {"America/New_York", 2024, 3, 10, 2, 0, UtcMs(2024, 3, 10, 7, 0)},
      {"Europe/Berlin", 2024, 10, 27, 3, 0, UtcMs(2024, 10, 27, 2, 0)},
      {"Europe/Berlin", 2024, 10, 27, 1, 59, UtcMs(2024, 10, 26, 23, 59)},
  };
  for (const Case& c : cases) {
    ZoneScope zone(c.zone);
    // Before: a moment in summer time, then one in standard time, then the same again.
    for (int before : {7, 12, 7}) {
      MakeTimeValue(c.year, before, 1, 12, 0, 0);
      EXPECT_EQ(MakeTimeValue(c.year, c.month, c.day, c.hour, c.minute, 0), c.utc / 1000)
          << c.zone << " " << c.month << "/" << c.day << " " << c.hour << ":" << c.minute << " after month " << before;
    }
  }
}

// The tick converts only the moments near its window: stored fields beyond their range (day 0,
// hour 24) are due where they carry over to, and a zone that skips a whole day (Samoa at the end of 2011)
// moves its local fields by a day without losing or repeating an event.
TEST_F(TimeFaults, FieldsBeyondTheirRangeAndASkippedDayAreDueWhereTheyConvert) {
  struct Case {
    const char* what;
    const char* zone;
    std::vector<int> from, to;  // the ticks' stretch: local year, month, day, hour, minute, second
    std::string ini;
    Times performed;
  };
  const Case cases[] = {
      {"day 0 is the month's last",
       "Europe/Berlin",
       {2024, 4, 30, 8, 57, 30},
       {2024, 4, 30, 9, 3},
       EventSectionText(1, 0, 9, 0, OneTimeKeys(2024, 5, 0)),
       {"ev1"}},
      {"hour 24 is the next day's first",
       "Europe/Berlin",
       {2024, 5, 1, 23, 57, 30},
       {2024, 5, 2, 0, 3},
       EventSectionText(1, 0, 24, 0, OneTimeKeys(2024, 5, 1)),
       {"ev1"}},
      {"a skipped day",
       "Pacific/Apia",
       {2011, 12, 29, 9, 57, 30},
       {2011, 12, 31, 10, 3},
       EventSectionText(1, 2, 10, 0) + EventSectionText(2, 0, 10, 0, OneTimeKeys(2011, 12, 31)) +
           EventSectionText(3, 2, 23, 58),
       {"ev1", "ev3", "ev1", "ev2"}},
  };
  for (const Case& c : cases) {
    ZoneScope zone(c.zone);
    auto local = [](const std::vector<int>& f) {
      return LocalMs(f[0], f[1], f[2], f[3], f[4], f.size() > 5 ? f[5] : 0);
    };
    WriteIni(c.ini);
    SetClock(local(c.from));
    Run([&](CSchedulerDlg& window) {
      launches.clear();
      TickUntil(window, local(c.to));
      EXPECT_EQ(Lines(), c.performed) << c.what;
    });
  }
}

}  // namespace
