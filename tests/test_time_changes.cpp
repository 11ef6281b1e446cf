// The main window's checks while time does odd things, through its own tick: work that takes
// long (a notice left open, a slow start, a long dispatch), a tick that comes late, the clock
// set back or forward, a new time zone, moments after January 2038, and many events in one
// minute.
#include "companions/planner/planner_library.h"
#include "core/text_library.h"
#include "engine/clock_watch.h"
#include "res/resource_ids.h"
#include "scheduler_run.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <climits>
#include <string>
#include <vector>

namespace {

using Times = std::vector<std::string>;

constexpr std::int64_t kMinute = 60000;

class TimeChanges : public SchedulerRun {
public:
  ~TimeChanges() override { SetElapsedClockForTesting(nullptr); }

  // Every message box moves the clock on by ms, as a notice left open would.
  void BoxesTake(std::int64_t ms) {
    SetMessageBoxResponderForTesting([this, ms](const std::string& caption, const std::string& text, UINT) {
      boxes.push_back({Clock(), caption, text});
      SetClock(Clock() + ms);
      return IDOK;
    });
  }
  // The launch of line moves the clock on by ms, as a program slow to start would.
  void LaunchTakes(const std::string& line, std::int64_t ms) {
    SetLaunchRecorderForTesting([this, line, ms](const std::string& launched) {
      launches.push_back({Clock(), launched});
      if (launched == line) SetClock(Clock() + ms);
      return true;
    });
  }
  // An elapsed clock that runs with the wall clock until the test sets the wall clock.
  void UseElapsedClock() {
    elapsedBase_ = 0;
    SetElapsedClockForTesting([this] { return Clock() - elapsedBase_; });
  }
  // Sets the wall clock to ms while the elapsed time goes on by elapsedMs.
  void SetWallClock(std::int64_t ms, std::int64_t elapsedMs = 0) {
    const std::int64_t elapsed = Clock() - elapsedBase_ + elapsedMs;
    SetClock(ms);
    elapsedBase_ = ms - elapsed;
  }

private:
  std::int64_t elapsedBase_ = 0;
};

// ---- Work that takes long: the next check begins where the previous one looked -----------

TEST_F(TimeChanges, WhatComesDueWhileTheWindowIsBusyIsPerformedOnce) {
  ZoneScope zone("Europe/Berlin");
  struct Case {
    const char* what;
    std::function<void(TimeChanges&)> slow;  // what takes long
    bool resume;                             // the work is a resume's, not the start's
  };
  const std::string ini = EventSectionText(1, 2, 10, 27) + EventSectionText(2, 2, 10, 31) +
                          EventSectionText(3, 0, 10, 31, OneTimeKeys(2001, 3, 5)) +
                          EventSectionText(4, 0, 10, 22, OneTimeKeys(2001, 3, 5));  // expires
  const Case cases[] = {
      {"an expiry notice open 150 s at the start", [](TimeChanges& t) { t.BoxesTake(150000); }, false},
      {"a start whose catch-up takes 150 s", [](TimeChanges& t) { t.LaunchTakes("ev1", 150000); }, false},
      {"an expiry notice open 150 s at a resume", [](TimeChanges& t) { t.BoxesTake(150000); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni(ini);
    launches.clear();
    boxes.clear();
    SetClock(c.resume ? LocalMs(2001, 3, 5, 10, 20, 30) : LocalMs(2001, 3, 5, 10, 29, 30));
    if (!c.resume) c.slow(*this);
    Run([&](CSchedulerDlg& window) {
      if (c.resume) {
        // Asleep from 10:21 to 10:29:30; the resume's sweep tells event 4.
        TickAt(window, LocalMs(2001, 3, 5, 10, 21, 1));
        SetClock(LocalMs(2001, 3, 5, 10, 29, 30));
        c.slow(*this);
        window.OnTimer(ResumeTimer);
      }
      TickUntil(window, LocalMs(2001, 3, 5, 10, 40, 1));
    });
    EXPECT_EQ(TimesOf("ev1").size(), 1u);
    EXPECT_EQ(TimesOf("ev2").size(), 1u) << "daily at 10:31, due while the window was busy";
    EXPECT_EQ(TimesOf("ev3").size(), 1u) << "one-time at 10:31: performed, not told as expired";
    EXPECT_EQ(StatusOf(3), "0");
    EXPECT_EQ(StatusOf(4), "0");
    EXPECT_EQ(boxes.size(), 1u) << "the notice of event 4 only";
  }
}

TEST_F(TimeChanges, WhatComesDueDuringALongDispatchIsPerformedAtTheNextTick) {
  ZoneScope zone("Europe/Berlin");
  WriteIni(EventSectionText(1, 2, 10, 30) + EventSectionText(2, 2, 10, 31) + EventSectionText(3, 1, 0, 32));
  SetClock(LocalMs(2001, 3, 5, 10, 29, 30));
  LaunchTakes("ev1", 130000);  // the tick of 10:30:01 ends at 10:32:11
  Run([&](CSchedulerDlg& window) {
    TickAt(window, LocalMs(2001, 3, 5, 10, 30, 1));
    TickUntil(window, LocalMs(2001, 3, 5, 11, 0, 1));  // from 10:33:01, as the timer was set
  });
  EXPECT_EQ(TimesOf("ev1"), (Times{"10:30:01 CET"}));
  EXPECT_EQ(TimesOf("ev2"), (Times{"10:33:01 CET"}));
  EXPECT_EQ(TimesOf("ev3"), (Times{"10:33:01 CET"}));
}

// ---- A late tick: the event at the previous tick's minute comes at its next moment -------

TEST_F(TimeChanges, LateTickPerformsTheNextMomentOfThePreviousTicksMinute) {
  ZoneScope zone("Europe/Berlin");
  struct Case {
    const char* what;
    std::int64_t late;  // the tick after the one of 10:30:01
    int ev1, ev2, ev3;  // performances by it: hourly :30, daily 10:30, weekly Tuesday 10:30
  };
  const Case cases[] = {
      {"a minute and a half late", LocalMs(2001, 3, 5, 10, 32, 31), 0, 0, 0},
      {"75 minutes late", LocalMs(2001, 3, 5, 11, 45, 1), 1, 0, 0},
      {"a day late", LocalMs(2001, 3, 6, 11, 0, 1), 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni(EventSectionText(1, 1, 0, 30) + EventSectionText(2, 2, 10, 30) +
             EventSectionText(3, 4, 10, 30, "day=2\n"));
    launches.clear();
    SetClock(LocalMs(2001, 3, 5, 10, 29, 30));
    Run([&](CSchedulerDlg& window) {
      launches.clear();  // the start's
      TickAt(window, LocalMs(2001, 3, 5, 10, 30, 1));
      EXPECT_EQ(Lines(), (Times{"ev1", "ev2"}));
      launches.clear();
      TickAt(window, c.late);
      EXPECT_EQ(static_cast<int>(TimesOf("ev1").size()), c.ev1);
      EXPECT_EQ(static_cast<int>(TimesOf("ev2").size()), c.ev2);
      EXPECT_EQ(static_cast<int>(TimesOf("ev3").size()), c.ev3);
      launches.clear();
      TickUntil(window, c.late + 20 * kMinute);
      for (const std::string& line : Lines()) EXPECT_EQ(line, "ev1") << "only the hourly event's next hours";
    });
  }
}

// ---- The clock set back or forward -------------------------------------------------------

TEST_F(TimeChanges, ClockSetBackGoesOnFromTheNewTime) {
  ZoneScope zone("Europe/Berlin");
  struct Case {
    const char* what;
    bool elapsedClock;  // the elapsed time is known (the program's own case)
    bool told;          // the kernel says so at once, rather than the next tick
  };
  const Case cases[] = {
      {"seen at the tick", true, false},
      {"told by the kernel", true, true},
      {"seen at the tick, wall clock alone", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Daily 11:05, 10:40 and 10:30 at 10:29:30 on Monday; the clock is set back 23.5 hours.
    WriteIni(EventSectionText(1, 2, 11, 5) + EventSectionText(2, 2, 10, 40) + EventSectionText(3, 2, 10, 30));
    launches.clear();
    boxes.clear();
    SetClock(LocalMs(2001, 3, 5, 10, 29, 30));
    if (c.elapsedClock) UseElapsedClock();
    Run([&](CSchedulerDlg& window) {
      TickAt(window, LocalMs(2001, 3, 5, 10, 30, 1));
      SetWallClock(LocalMs(2001, 3, 4, 11, 0, 31), 30000);
      if (c.told) window.OnClockSet();
      TickUntil(window, LocalMs(2001, 3, 4, 11, 10, 1));
    });
    SetElapsedClockForTesting(nullptr);
    EXPECT_EQ(TimesOf("ev1"), (Times{"11:05:01 CET"})) << "not a day later";
    EXPECT_EQ(TimesOf("ev3"), (Times{"10:30:01 CET"})) << "nothing of the last five minutes again";
    EXPECT_TRUE(TimesOf("ev2").empty());
    EXPECT_TRUE(boxes.empty());
  }
}

// Set back by minutes (a time service's correction): the moments it brings back were performed
// minutes ago and are not performed again; what follows them is.
TEST_F(TimeChanges, ClockSetBackByMinutesPerformsNothingTwice) {
  ZoneScope zone("Europe/Berlin");
  WriteIni(EventSectionText(1, 2, 10, 30) + EventSectionText(2, 1, 0, 31) + EventSectionText(3, 2, 10, 33));
  SetClock(LocalMs(2001, 3, 5, 10, 29, 30));
  UseElapsedClock();
  Run([&](CSchedulerDlg& window) {
    TickUntil(window, LocalMs(2001, 3, 5, 10, 32, 1));
    SetWallClock(LocalMs(2001, 3, 5, 10, 28, 10), 10000);  // back by four minutes
    TickUntil(window, LocalMs(2001, 3, 5, 10, 40, 1));
  });
  EXPECT_EQ(TimesOf("ev1"), (Times{"10:30:01 CET"}));
  EXPECT_EQ(TimesOf("ev2"), (Times{"10:31:01 CET"}));
  EXPECT_EQ(TimesOf("ev3"), (Times{"10:33:01 CET"}));
}

TEST_F(TimeChanges, ClockSetForwardCatchesUpAsAfterAResume) {
  ZoneScope zone("Europe/Berlin");
  // Set forward from 10:30 to 14:02:30 the same day: the last five minutes' events are caught
  // up, the one-time event passed over is told as expired, the recurring ones passed over come
  // at their next moments.
  WriteIni(EventSectionText(1, 2, 12, 0) + EventSectionText(2, 0, 13, 0, OneTimeKeys(2001, 3, 5)) +
           EventSectionText(3, 2, 14, 0) + EventSectionText(4, 2, 14, 5) + EventSectionText(5, 1, 0, 3));
  SetClock(LocalMs(2001, 3, 5, 10, 29, 30));
  UseElapsedClock();
  Run([&](CSchedulerDlg& window) {
    TickAt(window, LocalMs(2001, 3, 5, 10, 30, 1));
    SetWallClock(LocalMs(2001, 3, 5, 14, 2, 30), 20000);
    TickUntil(window, LocalMs(2001, 3, 5, 14, 10, 1));
  });
  EXPECT_TRUE(TimesOf("ev1").empty());
  EXPECT_TRUE(TimesOf("ev2").empty());
  EXPECT_EQ(StatusOf(2), "0");
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetText(kOneTimeEventExpiredText));
  EXPECT_EQ(TimesOf("ev3"), (Times{"14:03:01 CET"})) << "the catch-up, at the first tick after the change";
  EXPECT_EQ(TimesOf("ev4"), (Times{"14:05:01 CET"}));
  EXPECT_EQ(TimesOf("ev5"), (Times{"14:03:01 CET"}));
}

// ---- A new time zone ----------------------------------------------------------------------

TEST_F(TimeChanges, NewZoneIsFollowedWithinAMinute) {
  ZoneScope zone("Europe/Berlin");
  // Daily at 18:32 and 10:45: at 10:30:30 in Berlin the zone becomes Tokyo's (18:30:30 there).
  WriteIni(EventSectionText(1, 2, 18, 32) + EventSectionText(2, 2, 10, 45) + EventSectionText(3, 2, 18, 30));
  SetClock(UtcMs(2001, 3, 5, 9, 29, 30));
  Run([&](CSchedulerDlg& window) {
    TickAt(window, UtcMs(2001, 3, 5, 9, 30, 1));
    SetClock(UtcMs(2001, 3, 5, 9, 30, 30));
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
    TickUntil(window, UtcMs(2001, 3, 5, 10, 0, 1));
  });
  EXPECT_EQ(TimesOf("ev1"), (Times{"18:32:01 JST"}));
  EXPECT_TRUE(TimesOf("ev2").empty()) << "10:45 lies behind in Tokyo";
  EXPECT_TRUE(TimesOf("ev3").empty()) << "18:30 had passed in Tokyo when the zone changed";
}

// ---- After January 2038 --------------------------------------------------------------------

TEST_F(TimeChanges, EventsAfterJanuary2038AreDue) {
  ZoneScope zone("UTC");
  struct Case {
    const char* what;
    std::int64_t start;
    std::string ini;
    Times ev1, ev2;
  };
  const Case cases[] = {
      {"across 19 January 2038 03:14:07",
       UtcMs(2038, 1, 19, 3, 13, 30),
       EventSectionText(1, 2, 3, 15) + EventSectionText(2, 0, 3, 16, OneTimeKeys(2038, 1, 19)),
       {"03:15:01 UTC"},
       {"03:16:01 UTC"}},
      {"in 2079, the file's last year",
       UtcMs(2079, 12, 31, 23, 50, 30),
       EventSectionText(1, 1, 0, 55) + EventSectionText(2, 0, 23, 58, OneTimeKeys(2079, 12, 31)),
       {"23:55:01 UTC"},
       {"23:58:01 UTC"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteIni(c.ini);
    launches.clear();
    SetClock(c.start);
    Run([&](CSchedulerDlg& window) { TickUntil(window, c.start + 10 * kMinute); });
    EXPECT_EQ(TimesOf("ev1"), c.ev1);
    EXPECT_EQ(TimesOf("ev2"), c.ev2);
    EXPECT_EQ(StatusOf(2), "0");
    EXPECT_GT(CurrentTimeValue(), static_cast<TimeValue>(INT32_MAX));
  }
}

// ---- Many events in one minute ---------------------------------------------------------------

// 1,000 one-time events at 10:30: the tick marks them all in one walk, starts the first ones
// within its slice and leaves the rest to the event loop, in order; each slice's statuses are
// written right before its starts, so the end of the program before their turn leaves the
// rest as they were.
TEST_F(TimeChanges, ManyEventsOfOneMinuteStartInOrderFromTheEventLoop) {
  ZoneScope zone("Europe/Berlin");
  constexpr int kEvents = 1000;
  std::string ini;
  for (int n = 1; n <= kEvents; ++n) ini += EventSectionText(n, 0, 10, 30, OneTimeKeys(2001, 3, 5));
  WriteIni(ini);
  SetClock(LocalMs(2001, 3, 5, 10, 29, 30));
  SetLaunchRecorderForTesting([this](const std::string& line) {
    launches.push_back({Clock(), line});
    QElapsedTimer busy;  // a program start takes a little while
    busy.start();
    while (busy.nsecsElapsed() < 1000000) {
    }
    return true;
  });
  std::size_t firstSlice = 0;
  int writes = 0;
  SetProfileWriteHookForTesting([&writes](const std::string&) { ++writes; });
  Run([&](CSchedulerDlg& window) {
    launches.clear();  // the start's
    writes = 0;
    TickAt(window, LocalMs(2001, 3, 5, 10, 30, 1));
    firstSlice = launches.size();
    EXPECT_LT(firstSlice, static_cast<std::size_t>(kEvents)) << "the tick returns before the last start";
    // The statuses are written a slice of at most 16 at a time, each right before its starts:
    // exactly the events started are marked performed.
    EXPECT_EQ(StatusOf(static_cast<int>(firstSlice)), "0");
    EXPECT_EQ(StatusOf(static_cast<int>(firstSlice) + 1), "") << "not touched before its turn";
    EXPECT_EQ(writes, static_cast<int>((firstSlice + 15) / 16)) << "one write per slice";
    QElapsedTimer waited;
    waited.start();
    while (PendingActionCount() > 0 && waited.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  });
  ASSERT_EQ(launches.size(), static_cast<std::size_t>(kEvents));
  for (int n = 1; n <= kEvents; ++n) ASSERT_EQ(launches[n - 1].line, "ev" + std::to_string(n));

  // Ended while starting them: the events not started were never marked, and nothing is
  // written at the end.
  WriteIni(ini);
  launches.clear();
  SetClock(LocalMs(2001, 3, 5, 10, 29, 30));
  std::size_t started = 0;
  Run([&](CSchedulerDlg& window) {
    launches.clear();
    TickAt(window, LocalMs(2001, 3, 5, 10, 30, 1));
    started = launches.size();
    writes = 0;
  });
  SetProfileWriteHookForTesting(nullptr);
  EXPECT_EQ(writes, 0) << "nothing to put back at the end";
  ASSERT_LT(started, static_cast<std::size_t>(kEvents));
  EXPECT_EQ(PendingActionCount(), 0u);
  EXPECT_EQ(StatusOf(static_cast<int>(started)), "0");
  EXPECT_EQ(StatusOf(static_cast<int>(started) + 1), "");
  EXPECT_EQ(StatusOf(kEvents), "");
}

// Events of one minute whose turn comes after an event before them was deleted: the message
// program is given each event's number as it is then, and each program event starts its own
// command line, not the one of the event that moved into its number.
TEST_F(TimeChanges, EventsWaitingForTheirTurnFollowADeletion) {
  ZoneScope zone("Europe/Berlin");
  constexpr int kEvents = 100;
  std::string ini;
  for (int n = 1; n <= kEvents; ++n) {
    std::string section = EventSectionText(n, 2, 10, 30);
    if (n % 2 == 0) section.replace(section.find("action=1"), 8, "action=2");
    ini += section;
  }
  WriteIni(ini);
  SetClock(LocalMs(2001, 3, 5, 10, 29, 30));
  SetLaunchRecorderForTesting([this](const std::string& line) {
    launches.push_back({Clock(), line});
    QElapsedTimer busy;
    busy.start();
    while (busy.nsecsElapsed() < 2000000) {
    }
    return true;
  });
  std::size_t firstSlice = 0;
  Run([&](CSchedulerDlg& window) {
    launches.clear();
    TickAt(window, LocalMs(2001, 3, 5, 10, 30, 1));
    firstSlice = launches.size();
    ASSERT_LT(firstSlice, static_cast<std::size_t>(kEvents));
    ASSERT_EQ(RemoveEvent(1, 0), 0);  // event 1 (EventID 1) goes; the others move up by one
    QElapsedTimer waited;
    waited.start();
    while (PendingActionCount() > 0 && waited.elapsed() < 30000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  });
  ASSERT_EQ(launches.size(), static_cast<std::size_t>(kEvents));
  for (std::size_t i = firstSlice; i < launches.size(); ++i) {
    const std::string& line = launches[i].line;
    if ((i + 1) % 2 == 1) {
      EXPECT_EQ(line, "ev" + std::to_string(i + 1));  // its own command line
      continue;
    }
    const std::string number = " " + std::to_string(i);  // EventID i + 1 is now event i
    ASSERT_EQ(line.compare(line.size() - number.size(), number.size(), number), 0) << line;
  }
}

}  // namespace
