// The main window's hiding to the notification area, its closing in every way the desktop
// offers, the end of the session, minimising and the About item.
#include "main_window_harness.h"

#include "platform/strings.h"
#include "res/resource_ids.h"

namespace {

using namespace main_window_test;

// The ways a user or the desktop asks the window to close.
enum class Close { CancelButton, Escape, CloseBox, SystemMenuClose, AltF4, WmClose, LogOff };

// The switch has no default, so a compiler can warn when a new way of closing is left without a
// name. The return after it serves only values outside the enumeration.
const char* Name(Close how) {
  switch (how) {
    case Close::CancelButton: return "Cancel button";
    case Close::Escape: return "Escape";
    case Close::CloseBox: return "close box";
    case Close::SystemMenuClose: return "SC_CLOSE";
    case Close::AltF4: return "Alt+F4";
    case Close::WmClose: return "WM_CLOSE";
    case Close::LogOff: return "log-off";
  }
  return "";
}

class MainClosingTest : public MainWindowHarness {
protected:
  // Returns what the window answered (WM_QUERYENDSESSION only; TRUE otherwise).
  static LRESULT Ask(CSchedulerDlg& window, Close how) {
    QWidget* focus = window.GetDlgItem(kList)->Widget();  // keys go to the control with the focus
    switch (how) {
      case Close::CancelButton: Click(window, IDCANCEL); break;
      case Close::Escape: QTest::keyClick(focus, Qt::Key_Escape); break;
      case Close::CloseBox: window.Widget()->close(); break;
      case Close::SystemMenuClose: window.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); break;
      case Close::AltF4: QTest::keyClick(focus, Qt::Key_F4, Qt::AltModifier); break;
      // WM_CLOSE sent directly is kept apart from SC_CLOSE because the two behave differently:
      // with an enabled event SC_CLOSE asks once and WM_CLOSE asks twice.
      case Close::WmClose: window.SendMessage(WM_CLOSE); break;
      case Close::LogOff: return window.SendMessage(WM_QUERYENDSESSION);
    }
    return TRUE;
  }
  // OK, then a click on the notification icon: the window shows again and the icon stays.
  static void HideAndShowAgain(CSchedulerDlg& window) {
    // The icon does not exist until the window is first hidden with OK, so tests that later check
    // the icon must come through here. A failed ASSERT leaves only this helper, not the test that
    // called it.
    Click(window, IDOK);
    ActivateTrayIconForTesting(&window, 0, QSystemTrayIcon::Trigger);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.IsWindowVisible());
    ASSERT_TRUE(Icon(window).exists);
  }
  // Relies on the caller having run HideAndShowAgain, for the icon, and having written a DailyWake
  // event, for the alarm and the driver.
  void ExpectStillScheduling(CSchedulerDlg& window) {
    EXPECT_TRUE(window.IsWindowVisible());
    EXPECT_TRUE(TickRuns(window));
    EXPECT_TRUE(Icon(window).exists);
    EXPECT_TRUE(AlarmArmed());
    EXPECT_TRUE(DriverOpen());
  }
  // The driver is left out on purpose of this common check; the WM_CLOSE and log-off tests check
  // for themselves that it is closed.
  void ExpectSchedulingStopped(CSchedulerDlg& window) {
    EXPECT_FALSE(TickRuns(window));
    EXPECT_FALSE(Icon(window).exists);
    EXPECT_FALSE(AlarmArmed());
  }
  void ExpectCloseQuestions(size_t count) {
    // ASSERT, so that a wrong count is reported once and the boxes are not compared. boxes gathers
    // entries over several runs, which is why tests clear it before each case.
    ASSERT_EQ(boxes.size(), count);
    for (const Box& box : boxes) {
      EXPECT_EQ(box.text, GetText(kCloseWhileScheduledText));
      EXPECT_EQ(box.caption, GetText(kSchedulerText));
      EXPECT_EQ(box.style, static_cast<UINT>(MB_OKCANCEL));
    }
  }
};

