// The main window by keyboard: on a fresh window the focused button is the one drawn as the
// default and Enter presses it; the mnemonics are unique and Alt+letter presses its button; F1
// opens the guide.
#include "main_window_harness.h"
#include "platform/help.h"
#include "res/resource_ids.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QStyleOption>

#include <map>

namespace {

using namespace main_window_test;

constexpr int kNew = kNewButtonId;

QPushButton* Button(CSchedulerDlg& window, int id) {
  return qobject_cast<QPushButton*>(window.GetDlgItem(id)->Widget());
}
QWidget* Focused(CSchedulerDlg& window) { return window.Widget()->focusWidget(); }

class MainKeyboardTest : public MainWindowHarness {
protected:
  void TearDown() override { WinHelpA(nullptr, nullptr, HELP_QUIT, 0); }
};

// With an event listed OK is the window's default button, but New has the first focus.
TEST_F(MainKeyboardTest, TheFocusedButtonIsDrawnAsTheDefaultAndEnterPressesIt) {
  WriteIni(Daily(1));
  Run([&](CSchedulerDlg& window) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.Widget()));
    ASSERT_EQ(Focused(window), Button(window, kNew));
    EXPECT_TRUE(Button(window, kNew)->isDefault());
    EXPECT_FALSE(Button(window, IDOK)->isDefault());
    QStyleOptionButton look;
    look.initFrom(Button(window, kNew));
    EXPECT_TRUE(look.state & QStyle::State_HasFocus);
    EXPECT_TRUE(look.state & QStyle::State_KeyboardFocusChange) << "the focus is drawn before any Tab";

    QTest::keyClick(Focused(window), Qt::Key_Return);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0], (DialogRun{kProgramEventTemplate, 1, dialogs[0].index}));

    // In the list, OK is the default again, drawn as such.
    window.Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.Widget()));
    ListWidget(window)->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(Button(window, IDOK)->isDefault());
    EXPECT_FALSE(Button(window, kNew)->isDefault());
  });
}

TEST_F(MainKeyboardTest, EachMnemonicPressesItsOneButton) {
  Run([&](CSchedulerDlg& window) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.Widget()));
    // The toggle button shows either of its two texts.
    std::vector<QString> texts = {QString::fromStdString(GetText(kEnableText)),
                                  QString::fromStdString(GetText(kDisableText))};
    for (QPushButton* button : window.Widget()->findChildren<QPushButton*>())
      if (button != Button(window, kToggle)) texts.push_back(button->text());
    std::map<QChar, QString> seen;
    for (const QString& text : texts) {
      const int mark = text.indexOf(QLatin1Char('&'));
      if (mark < 0 || mark + 1 >= text.size()) continue;
      const QChar letter = text[mark + 1].toLower();
      EXPECT_EQ(seen.count(letter), 0u) << text.toStdString() << " and " << seen[letter].toStdString();
      seen[letter] = text;
    }

    // A mnemonic presses its button as a click, after the button has been drawn pressed.
    QTest::keyClick(Focused(window), Qt::Key_N, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.size() == 1; }, 2000)) << "Alt+N opens New...";
    EXPECT_EQ(dialogs[0].mode, 1);
    window.Widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.Widget()));
    QTest::keyClick(Focused(window), Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialogs.size() == 2; }, 2000)) << "Alt+P opens the power event";
    EXPECT_EQ(dialogs[1].mode, 4);
  });
}

TEST_F(MainKeyboardTest, F1OpensTheGuideAndTheListIsNamed) {
  WriteFile(dir.File("SCHEDULE.HLP"), "<html><head><title>Guide</title></head><body>Help</body></html>");
  Run([&](CSchedulerDlg& window) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.Widget()));
    QTest::keyClick(Focused(window), Qt::Key_F1);
    EXPECT_TRUE(HelpViewerStateForTesting().open);
    EXPECT_EQ(HelpViewerStateForTesting().title, "Guide");
    EXPECT_TRUE(boxes.empty());
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(ListWidget(window));
    ASSERT_NE(list, nullptr);
    // Named for what it holds, not after the heading of its first column.
    EXPECT_EQ(list->text(QAccessible::Name).toStdString(), "Events");
  });
}

}  // namespace
