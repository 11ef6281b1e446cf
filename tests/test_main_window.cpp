// The main window: start-up, the list and its buttons, the tick, the resume path.
#include "app/about_dlg.h"
#include "app/scheduler_dlg.h"
#include "companions/power_driver/simulated_driver.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/text_library.h"
#include "engine/dispatch.h"
#include "engine/next_occurrence.h"
#include "platform/main_window.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "power/power_driver.h"
#include "res/resource_ids.h"
#include "res/templates.h"
#include "store/event_list.h"
#include "store/event_store.h"
#include "support/main_window_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

// Drives the real CSchedulerDlg over a temporary SCHEDULE.INI, with a fixed clock and with
// recorders in place of program starts and message boxes. A test writes the file and sets the
// clock first, because start-up already reads both, and then calls Run, whose callback works
// inside the window's modal run. What concerns the window is checked in the callback, while the
// file and the recorded launches and boxes outlive it and can be checked after Run. Later moments
// are reached by setting the clock and sending the message or calling the timer handler directly,
// so no test waits for real time to pass.
struct Box {
  std::string caption;
  std::string text;
};

// A daily event whose command is recorded, not run.
std::string Daily(int n, int hour, int minute, const std::string& extra = "") {
  // The number n returns in the section, EventID, command and description, so a launch "run2" or a
  // line "event 2" names its event. Extra lands in the same section and has to end in a newline,
  // or the next section's header would be glued to it.
  return "[Event" + std::to_string(n) + "]\nfrequency=2\nHour=" + std::to_string(hour) +
         "\nMinute=" + std::to_string(minute) + "\naction=1\nwakeup=0\ncommandline=run" + std::to_string(n) +
         "\ndescription=event " + std::to_string(n) + "\nEventID=" + std::to_string(n) + "\n" + extra;
}

// The year goes into the file as passed, and the tests pass its short form: OneTime(4, 1, 3, 5, 6,
// 0) is event 4 on March 5, 2001 at 06:00.
std::string OneTime(int n, int year, int month, int date, int hour, int minute) {
  return "[Event" + std::to_string(n) + "]\nfrequency=0\nHour=" + std::to_string(hour) +
         "\nMinute=" + std::to_string(minute) + "\ndate=" + std::to_string(date) + "\nmonth=" + std::to_string(month) +
         "\nyear=" + std::to_string(year) + "\naction=1\nwakeup=0\ncommandline=once" + std::to_string(n) +
         "\ndescription=once " + std::to_string(n) + "\nEventID=" + std::to_string(n) + "\n";
}

// Installs the clock and both recorders before a test body starts, so the launches and boxes of
// the start-up are recorded too.
class MainWindowTest : public MainWindowFixture {
protected:
  MainWindowTest() : clock(2001, 3, 5, 10, 30, 45) {
    SetLaunchRecorderForTesting([this](const std::string& line) {
      launches.push_back(line);
      return true;
    });
    // Answering IDOK at once keeps a box from blocking the modal run. A test that needs to look at
    // the window while a box is open replaces this responder and must then fill boxes itself.
    SetMessageBoxResponderForTesting([this](const std::string& caption, const std::string& text, UINT) {
      boxes.push_back({caption, text});
      return IDOK;
    });
  }

  // Runs the main window; check runs inside its modal run, after the start-up.
  void Run(const std::function<void(CSchedulerDlg&)>& check) {
    RunMainWindow([&](CDialog& dialog) {
      // The check comes before the cast, which holds only for the main window's own template.
      if (dialog.TemplateId() != kMainWindowTemplate) return;
      auto& window = static_cast<CSchedulerDlg&>(dialog);
      // A failed ASSERT inside check returns from that lambda only, so the window is still stopped
      // and closed below and the test cannot hang in the modal run.
      check(window);
      window.StopScheduling();
      window.EndDialog(IDCANCEL);
    });
  }

  // Reads the lines back from the list control and not from the file, so a test sees what the last
  // rebuild put there, tabs between the columns included.
  static std::vector<std::string> Lines(CSchedulerDlg& window) {
    std::vector<std::string> lines;
    auto* list = static_cast<CListBox*>(window.GetDlgItem(kEventListId));
    for (int i = 0; i < list->GetCount(); ++i) {
      std::string line;
      list->GetText(i, line);
      lines.push_back(line);
    }
    return lines;
  }
  static bool Enabled(CSchedulerDlg& window, int id) { return window.GetDlgItem(id)->IsWindowEnabled(); }
  static std::string Text(CSchedulerDlg& window, int id) {
    std::string text;
    window.GetDlgItem(id)->GetWindowText(text);
    return text;
  }