// Must be extended together with Close, or a new way escapes the test that loops over this table.
const Close kEveryWay[] = {Close::CancelButton, Close::Escape,  Close::CloseBox, Close::SystemMenuClose,
                           Close::AltF4,        Close::WmClose, Close::LogOff};

// Disabled events count like no events at all: both files, with each of the seven ways, must end
// without a question. For the log-off way the TRUE is the window's own consent; for the others it
// is just Ask's fixed return value.
TEST_F(MainClosingTest, WithoutAnEnabledEventEveryCloseEndsWithoutAQuestion) {
  const std::pair<const char*, std::string> files[] = {
      {"no events", ""},
      {"only disabled events", Daily(1, "status=0\n") + Daily(2, "status=0\n")},
  };
  for (const auto& [name, ini] : files) {
    for (Close how : kEveryWay) {
      SCOPED_TRACE(std::string(name) + ", " + Name(how));
      WriteIni(ini);
      boxes.clear();
      INT_PTR result = Run([&](CSchedulerDlg& window) {
        EXPECT_EQ(Ask(window, how), TRUE);
        ExpectSchedulingStopped(window);
      });
      // The program's end gives IDCANCEL whichever way the close was asked for.
      EXPECT_EQ(result, IDCANCEL);
      EXPECT_TRUE(boxes.empty());
    }
  }
}

// WM_CLOSE and log-off are missing here because the first asks twice and the second also answers
// the system; each has its own test.
TEST_F(MainClosingTest, CancelAndItsEquivalentsAskAndTheAnswerDecides) {
  for (Close how : {Close::CancelButton, Close::Escape, Close::CloseBox, Close::SystemMenuClose, Close::AltF4}) {
    for (int answer : {IDCANCEL, IDOK}) {
      SCOPED_TRACE(std::string(Name(how)) + (answer == IDOK ? ", OK" : ", Cancel"));
      // One disabled and one enabled event: a single enabled one is enough to bring the question.
      WriteIni(Daily(1, "status=0\n") + DailyWake(2));
      boxes.clear();
      INT_PTR result = Run([&](CSchedulerDlg& window) {
        HideAndShowAgain(window);
        // Makes sure the alarm was armed beforehand, since finding it unarmed after the close
        // would otherwise prove nothing.
        ASSERT_TRUE(AlarmArmed());
        // Must be set before Ask, because the question comes up while the close is being handled.
        answers = {answer};
        Ask(window, how);
        ExpectCloseQuestions(1);
        if (answer == IDCANCEL)
          ExpectStillScheduling(window);
        else
          ExpectSchedulingStopped(window);
      });
      // Answer and result cross over: OK to the question ends the dialog with IDCANCEL, while
      // Cancel keeps it running.
      EXPECT_EQ(result, answer == IDOK ? IDCANCEL : kLeftRunning);
    }
  }
}

