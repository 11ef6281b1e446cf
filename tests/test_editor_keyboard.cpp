// The editor by keyboard and through a screen reader: the first focus and its selection, the
// Action radio group reached by Tab and walked with the arrow keys (the focus staying in it),
// F1, and every control's name and role in the accessibility tree.
#include "core/text_library.h"
#include "editor_harness.h"
#include "res/resource_ids.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>

#include <map>

namespace {

using namespace editor_test;

QWidget* Focused(CDialog& dialog) { return dialog.Widget()->focusWidget(); }
int AsId(CDialog&, QWidget* widget) {
  CWnd* window = CWnd::FromWidget(widget);
  return window ? window->GetDlgCtrlID() : 0;
}
QWidget* W(CDialog& dialog, int id) { return Control(dialog, id)->Widget(); }
std::string LabelledBy(QAccessibleInterface* item) {
  for (const auto& [other, relation] : item->relations(QAccessible::Label))
    if (other) return other->text(QAccessible::Name).toStdString();
  return "<no label>";
}
void Press(CDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
  QTest::keyClick(Focused(dialog), key, modifiers);
}

// Runs the editor in mode and plays the user once its window shows and is active.
class EditorKeyboardTest : public EditorTest {
protected:
  INT_PTR Shown(int mode, const std::function<void(CDialog&)>& play) {
    EditorMode = mode;
    CurrentEventIndex = 1;
    bool played = false;
    SetModalRunHookForTesting([&](CDialog& editor) {
      QTimer::singleShot(0, [&] {
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor.Widget()));
        play(editor);
        played = true;
        if (editor.Widget() && editor.Widget()->isVisible()) editor.EndDialog(IDCANCEL);
      });
    });
    CEventDlg editor(mode >= 4 ? kPowerEventTemplate : kProgramEventTemplate);
    INT_PTR result = editor.DoModal();
    SetModalRunHookForTesting(nullptr);
    EXPECT_TRUE(played);
    return result;
  }
};

TEST_F(EditorKeyboardTest, TypingAtOnceReplacesTheDescription) {
  Shown(1, [](CDialog& d) {
    ASSERT_EQ(Focused(d), W(d, kDescription));
    EXPECT_EQ(qobject_cast<QLineEdit*>(W(d, kDescription))->selectedText().toStdString(), GetText(kRunProgramText));
    QTest::keyClicks(Focused(d), "Backup");
    EXPECT_EQ(TextOf(d, kDescription), "Backup");
  });
}

