// Modal runs of dialogs: posted messages, destroying the window, timers during nested runs,
// and the main window started hidden.
#include "window_layer_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace window_layer_test;

// The posted message is handled only once the run is under way, so the log shows the dialog
// already visible. Its first parameter, 42, comes back as the result of DoModal.
TEST_F(WindowLayerTest, APostedMessageEndsTheRunOfTheShownDialog) {
  RecordingDlg dlg;
  SetModalRunHookForTesting([](CDialog& d) { EXPECT_TRUE(PostMessageA(&d, WM_TEST_END, 42, 0)); });
  EXPECT_EQ(42, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"posted, visible", "WM_DESTROY"}), dlg.log);
}

TEST_F(WindowLayerTest, DestroyingTheWindowEndsItsModalRun) {
  RecordingDlg dlg;
  // The zero timer puts the destruction off until the run's event loop is turning. No EndDialog
  // supplies a result, so DoModal gives -1.
  SetModalRunHookForTesting([](CDialog& d) { QTimer::singleShot(0, [&d] { d.DestroyWindow(); }); });
  EXPECT_EQ(-1, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"WM_DESTROY"}), dlg.log);

  // The editor's window goes with its owner's: its run ends too.
  CWnd owner;
  ASSERT_TRUE(owner.Create("Owner"));
  RecordingDlg owned(kPlainTemplate, &owner);
  // Only the owner is destroyed here; the owned dialog has to end its own run with -1 as a
  // consequence.
  SetModalRunHookForTesting([&](CDialog&) { QTimer::singleShot(0, [&owner] { owner.DestroyWindow(); }); });
  EXPECT_EQ(-1, owned.DoModal());
  EXPECT_FALSE(IsWindow(&owned));
}

TEST_F(WindowLayerTest, AMessagePostedToAWindowThatIsGoneIsDropped) {
  RecordingDlg dlg;
  SetModalRunHookForTesting([](CDialog& d) {
    // The message is queued before EndDialog is called. A result of 5 rather than 1 shows that it
    // was never delivered, and draining the queue afterwards adds nothing to the log.
    d.PostMessage(WM_TEST_END, 1);
    d.EndDialog(5);
  });
  EXPECT_EQ(5, dlg.DoModal());
  QCoreApplication::processEvents();
  EXPECT_EQ((std::vector<std::string>{"WM_DESTROY"}), dlg.log);
  EXPECT_FALSE(PostMessageA(&dlg, WM_TEST_END, 1, 0));
}

class TickingDlg : public CDialog {
public:
  TickingDlg() : CDialog(kPlainTemplate) {}
  int ticksDuringInner = 0;
  // Null except during the nested run. It points to a local of OnOpenInner, so it must be cleared
  // before that method returns.
  CDialog* inner = nullptr;
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = {MapTimer(&TickingDlg::OnTimer),
                                   MapMessage(WM_TEST_OPEN_INNER, &TickingDlg::OnOpenInner)};
    return map;
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetTimer(7, 15);
    return TRUE;
  }
  void OnTimer(UINT id) {
    EXPECT_EQ(7u, id);
    if (!inner) return;
    // Ticks outside the nested run have already returned above, so the count covers that run
    // alone. The third tick ends it with 55.
    if (++ticksDuringInner == 3) inner->EndDialog(55);
  }
  LRESULT OnOpenInner(WPARAM, LPARAM) {
    CDialog dialog(kPlainTemplate, this);
    inner = &dialog;
    INT_PTR result = dialog.DoModal();
    inner = nullptr;
    // Passes the nested result on, so the 55 given to the inner dialog is also what the outer
    // DoModal returns.
    EndDialog(static_cast<int>(result));
    return 0;
  }
};

TEST_F(WindowLayerTest, TheOwnersTimerFiresWhileANestedModalRunGoesOn) {
  TickingDlg outer;
  SetModalRunHookForTesting([](CDialog& d) {
    // Both dialogs use the plain template. The missing owner is what singles out the outer one,
    // the only one with a handler for this message.
    if (d.TemplateId() == kPlainTemplate && !d.GetOwner()) d.PostMessage(WM_TEST_OPEN_INNER);
  });
  EXPECT_EQ(55, outer.DoModal());
  EXPECT_EQ(3, outer.ticksDuringInner);
}

class TimerDlg : public CDialog {
public:
  TimerDlg() : CDialog(kPlainTemplate) {}
  std::vector<UINT> ticks;
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = {MapTimer(&TimerDlg::OnTimer)};
    return map;
  }
  void OnTimer(UINT id) {
    ticks.push_back(id);
    int ones = static_cast<int>(std::count(ticks.begin(), ticks.end(), 1u));
    if (id == 1 && ones == 3) KillTimer(1);  // timer 1 repeats until killed
    // Timer 4 ends the run only after timer 1 has fired three times, so the expected ticks are 1,
    // 1, 1, 4.
    if (id == 4 && ones == 3) EndDialog(IDOK);
  }
};

TEST_F(WindowLayerTest, TimersFireByIdAndRepeatUntilKilled) {
  TimerDlg dlg;
  SetModalRunHookForTesting([](CDialog& d) {
    EXPECT_EQ(1u, d.SetTimer(1, 5));
    // This timer is killed before it can fire. Were it still alive beside the later one, id 4
    // could turn up twice. Killing id 9, which was never set, reports failure.
    EXPECT_EQ(4u, SetTimer(&d, 4, 200, nullptr));
    EXPECT_TRUE(KillTimer(&d, 4));
    EXPECT_FALSE(d.KillTimer(9));
    d.SetTimer(4, 120);  // set again after the kill
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ((std::vector<UINT>{1, 1, 1, 4}), dlg.ticks);
}

TEST_F(WindowLayerTest, TheMainWindowStartedHiddenRunsAllTheSame) {
  CWinApp app;
  app.m_nCmdShow = SW_HIDE;
  TimerDlg main;
  app.m_pMainWnd = &main;
  bool shown = true;
  SetModalRunHookForTesting([](CDialog& d) {
    d.SetTimer(1, 5);
    d.SetTimer(4, 60);
  });
  // Sampled at 30 ms, before timer 4 can end the run at 60 ms. The flag starts as true, so a
  // sample that was never taken fails the test too.
  QTimer::singleShot(30, [&] { shown = IsWindowVisible(&main); });
  EXPECT_EQ(IDOK, main.DoModal());
  EXPECT_FALSE(shown);
  EXPECT_EQ(4u, main.ticks.size());
}

}  // namespace