// The first answer has no say in the outcome: Cancel then OK ends the program, and OK then Cancel
// keeps it. Both questions must appear in all four cases, even when the first is answered with
// Cancel.
TEST_F(MainClosingTest, WmCloseAsksTwiceAndTheSecondAnswerDecides) {
  struct Case {
    int first;
    int second;
    INT_PTR result;
  };
  const Case cases[] = {
      {IDCANCEL, IDCANCEL, kLeftRunning},
      {IDCANCEL, IDOK, IDCANCEL},
      {IDOK, IDOK, IDCANCEL},
      // The second answer keeps the program: it goes on scheduling, alarm and driver as before.
      {IDOK, IDCANCEL, kLeftRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second));
    WriteIni(DailyWake(1));
    boxes.clear();
    INT_PTR result = Run([&](CSchedulerDlg& window) {
      HideAndShowAgain(window);
      answers = {c.first, c.second};
      Ask(window, Close::WmClose);
      ExpectCloseQuestions(2);
      if (c.result == kLeftRunning)
        ExpectStillScheduling(window);
      else
        ExpectSchedulingStopped(window);
      // The driver is checked as closed only when both answers were OK; for Cancel then OK this
      // test makes no statement about it. The handle must also be reset, so that no later code
      // takes a closed one for open.
      if (c.first == IDOK && c.second == IDOK) {
        EXPECT_FALSE(DriverOpen()) << "a close asked for by another program closes the driver";
        EXPECT_EQ(DriverHandle, INVALID_HANDLE_VALUE);
      }
      if (c.result == kLeftRunning) {
        EXPECT_TRUE(DriverOpen());
      }
    });
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(MainClosingTest, LogOffIsRefusedOnCancelAndEndsTheProgramOnOk) {
  for (int answer : {IDCANCEL, IDOK}) {
    SCOPED_TRACE(answer);
    WriteIni(DailyWake(1));
    boxes.clear();
    INT_PTR result = Run([&](CSchedulerDlg& window) {
      HideAndShowAgain(window);
      answers = {answer};
      // FALSE to WM_QUERYENDSESSION refuses the end of the session, TRUE allows it, so the user's
      // Cancel must reach the system as FALSE.
      EXPECT_EQ(Ask(window, Close::LogOff), answer == IDOK ? TRUE : FALSE);
      ExpectCloseQuestions(1);
      if (answer == IDCANCEL) {
        ExpectStillScheduling(window);
      } else {
        ExpectSchedulingStopped(window);
        // Unlike the test for Cancel and its equivalents, this one requires the driver to be
        // closed once the log-off is accepted.
        EXPECT_FALSE(DriverOpen());
      }
    });
    EXPECT_EQ(result, answer == IDOK ? IDCANCEL : kLeftRunning);
  }
}

TEST_F(MainClosingTest, OkHidesToTheTrayWithTheCaptionAsTip) {
  WriteIni(Daily(1));
  INT_PTR result = Run([&](CSchedulerDlg& window) {
    EXPECT_FALSE(Icon(window).exists) << "no icon while the window shows";
    Click(window, IDOK);
    TrayIconState icon = Icon(window);
    ASSERT_TRUE(icon.exists);
    // The tip is the caption with the date and time of the hiding, to the minute.
    EXPECT_EQ(icon.tip, "Scheduler - 3/5/01 - 10:30 AM");
    EXPECT_TRUE(icon.hasIcon);
    EXPECT_EQ(icon.callbackMessage, WM_SCHED_TRAYICON);
    EXPECT_FALSE(window.IsWindowVisible());
    // Tells hiding from ending: a window that had closed would be invisible too.
    EXPECT_TRUE(window.IsModalRunning());
    EXPECT_TRUE(TickRuns(window)) << "scheduling goes on while hidden";

    // Shown again from the icon and hidden later: the same icon gets the new caption.
    clock.Set(2001, 3, 5, 11, 45, 10);
    ActivateTrayIconForTesting(&window, 0, QSystemTrayIcon::Trigger);
    QCoreApplication::processEvents();
    Click(window, IDOK);
    // The clock was moved from 10:30 to 11:45:10 in between, so the old tip would show that the
    // existing icon had not been updated.
    EXPECT_EQ(Icon(window).tip, "Scheduler - 3/5/01 - 11:45 AM");
    EXPECT_FALSE(window.IsWindowVisible());
  });
  EXPECT_EQ(result, kLeftRunning) << "OK does not end the program";
}

TEST_F(MainClosingTest, TipIsCutToItsFirst63Characters) {
  Run([&](CSchedulerDlg& window) {
    // An icon may be added with neither image nor tip. Adding the same window and id again must
    // fail, which shows that the first one is still registered.
    ASSERT_TRUE(NotifyTrayIcon(&window, NIM_ADD, 0, nullptr, nullptr));
    EXPECT_FALSE(NotifyTrayIcon(&window, NIM_ADD, 0, nullptr, nullptr)) << "the icon exists";
    std::string caption;
    // Builds 100 characters of the alphabet over and over. A repeated single letter would hide a
    // cut taken from the wrong place; here the 63rd character, at index 62, must be K, since 62 %
    // 26 is 10.
    for (int i = 0; caption.size() < 100; ++i) caption += static_cast<char>('A' + i % 26);
    HICON icon = LoadImageA(nullptr, kProgramIconId, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
    EXPECT_TRUE(NotifyTrayIcon(&window, NIM_MODIFY, 0, icon, caption.c_str()));
    EXPECT_EQ(Icon(window).tip, caption.substr(0, 63));
    EXPECT_TRUE(Icon(window).hasIcon);
    // The limit itself: a tip of exactly 63 characters passes whole, and a null image is accepted.
    EXPECT_TRUE(NotifyTrayIcon(&window, NIM_MODIFY, 0, nullptr, caption.substr(0, 63).c_str()));
    EXPECT_EQ(Icon(window).tip, caption.substr(0, 63));
    EXPECT_TRUE(NotifyTrayIcon(&window, NIM_DELETE, 0, nullptr, nullptr));
    EXPECT_FALSE(Icon(window).exists);
  });
}

TEST_F(MainClosingTest, MouseOnTheIconShowsTheWindowAndTheIconStays) {
  WriteIni(Daily(1));
  Run([&](CSchedulerDlg& window) {
    // Left click, double click and right click all bring the window back. Each round hides it
    // again first, as the round before left it visible.
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::DoubleClick, QSystemTrayIcon::Context}) {
      SCOPED_TRACE(reason);
      Click(window, IDOK);
      ASSERT_FALSE(window.IsWindowVisible());
      ActivateTrayIconForTesting(&window, 0, reason);
      QCoreApplication::processEvents();
      EXPECT_TRUE(window.IsWindowVisible());
      EXPECT_FALSE(window.IsIconic());
      EXPECT_TRUE(Icon(window).exists);
    }
    // Other mouse messages, such as a move over the icon or a button release, do nothing.
    Click(window, IDOK);
    // These go straight to the window as the icon's callback message, with the mouse message in
    // lParam, because ActivateTrayIconForTesting offers only whole clicks.
    for (LPARAM mouse : {0x0200, 0x0202, 0x0205}) window.SendMessage(WM_SCHED_TRAYICON, 0, mouse);
    EXPECT_FALSE(window.IsWindowVisible());
    EXPECT_TRUE(TickRuns(window));
  });
}