  FixedClock clock;
  // Command lines in the order of their start. The start-up adds "TAMBORUN.EXE" ahead of the
  // caught-up events, so tests of later steps clear the vector first.
  std::vector<std::string> launches;
  std::vector<Box> boxes;
};

TEST_F(MainWindowTest, StartShowsTheEventsAndTheCaption) {
  WriteIni(Daily(1, 8, 0) + Daily(2, 9, 15, "status=0\n"));
  Run([&](CSchedulerDlg& window) {
    std::vector<std::string> lines = Lines(window);
    ASSERT_EQ(lines.size(), 2u);
    // Index 2 matches the frequency=2 that Daily writes.
    const std::string daily = GetText(kFrequencyRows[2].nameText), am = GetText(kAmText),
                      disabled = GetText(kDisabledText);
    EXPECT_EQ(lines[0], "event 1\t " + daily + "\t 8:00 " + am);
    // A disabled event shows the disabled text in place of its time, here instead of 9:15.
    EXPECT_EQ(lines[1], "event 2\t " + daily + "\t " + disabled);
    std::string caption;
    window.GetWindowText(caption);
    // Comes from the fixed 10:30:45; the seconds do not show.
    EXPECT_EQ(caption, "Scheduler - 3/5/01 - 10:30 AM");
    EXPECT_EQ(static_cast<CListBox*>(window.GetDlgItem(kEventListId))->GetCurSel(), 0);
    EXPECT_EQ(Text(window, kToggleButtonId), GetText(kDisableText));
    EXPECT_TRUE(Enabled(window, kEditButtonId));
    EXPECT_EQ(std::string(IniPath), dir.path() + "/SCHEDULE.INI");
  });
  EXPECT_TRUE(boxes.empty());
}

// The start fills the list in one insertion: an older file's Windows-1252 description shows in
// its characters there too ("B\xFCro" is "Büro"), as the editor shows it.
TEST_F(MainWindowTest, StartListsEightBitDescriptionsInTheirCharacters) {
  // The second event is spelled out because Daily fixes the description. The escape \xFC ends
  // before the "r", which is no hex digit.
  WriteIni(Daily(1, 8, 0) +
           "[Event2]\nfrequency=2\nHour=9\nMinute=0\naction=1\nwakeup=0\ncommandline=run2\n"
           "description=B\xFCro\nEventID=2\n");
  Run([&](CSchedulerDlg& window) {
    const std::vector<std::string> lines = Lines(window);
    ASSERT_EQ(lines.size(), 2u);
    // Cutting at the first tab leaves the description alone, now as the two UTF-8 bytes of the
    // same letter.
    EXPECT_EQ(lines[1].substr(0, lines[1].find('\t')), "B\xC3\xBCro");
  });
}

// No file is written before Run, so the list starts with no event at all.
TEST_F(MainWindowTest, EmptyListDisablesTheEventButtonsAndMakesNewTheDefault) {
  Run([&](CSchedulerDlg& window) {
    EXPECT_TRUE(Lines(window).empty());
    for (int id : {kEditButtonId, kCopyButtonId, kToggleButtonId, kDeleteButtonId})
      EXPECT_FALSE(Enabled(window, id)) << id;
    EXPECT_TRUE(Enabled(window, kNewButtonId));
    auto* newButton = static_cast<CButton*>(window.GetDlgItem(kNewButtonId));
    // The button type shares the style value with other flags, hence the mask before the
    // comparison.
    EXPECT_EQ(newButton->GetButtonStyle() & BS_TYPEMASK, static_cast<UINT>(BS_DEFPUSHBUTTON));
  });
}

TEST_F(MainWindowTest, PowerEventButtonFollowsWakeSupport) {
  WriteIni(Daily(1, 8, 0));
  driver->SetWakeSupported(false);
  Run([&](CSchedulerDlg& window) {
    EXPECT_EQ(WakeupAvailable, 0);
    EXPECT_FALSE(Enabled(window, kPowerEventButtonId));
    // A rebuild sets the button states again; this one must not enable the button while the driver
    // still lacks wake support.
    window.SendMessage(WM_SCHED_REFRESH);
    EXPECT_FALSE(Enabled(window, kPowerEventButtonId)) << "after every rebuild";
  });
  // The driver changes between two runs, so the second window meets the new answer at its start,
  // with the same event file.
  driver->SetWakeSupported(true);
  Run([&](CSchedulerDlg& window) { EXPECT_TRUE(Enabled(window, kPowerEventButtonId)); });
}