TEST_F(EditorKeyboardTest, TabReachesTheActionGroupAtItsCheckedButtonAndTheArrowsWalkIt) {
  WriteIni(
      "[Event1]\nfrequency=2\nhour=8\nminute=0\naction=2\nwakeup=0\ncommandline=Hello\n"
      "description=Greeting\nEventID=1\n");
  Shown(2, [](CDialog& d) {
    ASSERT_EQ(Focused(d), W(d, kDescription));
    Press(d, Qt::Key_Tab);
    EXPECT_EQ(Focused(d), W(d, kActionMessage)) << "the group's stop is its checked button";
    // Down: "Suspend the computer" is clicked and checked; the focus stays in the group.
    Press(d, Qt::Key_Down);
    EXPECT_TRUE(Checked(d, kActionSuspend));
    EXPECT_FALSE(Checked(d, kActionMessage));
    EXPECT_EQ(Focused(d), W(d, kActionSuspend));
    // Down again wraps to "Run a program", whose handler shows the command line; the focus
    // stays on the button all the same.
    Press(d, Qt::Key_Down);
    EXPECT_TRUE(Checked(d, kActionProgram));
    EXPECT_FALSE(Checked(d, kActionSuspend));
    EXPECT_TRUE(Visible(d, kCommandLine));
    EXPECT_EQ(Focused(d), W(d, kActionProgram));
    // Tab goes on to the command line, Shift+Tab comes back to the group at the button now
    // checked, and Up walks back.
    Press(d, Qt::Key_Tab);
    EXPECT_EQ(Focused(d), W(d, kCommandLine));
    Press(d, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(Focused(d), W(d, kActionProgram));
    Press(d, Qt::Key_Up);
    EXPECT_TRUE(Checked(d, kActionSuspend));
    EXPECT_EQ(Focused(d), W(d, kActionSuspend));
    EXPECT_FALSE(Enabled(d, kCommandLine));
  });
}

// The user walks the whole group with the arrows and back, types the command line after a
// Tab, passes the Wakeup box and picks every day: the event is stored as a program with that
// command line, not as a message with an empty text whose Wakeup box the typed blanks ticked.
TEST_F(EditorKeyboardTest, TheArrowsWalkTheActionsAndTheTextTypedAfterATabIsTheCommandLine) {
  EXPECT_EQ(Shown(1,
                  [](CDialog& d) {
                    ASSERT_EQ(Focused(d), W(d, kDescription));
                    QTest::keyClicks(Focused(d), "Backup");
                    Press(d, Qt::Key_Tab);
                    ASSERT_EQ(Focused(d), W(d, kActionProgram));
                    const struct {
                      Qt::Key key;
                      int reached;
                    } walk[] = {{Qt::Key_Down, kActionMessage},
                                {Qt::Key_Down, kActionSuspend},
                                {Qt::Key_Up, kActionMessage},
                                {Qt::Key_Up, kActionProgram}};
                    for (const auto& step : walk) {
                      Press(d, step.key);
                      EXPECT_TRUE(Checked(d, step.reached)) << step.reached;
                      EXPECT_EQ(Focused(d), W(d, step.reached)) << step.reached;
                    }
                    Press(d, Qt::Key_Tab);
                    ASSERT_EQ(Focused(d), W(d, kCommandLine));
                    QTest::keyClicks(Focused(d), "/bin/sh -c true");
                    // The next stops: Wakeup, left clear, "Run once when missed", ticked with the
                    // space bar, then the frequency, set to every day.
                    Press(d, Qt::Key_Tab);
                    ASSERT_EQ(Focused(d), W(d, kWakeup));
                    EXPECT_FALSE(Checked(d, kWakeup));
                    Press(d, Qt::Key_Tab);
                    ASSERT_EQ(Focused(d), W(d, kRunWhenMissedId));
                    EXPECT_FALSE(Checked(d, kRunWhenMissedId));
                    Press(d, Qt::Key_Space);
                    EXPECT_TRUE(Checked(d, kRunWhenMissedId));
                    Press(d, Qt::Key_Tab);
                    ASSERT_EQ(Focused(d), W(d, kFrequency));
                    Press(d, Qt::Key_Down);
                    Press(d, Qt::Key_Down);
                    EXPECT_EQ(Selection(d, kFrequency), 2);
                    Press(d, Qt::Key_Return);
                  }),
            IDOK);
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_EQ(Key("Event1", "frequency"), "2");
  EXPECT_EQ(Key("Event1", "action"), "1");
  EXPECT_EQ(Key("Event1", "commandline"), "/bin/sh -c true");
  EXPECT_EQ(Key("Event1", "wakeup"), "0");
  EXPECT_EQ(Key("Event1", "description"), "Backup");
  EXPECT_EQ(Key("Event1", "catchup"), "1");
}

// An event stored with "Run once when missed" shows the box ticked; the space bar clears it and
// OK stores 0; an event that never had the key gets none from an edit.
TEST_F(EditorKeyboardTest, RunOnceWhenMissedIsShownAndStoredByItsOwnKey) {
  WriteIni(
      "[Event1]\nfrequency=2\nhour=2\nminute=0\naction=1\nwakeup=0\ncommandline=/bin/sh -c true\n"
      "description=Backup\ncatchup=1\n[Event2]\nfrequency=2\nhour=3\nminute=0\naction=1\nwakeup=0\n"
      "commandline=/bin/sh -c true\ndescription=Other\n");
  EXPECT_EQ(Shown(2,
                  [](CDialog& d) {
                    EXPECT_TRUE(Checked(d, kRunWhenMissedId));
                    W(d, kRunWhenMissedId)->setFocus();
                    Press(d, Qt::Key_Space);
                    EXPECT_FALSE(Checked(d, kRunWhenMissedId));
                    Press(d, Qt::Key_Return);
                  }),
            IDOK);
  EXPECT_EQ(Key("Event1", "catchup"), "0");
  CurrentEventIndex = 2;
  EditorMode = 2;
  CEventDlg other(kProgramEventTemplate);
  SetModalRunHookForTesting([](CDialog& editor) {
    QTimer::singleShot(0, [&editor] {
      EXPECT_FALSE(Checked(editor, kRunWhenMissedId));
      Click(editor, IDOK);
    });
  });
  EXPECT_EQ(other.DoModal(), IDOK);
  SetModalRunHookForTesting(nullptr);
  EXPECT_EQ(Key("Event2", "catchup"), "<missing>");
}

// A click on an action still takes the focus on to its text field, ready for typing.
TEST_F(EditorKeyboardTest, AClickOnAnActionGivesItsFieldTheFocus) {
  Shown(1, [](CDialog& d) {
    for (int id : {kActionMessage, kActionProgram}) {
      QTest::mouseClick(W(d, id), Qt::LeftButton);
      EXPECT_EQ(Focused(d), W(d, id == kActionMessage ? kMessageText : kCommandLine)) << id;
    }
  });
}

TEST_F(EditorKeyboardTest, TheTabOrderIsTheTemplatesWithTheGroupInItsPlace) {
  Shown(1, [](CDialog& d) {
    std::vector<int> order;
    for (int i = 0; i < 13; ++i) {
      order.push_back(AsId(d, Focused(d)));
      Press(d, Qt::Key_Tab);
    }
    // Description, the group, the command line, Wakeup, the schedule's fields (the time
    // fields take the focus although read-only), then the buttons and round again.
    EXPECT_EQ(order, (std::vector<int>{kDescription, kActionProgram, kCommandLine, kWakeup, kRunWhenMissedId,
                                       kFrequency, kHour, kMinute, kAmPm, kDay, kMonth, kYear, IDOK}));
  });
}

TEST_F(EditorKeyboardTest, EveryControlHasItsNameAndRole) {
  Shown(1, [](CDialog& d) {
    const struct {
      int id;
      QAccessible::Role role;
      const char* name;
    } expected[] = {
        {kDescription, QAccessible::EditableText, "Description"},
        {kActionProgram, QAccessible::RadioButton, "Run a program"},
        {kActionMessage, QAccessible::RadioButton, "Show a message"},
        {kActionSuspend, QAccessible::RadioButton, "Suspend the computer"},
        {kCommandLine, QAccessible::EditableText, "Command line:"},
        {kWakeup, QAccessible::CheckBox, "Wake the computer for this event"},
        {kRunWhenMissedId, QAccessible::CheckBox, "Run once when missed"},
        {kFrequency, QAccessible::ComboBox, "Frequency"},
        {kHour, QAccessible::EditableText, "Hour"},
        {kMinute, QAccessible::EditableText, "Minute"},
        {kAmPm, QAccessible::EditableText, "AM/PM"},
        {kDay, QAccessible::EditableText, "Day of month"},
        {kMonth, QAccessible::ComboBox, "Month"},
        {kYear, QAccessible::EditableText, "Year"},
        {IDOK, QAccessible::Button, "OK"},
        {kBrowse, QAccessible::Button, "Browse"},
    };
    for (const auto& e : expected) {
      SCOPED_TRACE(e.id);
      QAccessibleInterface* item = QAccessible::queryAccessibleInterface(W(d, e.id));
      ASSERT_NE(item, nullptr);
      EXPECT_EQ(item->role(), e.role);
      // A drop-down list's name is its choice; its label comes as the "labelled by" relation.
      if (e.role == QAccessible::ComboBox)
        EXPECT_EQ(LabelledBy(item), e.name);
      else
        EXPECT_EQ(item->text(QAccessible::Name).toStdString(), e.name);
    }
    // A radio button's state and its press action, as a screen reader uses them.
    QAccessibleInterface* message = QAccessible::queryAccessibleInterface(W(d, kActionMessage));
    EXPECT_TRUE(message->state().checkable);
    EXPECT_FALSE(message->state().checked);
    message->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(Checked(d, kActionMessage));
    EXPECT_TRUE(message->state().checked);
    // The label that changes with the action names the field it labels.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(W(d, kMessageText))->text(QAccessible::Name).toStdString(),
              "Message:");
  });
}

TEST_F(EditorKeyboardTest, NoTwoButtonsOfTheEditorShareAMnemonic) {
  for (int mode : {1, 4}) {
    Shown(mode, [](CDialog& d) {
      std::map<QChar, QString> seen;
      for (QAbstractButton* button : d.Widget()->findChildren<QAbstractButton*>()) {
        const QString text = button->text();
        const int mark = text.indexOf(QLatin1Char('&'));
        if (mark < 0 || mark + 1 >= text.size() || button->isHidden()) continue;
        const QChar letter = text[mark + 1].toLower();
        EXPECT_EQ(seen.count(letter), 0u) << text.toStdString() << " and " << seen[letter].toStdString();
        seen[letter] = text;
      }
    });
  }
}

}  // namespace