TEST_F(MainClosingTest, MinimiseGoesToTheTaskBarNotTheTray) {
  WriteIni(Daily(1));
  INT_PTR result = Run([&](CSchedulerDlg& window) {
    window.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
    EXPECT_TRUE(window.IsIconic());
    // Holds because this window has never been hidden with OK; after that the icon would stay even
    // while the window shows.
    EXPECT_FALSE(Icon(window).exists);
    EXPECT_TRUE(TickRuns(window));
    window.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(window.IsIconic());
    EXPECT_TRUE(window.IsWindowVisible());
  });
  EXPECT_EQ(result, kLeftRunning);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(MainClosingTest, AboutItemRunsTheAboutBox) {
  WriteIni(Daily(1));
  Run([&](CSchedulerDlg& window) {
    char about[256] = {};
    // The menu text is compared with the string resource and not with a literal, so rewording the
    // resource does not break the test.
    ASSERT_GT(LoadStringA(101, about, sizeof about), 0);
    const auto& items = window.GetSystemMenu(FALSE)->Items();
    // Guards back(), which is undefined on an empty list. The About item must be the last one of
    // the system menu.
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.back().id, 16u);
    EXPECT_EQ(items.back().text, about);
    // The low four bits of a WM_SYSCOMMAND value are reserved for the system and usually masked
    // off. 16 is 0x10, so it is unchanged by the mask 0xFFF0.
    window.SendMessage(WM_SYSCOMMAND, 16, 0);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].templateId, kAboutTemplate);
    EXPECT_TRUE(window.IsWindowVisible()) << "the About box changes nothing";
    EXPECT_TRUE(TickRuns(window));
  });
  // The About box must come up as a dialog from its template, not as a message box.
  EXPECT_TRUE(boxes.empty());
}

}  // namespace
