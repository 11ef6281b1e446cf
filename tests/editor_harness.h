// Drives the real event editor in its modal run: the fixture starts from the program's start
// state, points SCHEDULE.INI and the planner library at a temporary folder, fixes the clock at
// Monday 5 March 2001 10:29:30, records message boxes, and runs CEventDlg in a mode with a
// function that plays the user.
#pragma once

#include "companions/planner/planner_library.h"
#include "core/settings.h"
#include "editor/event_dlg.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "res/resource_ids.h"
#include "support/program_state.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace editor_test {

struct MessageBoxSeen {
  std::string caption;
  std::string text;
  UINT style;
};

constexpr INT_PTR kLeftOpen = 4242;

// The editor's controls.
constexpr int kDescription = kDescriptionId;
constexpr int kActionProgram = kActionProgramId;
constexpr int kActionMessage = kActionMessageId;
constexpr int kActionSuspend = kActionSuspendId;
constexpr int kTextLabel = kTextLabelId;
constexpr int kCommandLine = kCommandLineId;
constexpr int kMessageText = kMessageTextId;
constexpr int kWakeup = kWakeupId;
constexpr int kFrequency = kFrequencyId;
constexpr int kHour = kHourId;
constexpr int kHourSpin = kHourSpinId;
constexpr int kMinute = kMinuteId;
constexpr int kMinuteSpin = kMinuteSpinId;
constexpr int kAmPm = kAmPmId;
constexpr int kAmPmSpin = kAmPmSpinId;
constexpr int kWeekday = kWeekdayId;
constexpr int kDay = kDayId;
constexpr int kDaySpin = kDaySpinId;
constexpr int kMonth = kMonthId;
constexpr int kYear = kYearId;
constexpr int kYearSpin = kYearSpinId;
constexpr int kBrowse = kBrowseId;

// ---- Reading and playing the controls by id ----

inline CWnd* Control(CDialog& dialog, int id) {
  CWnd* control = dialog.GetDlgItem(id);
  EXPECT_NE(control, nullptr) << "no control " << id;
  return control;
}
inline LRESULT Send(CDialog& dialog, int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
  return SendMessageA(Control(dialog, id), message, wParam, lParam);
}
inline std::string TextOf(CDialog& dialog, int id) {
  std::string text;
  if (CWnd* control = Control(dialog, id)) control->GetWindowText(text);
  return text;
}
inline std::string Caption(CDialog& dialog) {
  std::string text;
  dialog.GetWindowText(text);
  return text;
}
inline void SetText(CDialog& dialog, int id, const std::string& text) {
  Control(dialog, id)->SetWindowText(text.c_str());
}
inline int SpinPos(CDialog& dialog, int id) {
  return static_cast<short>(LOWORD(static_cast<WPARAM>(Send(dialog, id, UDM_GETPOS))));
}
inline std::pair<int, int> SpinRange(CDialog& dialog, int id) {
  auto range = static_cast<WPARAM>(Send(dialog, id, UDM_GETRANGE));
  return {static_cast<short>(HIWORD(range)), static_cast<short>(LOWORD(range))};
}
inline void SetSpin(CDialog& dialog, int id, int position) {
  Send(dialog, id, UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(position), 0));
}
inline int Selection(CDialog& dialog, int id) { return static_cast<int>(Send(dialog, id, CB_GETCURSEL)); }
inline void SetSelection(CDialog& dialog, int id, int item) {
  Send(dialog, id, CB_SETCURSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(item)));
}
inline bool Checked(CDialog& dialog, int id) { return Send(dialog, id, BM_GETCHECK) == BST_CHECKED; }
inline void SetChecked(CDialog& dialog, int id, bool checked) {
  Send(dialog, id, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED);
}
inline bool Enabled(CDialog& dialog, int id) { return Control(dialog, id)->IsWindowEnabled() != FALSE; }
inline bool Visible(CDialog& dialog, int id) { return Control(dialog, id)->IsWindowVisible() != FALSE; }

