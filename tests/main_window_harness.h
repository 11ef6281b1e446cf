// Runs the real main window in its modal run (the main-window fixture), with the clock fixed at
// Monday 5 March 2001 10:30:45 and the user played by the test: message boxes are answered
// from a list, every other dialog (the editor, the About box) is noted and cancelled at once.
#pragma once

#include "app/scheduler_dlg.h"
#include "companions/power_driver/simulated_driver.h"
#include "core/settings.h"
#include "core/text_library.h"
#include "editor/event_dlg.h"
#include "engine/dispatch.h"
#include "engine/next_occurrence.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/tray.h"
#include "power/power_driver.h"
#include "res/resource_ids.h"
#include "res/templates.h"
#include "store/event_list.h"
#include "store/event_store.h"
#include "support/main_window_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QListView>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace main_window_test {

struct Box {
  std::string caption;
  std::string text;
  UINT style;
};

// A dialog run other than the main window's, with the editor globals as they were when it
// opened.
struct DialogRun {
  UINT templateId;
  int mode;
  int index;
  bool operator==(const DialogRun& other) const {
    return templateId == other.templateId && mode == other.mode && index == other.index;
  }
};
inline std::ostream& operator<<(std::ostream& out, const DialogRun& run) {
  return out << "{template " << run.templateId << ", mode " << run.mode << ", event " << run.index << "}";
}

// The result of a run the program did not end itself: the harness ended it after the test.
constexpr INT_PTR kLeftRunning = 4343;

constexpr int kList = kEventListId;
constexpr int kToggle = kToggleButtonId;

// Section n with the given lines ("key=value\n" each) and a description of its own.
inline std::string Section(int n, const std::string& keys) {
  return "[Event" + std::to_string(n) + "]\ndescription=event " + std::to_string(n) + "\n" + keys;
}
// A daily program event at 08:00 with EventID n; extra keys follow.
inline std::string Daily(int n, const std::string& extra = "") {
  return Section(n, "frequency=2\nhour=8\nminute=0\naction=1\nwakeup=0\ncommandline=run" + std::to_string(n) +
                        "\nEventID=" + std::to_string(n) + "\n" + extra);
}
// A daily event that wakes the computer: the refresh arms the driver's alarm for it.
inline std::string DailyWake(int n) {
  return Section(n, "frequency=2\nhour=8\nminute=0\naction=1\nwakeup=1\ncommandline=run" + std::to_string(n) +
                        "\nEventID=" + std::to_string(n) + "\n");
}

class MainWindowHarness : public MainWindowFixture {
protected:
  MainWindowHarness() : clock(2001, 3, 5, 10, 30, 45) {
    SetMessageBoxResponderForTesting([this](const std::string& caption, const std::string& text, UINT style) {
      boxes.push_back({caption, text, style});
      if (onBox) onBox(boxes.back());
      if (answers.empty()) return IDOK;
      int answer = answers.front();
      answers.pop_front();
      return answer;
    });
  }

  // Runs the main window; play acts as the user once the start-up is done and the window
  // shows. Returns the result of the run: IDCANCEL when the program ended it, kLeftRunning
  // when it was still running after play (the harness then stops it).
  INT_PTR Run(const std::function<void(CSchedulerDlg&)>& play) {
    return RunMainWindow([&](CDialog& dialog) {
      if (dialog.TemplateId() != kMainWindowTemplate) {
        dialogs.push_back({dialog.TemplateId(), EditorMode, CurrentEventIndex});
        if (onDialog)
          onDialog(dialog);
        else
          dialog.EndDialog(IDCANCEL);
        return;
      }
      auto& window = static_cast<CSchedulerDlg&>(dialog);
      window.ShowWindow(SW_SHOWNORMAL);
      QCoreApplication::processEvents();
      play(window);
      // Reached only when the run goes on after play; the window's end cancels it otherwise.
      QTimer::singleShot(0, window.Widget(), [&window] {
        window.StopScheduling();
        window.EndDialog(kLeftRunning);
      });
    });
  }

  // --- What the user does ---

  static void Click(CSchedulerDlg& window, int id) {
    QTest::mouseClick(window.GetDlgItem(id)->Widget(), Qt::LeftButton);
  }
  // Where line shows in the list's viewport.
  static QRect LineRect(QListView* list, int line) { return list->visualRect(list->model()->index(line, 0)); }
  static QListView* ListWidget(CSchedulerDlg& window) {
    return qobject_cast<QListView*>(window.GetDlgItem(kList)->Widget());
  }
  static void ClickLine(CSchedulerDlg& window, int line) {
    QListView* list = ListWidget(window);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, LineRect(list, line).center());
  }
  static void DoubleClickLine(CSchedulerDlg& window, int line) {
    QListView* list = ListWidget(window);
    QPoint at = LineRect(list, line).center();
    // A double click is a press and release, then a second press that Qt reports as double.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
  }

  // --- What the user sees ---

  static CListBox& List(CSchedulerDlg& window) { return *static_cast<CListBox*>(window.GetDlgItem(kList)); }
  static std::vector<std::string> Lines(CSchedulerDlg& window) {
    std::vector<std::string> lines;
    for (int i = 0; i < List(window).GetCount(); ++i) {
      std::string line;
      List(window).GetText(i, line);
      lines.push_back(line);
    }
    return lines;
  }
  static std::string Text(CSchedulerDlg& window, int id) {
    std::string text;
    window.GetDlgItem(id)->GetWindowText(text);
    return text;
  }
  static bool Enabled(CSchedulerDlg& window, int id) { return window.GetDlgItem(id)->IsWindowEnabled(); }

  // Whether the minute tick is set. The window layer answers no question about its timers, but
  // KillTimer tells whether the timer existed; a running one is set again at once.
  static bool TickRuns(CSchedulerDlg& window) {
    if (!window.KillTimer(ScheduleTick)) return false;
    window.SetTimer(ScheduleTick, 60000);
    return true;
  }
  // Whether the driver's wake-up alarm is armed.
  bool AlarmArmed() const { return driver->Setting(SETTING_WAKE_ARMED) == 1; }
  // Whether the program's driver handle still reaches the driver.
  static bool DriverOpen() { return QueryWakeSupport() == 1; }
  static TrayIconState Icon(CSchedulerDlg& window) { return TrayIconStateForTesting(&window, 0); }

  int Status(int n) const { return ReadEventInt(n, "status", -1); }

  FixedClock clock;
  std::deque<int> answers;  // message box answers in order; OK when none is left
  std::vector<Box> boxes;
  // Called while a box is open, before it is answered: what happens meanwhile.
  std::function<void(const Box&)> onBox;
  std::vector<DialogRun> dialogs;
  // Plays the user in a dialog other than the main window, and ends it; unset, it is cancelled.
  std::function<void(CDialog&)> onDialog;
};

}  // namespace main_window_test