TEST_F(MainWindowTest, SelectionIsKeptAndClampedAcrossRefreshes) {
  WriteIni(Daily(1, 8, 0) + Daily(2, 9, 0) + Daily(3, 10, 0, "status=0\n"));
  Run([&](CSchedulerDlg& window) {
    auto* list = static_cast<CListBox*>(window.GetDlgItem(kEventListId));
    list->SetCurSel(2);
    window.SendMessage(WM_SCHED_REFRESH);
    EXPECT_EQ(list->GetCurSel(), 2) << "kept";
    EXPECT_EQ(Text(window, kToggleButtonId), GetText(kEnableText)) << "the selected event is disabled";
    // The file shrinks to one event under the open window. The old selection 2 lies past the end
    // and falls back to 0.
    WriteIni(Daily(1, 8, 0));
    window.SendMessage(WM_SCHED_REFRESH);
    EXPECT_EQ(list->GetCurSel(), 0) << "clamped to the last line";
    EXPECT_EQ(Lines(window).size(), 1u);
  });
}

TEST_F(MainWindowTest, TickPeriodComesOneSecondAfterTheNextMinute) {
  // The period is 61 seconds less the current second, so at second 45 it is 16 s and the tick
  // lands on second 1. At second 0 it is 61 s, which passes over the second 1 just ahead.
  const std::pair<int, UINT> cases[] = {{45, 16000}, {59, 2000}, {0, 61000}, {1, 60000}};
  for (auto [second, period] : cases) EXPECT_EQ(TickPeriod(second), period) << second;
  // The milliseconds count too: a tick that came 60 ms late sets the next one to second 1.
  const std::tuple<int, int, UINT> precise[] = {{1, 60, 59940}, {0, 999, 60001}, {59, 999, 1001}, {30, 500, 30500}};
  for (auto [second, milliseconds, period] : precise)
    EXPECT_EQ(TickPeriod(second, milliseconds), period) << second << "." << milliseconds;
}

