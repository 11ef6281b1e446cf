// Buttons and the dialog's keys: radio buttons the program checks, Enter and the default push
// button, the first focus and the tab order.
#include "window_layer_fixture.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace {

using namespace window_layer_test;

// Checks button state and keyboard handling by sending Qt mouse and key events to live dialogs.
// WithControls hands a ControlsDlg to the lambda, while the Enter test installs a hook that runs
// during DoModal and acts on the open dialog. The results are read from button states, the return
// value of DoModal and the log each dialog keeps of its handlers.
TEST_F(WindowLayerTest, AClickOnAProgramCheckedRadioNotifiesWithoutChangingTheCheck) {
  WithControls([](ControlsDlg& d) {
    QTest::mouseClick(d.run.Widget(), Qt::LeftButton);
    EXPECT_EQ(BST_UNCHECKED, d.run.GetCheck());
    d.CheckRadioButton(1014, 1015, 1014);
    EXPECT_EQ(BST_CHECKED, d.run.GetCheck());
    EXPECT_EQ(0u, d.IsDlgButtonChecked(1015));
    // The first two arguments span the group: checking 1015 clears 1014, which is run.
    d.CheckRadioButton(1014, 1015, 1015);
    EXPECT_EQ(BST_UNCHECKED, d.run.GetCheck());
    EXPECT_EQ(BST_CHECKED, SendMessageA(&d.message, BM_GETCHECK, 0, 0));
    QTest::mouseClick(d.wakeup.Widget(), Qt::LeftButton);  // an automatic check box toggles
    // Only the two clicks are logged; the CheckRadioButton calls in between notify nobody.
    EXPECT_EQ((std::vector<std::string>{"run clicked, checked 0", "wakeup clicked, checked 1"}), d.log);
  });
}

TEST_F(WindowLayerTest, EnterPressesTheFocusedPushButtonElseTheDefaultOneElseNothing) {
  // Without this a focused push button would take Enter itself and the default button would never
  // be tried.
  auto clearFocus = [](CDialog& d) {
    if (QWidget* focus = d.Widget()->focusWidget()) focus->clearFocus();
  };
  {
    RecordingDlg dlg;
    SetModalRunHookForTesting([&](CDialog& d) {
      clearFocus(d);
      QTest::keyClick(d.Widget(), Qt::Key_Return);
      EXPECT_EQ(IDOK, static_cast<CDialog&>(d).GetDefID());
      static_cast<CButton*>(d.GetDlgItem(ID_HELP))->SetButtonStyle(BS_DEFPUSHBUTTON);
      EXPECT_EQ(ID_HELP, static_cast<CDialog&>(d).GetDefID());
      // One default per dialog: the former one shows a plain push button's style again.
      EXPECT_EQ(BS_PUSHBUTTON, static_cast<CButton*>(d.GetDlgItem(IDOK))->GetButtonStyle() & BS_TYPEMASK);
      d.SetDefID(IDCANCEL);
      EXPECT_EQ(IDCANCEL, d.GetDefID());
      d.SetDefID(4711);  // no such button: the default stays
      EXPECT_EQ(IDCANCEL, d.GetDefID());
      d.EndDialog(IDCANCEL);
    });
    dlg.DoModal();
    EXPECT_EQ((std::vector<std::string>{"OnOK", "WM_DESTROY"}), dlg.log);
  }
  {
    RecordingDlg dlg(kNoDefaultTemplate);
    SetModalRunHookForTesting([&](CDialog& d) {
      clearFocus(d);
      QTest::keyClick(d.Widget(), Qt::Key_Return);
      // Qt reports the main Return key and the keypad Enter as different keys, so both are tried.
      // Neither may log anything or end the dialog, which is why the 9 from EndDialog comes back.
      QTest::keyClick(d.Widget(), Qt::Key_Enter);
      EXPECT_EQ(0, static_cast<CDialog&>(d).GetDefID());
      d.EndDialog(9);
    });
    EXPECT_EQ(9, dlg.DoModal());
    EXPECT_EQ((std::vector<std::string>{"WM_DESTROY"}), dlg.log);
  }
  {
    RecordingDlg dlg(kNoDefaultTemplate);
    SetModalRunHookForTesting([](CDialog& d) {
      // Cancel holds the first focus here, so Enter presses it although the template has no
      // default button. The hook does not call EndDialog: the key press alone has to end the
      // dialog with IDCANCEL.
      EXPECT_EQ(d.GetDlgItem(IDCANCEL)->Widget(), d.Widget()->focusWidget());
      QTest::keyClick(d.GetDlgItem(IDCANCEL)->Widget(), Qt::Key_Return);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ((std::vector<std::string>{"OnCancel", "WM_DESTROY"}), dlg.log);
  }
}

TEST_F(WindowLayerTest, TheFocusGoesToTheFirstTabStopAndFollowsTheTemplateOrder) {
  WithControls([](ControlsDlg& d) {
    EXPECT_EQ(d.wakeup.Widget(), d.Widget()->focusWidget());  // the radios have no tab stop
    EXPECT_EQ(d.hour.Widget(), d.wakeup.Widget()->nextInFocusChain());
  });
}

}  // namespace
