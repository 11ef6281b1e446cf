// The window layer's messages: the message maps of a class and its base, the default
// processing, the ways of closing a dialog, and commands passed on to the owner.
#include "window_layer_fixture.h"

#include <gtest/gtest.h>

#include <QTest>

#include <string>
#include <vector>

namespace {

using namespace window_layer_test;

// Maps command 1000, which the base class maps too, so the log shows whose entry wins. Command
// 1001 is left to the base.
class DerivedDlg : public RecordingDlg {
public:
  const MessageMap& GetMessageMap() const override {
    // The map is built once, on the first call, and is handed the base map; a message with no
    // entry here is looked up there, which is how 1001 ends in OnBase1001.
    static const MessageMap map(RecordingDlg::GetMessageMap(), {MapCommand(1000, &DerivedDlg::OnDerived1000)});
    return map;
  }
  void OnDerived1000() { log.push_back("derived 1000"); }
};

TEST_F(WindowLayerTest, MapLooksInTheDerivedClassFirstThenItsBaseThenDefaultProcessing) {
  DerivedDlg dlg;
  SetModalRunHookForTesting([](CDialog& d) {
    d.SendMessage(WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(1001, LBN_DBLCLK));  // another code: not the command
    // The handler logs what Default() gives and then returns 7, so the log and this result
    // together tell the default answer, 1, from the handler's own.
    EXPECT_EQ(7, SendMessageA(&d, WM_QUERYENDSESSION, 0, 0));
    // RecordingDlg::OnOK only logs and does not end the dialog, so it is still open for the
    // IDCANCEL that follows.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ(
      (std::vector<std::string>{"derived 1000", "base 1001", "Default gives 1", "OnOK", "OnCancel", "WM_DESTROY"}),
      dlg.log);
  EXPECT_EQ(nullptr, dlg.Widget());
  EXPECT_FALSE(IsWindow(&dlg));
}

TEST_F(WindowLayerTest, EveryWayOfClosingADialogEndsInOnCancel) {
  struct Case {
    const char* name;
    std::function<void(CDialog&)> close;
    std::vector<std::string> log;
  };
  // The first four ways pass through WM_CLOSE, whose handler leads on to OnCancel. Escape and the
  // Cancel button reach OnCancel directly, so their logs have no WM_CLOSE.
  std::vector<Case> cases = {
      {"WM_CLOSE", [](CDialog& d) { d.SendMessage(WM_CLOSE); }, {"WM_CLOSE", "OnCancel", "WM_DESTROY"}},
      {"SC_CLOSE", [](CDialog& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE); }, {"WM_CLOSE", "OnCancel", "WM_DESTROY"}},
      {"close box", [](CDialog& d) { d.Widget()->close(); }, {"WM_CLOSE", "OnCancel", "WM_DESTROY"}},
      {"Alt+F4",
       [](CDialog& d) { QTest::keyClick(d.Widget(), Qt::Key_F4, Qt::AltModifier); },
       {"WM_CLOSE", "OnCancel", "WM_DESTROY"}},
      {"Escape",
       [](CDialog& d) { QTest::keyClick(d.GetDlgItem(IDOK)->Widget(), Qt::Key_Escape); },
       {"OnCancel", "WM_DESTROY"}},
      {"Cancel button",
       [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL)->Widget(), Qt::LeftButton); },
       {"OnCancel", "WM_DESTROY"}},
  };
  for (const Case& c : cases) {
    RecordingDlg dlg;
    SetModalRunHookForTesting(c.close);
    EXPECT_EQ(IDCANCEL, dlg.DoModal()) << c.name;
    EXPECT_EQ(c.log, dlg.log) << c.name;
  }
}

TEST_F(WindowLayerTest, ACommandTheDialogDoesNotHandleGoesToItsOwner) {
  CWinApp app;
  OwnerDlg main;
  app.m_pMainWnd = &main;
  // Posting leaves the handling to the message loop, so OnOpenInner, which installs another hook,
  // does not run inside this one.
  SetModalRunHookForTesting([](CDialog& d) { d.PostMessage(WM_TEST_OPEN_INNER); });
  EXPECT_EQ(IDOK, main.DoModal());
  EXPECT_EQ(&main, main.innerOwner);
  // The Help button is clicked in the inner dialog, a bare CDialog with no entry for ID_HELP, so a
  // count of 1 means the command travelled to the owner.
  EXPECT_EQ(1, main.helpCount);
}

}  // namespace