// What the user does: a click on a button, a choice in a list, a step of a spin with the
// arrow keys in its field, typing into a field.
inline void Click(CDialog& dialog, int id) {
  auto* button = qobject_cast<QAbstractButton*>(Control(dialog, id)->Widget());
  ASSERT_NE(button, nullptr) << id;
  button->click();
}
inline void Choose(CDialog& dialog, int id, int item) {
  auto* list = qobject_cast<QComboBox*>(Control(dialog, id)->Widget());
  ASSERT_NE(list, nullptr) << id;
  list->setCurrentIndex(item);
  emit list->activated(item);
}
inline void Step(CDialog& dialog, int spinId, int delta) {
  // The spin's field is the control before it.
  QWidget* field = Control(dialog, spinId - 1)->Widget();
  for (int i = 0; i < (delta < 0 ? -delta : delta); ++i) QTest::keyClick(field, delta > 0 ? Qt::Key_Up : Qt::Key_Down);
}

// ---- The fixture ----

class EditorTest : public ProgramStateFixture {
protected:
  void SetUp() override {
    Use24Hour = 0;
    LeadingZeroTime = 0;
    DayFieldWidth = 1;
    WakeupAvailable = 1;
    SetPlannerFileForTesting(IniPath);
    SetMessageBoxResponderForTesting([this](const std::string& caption, const std::string& text, UINT style) {
      boxes.push_back({caption, text, style});
      return IDOK;
    });
  }
  // The hooks go before the fixture's members (the boxes they record into).
  void TearDown() override { ResetProgramState(); }

  // Runs the editor in mode (template 129 for modes 1 to 3, 135 for 4 to 6) on event index;
  // drive plays the user and ends the dialog. Returns the dialog's result.
  INT_PTR RunEditor(int mode, const std::function<void(CDialog&)>& drive, int index = 1) {
    EditorMode = mode;
    CurrentEventIndex = index;
    bool driven = false;
    auto running = std::make_shared<bool>(true);
    SetModalRunHookForTesting([&](CDialog& dialog) {
      driven = true;
      drive(dialog);
      // A drive that leaves the editor open would hang the test: end it from the modal loop.
      QTimer::singleShot(0, [running, &dialog] {
        if (*running) dialog.EndDialog(static_cast<int>(kLeftOpen));
      });
    });
    INT_PTR result;
    {
      CEventDlg editor(mode >= 4 ? kPowerEventTemplate : kProgramEventTemplate);
      result = editor.DoModal();
    }
    *running = false;
    SetModalRunHookForTesting(nullptr);
    EXPECT_TRUE(driven) << "the editor did not open";
    return result;
  }
  // Opens the editor, lets inspect look at it, and cancels it.
  void Inspect(int mode, const std::function<void(CDialog&)>& inspect, int index = 1) {
    EXPECT_EQ(RunEditor(
                  mode,
                  [&](CDialog& dialog) {
                    inspect(dialog);
                    Click(dialog, IDCANCEL);
                  },
                  index),
              IDCANCEL);
  }

  void WriteIni(const std::string& content) { WriteFile(IniPath, content); }
  std::string Key(const std::string& section, const std::string& key) {
    return ReadProfileString(IniPath, section, key, "<missing>");
  }

  TempDir dir;
  ProgramPathsScope paths{dir.path()};
  FixedClock clock{2001, 3, 5, 10, 29, 30};  // a Monday
  std::vector<MessageBoxSeen> boxes;
};

// The room a single-line field gives its text, as the field lays it out.
inline int TextRoom(QLineEdit* field) {
  QStyleOptionFrame option;
  option.initFrom(field);
  option.lineWidth = field->hasFrame() ? field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field) : 0;
  QRect contents = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
  const int innerMargin = 2;  // the field's own margin on each side of its text
  return contents.width() - 2 * innerMargin;
}

}  // namespace editor_test