TEST_F(MainWindowTest, StartCatchesUpAndExpires) {
  clock.Set(2001, 3, 5, 8, 3, 20);
  // At 8:03 the catch-up takes 7:58, five minutes back, and 8:03 itself, but leaves out 7:57, six
  // minutes back. The one-time event of 06:00 is too old to run and expires with a notice.
  WriteIni(Daily(1, 7, 58) + Daily(2, 8, 3) + Daily(3, 7, 57) + OneTime(4, 1, 3, 5, 6, 0));
  Run([&](CSchedulerDlg&) {});
  EXPECT_EQ(launches, (std::vector<std::string>{"TAMBORUN.EXE", "run1", "run2"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetText(kOneTimeEventExpiredText));
  // The two searches would differ if a second event had been disabled, so the daily event that was
  // missed must keep its status.
  EXPECT_EQ(ReadFile(dir.File("SCHEDULE.INI")).find("status=0"), ReadFile(dir.File("SCHEDULE.INI")).rfind("status=0"));
}

// The start builds its list once, after the expiry sweep; a notice of the sweep opens on a list
// and a next moment that are already up to date, as the catch-up left them.
TEST_F(MainWindowTest, StartListsTheEventsBeforeAnExpiryNoticeOpens) {
  clock.Set(2001, 3, 5, 8, 3, 20);
  WriteIni(Daily(1, 8, 2) + OneTime(2, 1, 3, 5, 6, 0) + Daily(3, 9, 0));
  std::vector<std::string> listedAtNotice;
  EventMoment nextAtNotice{};
  // Takes the place of the fixture's responder to look at the window at the very moment the notice
  // opens; a check after Run's start-up could not tell which came first.
  SetMessageBoxResponderForTesting([&](const std::string& caption, const std::string& text, UINT) {
    boxes.push_back({caption, text});
    // Without a main window the list stays empty and the size check below fails.
    if (auto* window = static_cast<CSchedulerDlg*>(AfxGetMainWnd())) listedAtNotice = Lines(*window);
    nextAtNotice = NextEventMoment;
    return IDOK;
  });
  Run([&](CSchedulerDlg& window) { EXPECT_EQ(Lines(window).size(), 3u); });
  EXPECT_EQ(launches, (std::vector<std::string>{"TAMBORUN.EXE", "run1"}));
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, GetText(kOneTimeEventExpiredText));
  EXPECT_EQ(listedAtNotice.size(), 3u);
  // The moment starts zeroed, and no real month is 0.
  EXPECT_NE(nextAtNotice.month, 0u) << "the next moments were found before the notice";
}

TEST_F(MainWindowTest, ResumePathCatchesUpExpiresRefreshesAndRestartsTheTick) {
  WriteIni(Daily(1, 6, 58) + OneTime(2, 1, 3, 5, 3, 0));
  // At 02:00 both events still lie ahead, so the start neither runs nor expires them.
  clock.Set(2001, 3, 5, 2, 0, 0);
  Run([&](CSchedulerDlg& window) {
    launches.clear();
    boxes.clear();
    // The night passes; the computer resumes at 07:00:30.
    EXPECT_EQ(window.SendMessage(WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0), TRUE);
    clock.Set(2001, 3, 5, 7, 0, 30);
    EXPECT_EQ(window.SendMessage(WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0), TRUE);
    // Called directly in place of waiting for the timer; the catch-up is checked only after it.
    window.OnTimer(ResumeTimer);
    EXPECT_EQ(launches, (std::vector<std::string>{"run1"})) << "the event of 06:58 is caught up";
    ASSERT_EQ(boxes.size(), 1u) << "the one-time event of 03:00 expired during the night";
    // Today's 06:58 has just been caught up, so the next one is tomorrow's.
    EXPECT_EQ(NextEventMoment, (EventMoment{3, 6, 2001, 6, 58})) << "refreshed from the minute after now";
    std::string caption;
    window.GetWindowText(caption);
    EXPECT_EQ(caption, "Scheduler - 3/5/01 - 7:00 AM");
    EXPECT_EQ(*LastCheckTime, CurrentTimeValue());
  });
}

TEST_F(MainWindowTest, MissingDriverIsReportedOnce) {
  // A null driver under this name makes the open fail, and the window must still list its events.
  RegisterDeviceDriver("VEXALINK.VXD", nullptr);
  WriteIni(Daily(1, 8, 0));
  Run([&](CSchedulerDlg& window) {
    EXPECT_EQ(DriverHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WakeupAvailable, 0);
    EXPECT_EQ(Lines(window).size(), 1u);
  });
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Scheduler");
  EXPECT_EQ(boxes[0].text, "Cannot open VEXALINK.VXD file");
}

TEST_F(MainWindowTest, FailedWritesAreReportedOnceUntilAWriteSucceeds) {
  TempDir other;
  const std::string folder = dir.path();
  // The target lies in a second temporary folder, outside the one being moved.
  const std::string gone = other.File("removed");
  WriteIni(Daily(1, 8, 0));
  Run([&](CSchedulerDlg&) {
    boxes.clear();
    // The folder of the event file goes away: every write fails until it is back.
    std::rename(folder.c_str(), gone.c_str());
    WriteEventStatus(1, 0);
    WriteEventStatus(1, 1);
    // Runs the event loop before the boxes are counted, so that a notice posted by the writes has
    // been shown.
    QCoreApplication::processEvents();
    ASSERT_EQ(boxes.size(), 1u) << "one notice for a run of failures";
    EXPECT_EQ(boxes[0].caption, "Scheduler");
    EXPECT_NE(boxes[0].text.find(std::string(IniPath)), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find("No such file or directory"), std::string::npos) << boxes[0].text;
    // Back again: a write succeeds, and the next failure is told anew.
    std::rename(gone.c_str(), folder.c_str());
    // This success shows no box of its own but closes the run of failures, so the failure after
    // the next rename brings the count to 2.
    WriteEventStatus(1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), 1u);
    std::rename(folder.c_str(), gone.c_str());
    WriteEventStatus(1, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(boxes.size(), 2u);
    // The folder is put back so that the closing window and the fixture find it under its own
    // path.
    std::rename(gone.c_str(), folder.c_str());
  });
}

TEST_F(MainWindowTest, EndingWithoutQuestionAlsoEndsTheDialogsAboveTheMainWindow) {
  WriteIni(Daily(1, 8, 0));
  INT_PTR aboutResult = 0;
  Run([&](CSchedulerDlg& window) {
    // The session ends while the About box waits for its OK.
    QTimer::singleShot(0, [&window] { window.EndWithoutQuestion(); });
    CAboutDlg about;
    // The zero timer set above can fire only once this nested modal loop runs, so the end of the
    // session meets an open About box. The result starts at 0, which cannot pass for IDCANCEL.
    aboutResult = about.DoModal();
  });
  EXPECT_EQ(aboutResult, IDCANCEL);
}

}  // namespace
