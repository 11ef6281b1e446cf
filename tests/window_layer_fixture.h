// What the window layer's suites share: the test templates (a plain dialog with OK, Cancel
// and Help; a dialog with one control of each kind; one without a default button), the
// fixture that registers them, and the dialogs the suites drive.
#pragma once

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/window.h"

#include <gtest/gtest.h>

#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace window_layer_test {

constexpr UINT kPlainTemplate = 9001;
constexpr UINT kControlsTemplate = 9002;
constexpr UINT kNoDefaultTemplate = 9003;
// Messages from WM_USER upwards are free for an application's own use, so these two do not collide
// with system messages.
constexpr UINT WM_TEST_END = WM_USER + 1;
constexpr UINT WM_TEST_OPEN_INNER = WM_USER + 2;

// Adds the child and visible styles that each control needs, so callers pass only what is
// particular to theirs.
inline DialogItemTemplate Item(const char* windowClass, int id, DWORD style, int x, int y, int cx, int cy,
                               const char* text = "") {
  return {text, id, windowClass, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy};
}

// Every test dialog gets the same frame, position and font; only the items and the title differ.
// The system menu style matters to the tests that close through SC_CLOSE or open that menu.
inline DialogTemplate Dialog(std::vector<DialogItemTemplate> items, const char* title = "Test dialog") {
  DialogTemplate t;
  t.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
  t.exStyle = 0;
  t.x = 10;
  t.y = 10;
  t.cx = 200;
  t.cy = 120;
  t.title = title;
  t.fontName = "MS Sans Serif";
  t.pointSize = 8;
  t.items = std::move(items);
  return t;
}

inline void RegisterTestTemplates() {
  // OK alone carries BS_DEFPUSHBUTTON, which makes it the default button.
  RegisterDialogTemplate(kPlainTemplate,
                         Dialog({
                             Item(WC_BUTTON, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 100, 50, 14, "OK"),
                             Item(WC_BUTTON, IDCANCEL, WS_TABSTOP, 70, 100, 50, 14, "Cancel"),
                             Item(WC_BUTTON, ID_HELP, WS_TABSTOP, 130, 100, 50, 14, "Help"),
                         }));
  // The order of the items matters: UDS_AUTOBUDDY ties an up-down control to the one before it, so
  // 1026 belongs to edit 1025 and 1028 to edit 1027. Only 1026 has UDS_SETBUDDYINT and writes its
  // position into its edit by itself.
  RegisterDialogTemplate(
      kControlsTemplate,
      Dialog({
          Item(WC_BUTTON, 1013, BS_GROUPBOX, 2, 2, 90, 50, "Action"),
          Item(WC_BUTTON, 1014, BS_RADIOBUTTON, 6, 12, 80, 10, "Run"),
          Item(WC_BUTTON, 1015, BS_RADIOBUTTON, 6, 24, 80, 10, "Message"),
          Item(WC_BUTTON, 1020, WS_TABSTOP | BS_AUTOCHECKBOX, 6, 36, 80, 10, "Wakeup"),
          Item(WC_EDIT, 1025, WS_BORDER | WS_TABSTOP | ES_READONLY, 100, 10, 30, 12),
          Item(UPDOWN_CLASS, 1026, UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 130, 10,
               10, 12),
          Item(WC_EDIT, 1027, WS_BORDER | WS_TABSTOP | ES_READONLY, 100, 26, 30, 12),
          Item(UPDOWN_CLASS, 1028, UDS_WRAP | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS, 130, 26, 10, 12),
          Item(WC_LISTBOX, 1006, WS_BORDER | WS_VSCROLL | WS_TABSTOP | LBS_NOTIFY | LBS_USETABSTOPS, 2, 56, 190, 40),
          Item(WC_EDIT, 1012, WS_BORDER | WS_TABSTOP, 100, 42, 40, 12),
          Item(WC_EDIT, 1019, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 150, 42, 40, 12),
          Item(WC_COMBOBOX, 1022, WS_TABSTOP | CBS_DROPDOWNLIST | WS_VSCROLL, 150, 10, 40, 60),
          Item(WC_EDIT, 1018, WS_BORDER | WS_TABSTOP | ES_MULTILINE, 2, 98, 60, 20),
          Item(WC_BUTTON, IDCANCEL, WS_TABSTOP, 140, 100, 50, 14, "Cancel"),
      }));
  // Like the countdown: one button, not the default.
  RegisterDialogTemplate(kNoDefaultTemplate, Dialog({Item(WC_BUTTON, IDCANCEL, WS_TABSTOP, 70, 100, 50, 14, "Cancel"),
                                                     Item(WC_STATIC, 1045, SS_LEFT, 5, 5, 150, 30, "Notice")}));
}

// Runs each test with the templates registered, no hook and no responder left behind.
class WindowLayerTest : public ::testing::Test {
protected:
  // Registers the same ids again before each test, so no test relies on another having run.
  void SetUp() override { RegisterTestTemplates(); }
  void TearDown() override {
    // The hook is set through a free function and outlives the test body unless it is cleared.
    // Many hooks capture locals by reference, which are gone by the next test.
    SetModalRunHookForTesting(nullptr);
    SetMessageBoxResponderForTesting(nullptr);
  }
};

// --- Dialogs the suites drive ---

// Logs its handlers; a class derived from it chains its own map to it.
class RecordingDlg : public CDialog {
public:
  explicit RecordingDlg(UINT id = kPlainTemplate, CWnd* parent = nullptr) : CDialog(id, parent) {}
  std::vector<std::string> log;

  const MessageMap& GetMessageMap() const override {
    // OK and Cancel have no entries here; they arrive through the virtual OnOK and OnCancel. The
    // map is built once and shared by all instances, so it holds member pointers and no object
    // state.
    static const MessageMap map = {
        MapCommand(1000, &RecordingDlg::OnBase1000),
        MapCommand(1001, &RecordingDlg::OnBase1001),
        MapClose(&RecordingDlg::OnClose),
        MapDestroy(&RecordingDlg::OnDestroy),
        MapMessage(WM_TEST_END, &RecordingDlg::OnTestEnd),
        MapMessage(WM_QUERYENDSESSION, &RecordingDlg::OnAnyMessage),
    };
    return map;
  }
  // The base method is not called, so OK leaves the dialog open and a test can go on sending it
  // messages.
  void OnOK() override { log.push_back("OnOK"); }
  void OnCancel() override {
    log.push_back("OnCancel");
    // Ends the dialog, so the log entry has to come first to stand before WM_DESTROY.
    CDialog::OnCancel();
  }
  void OnBase1000() { log.push_back("base 1000"); }
  void OnBase1001() { log.push_back("base 1001"); }
  void OnClose() {
    log.push_back("WM_CLOSE");
    // The base handler turns the close into a cancel, which is why "OnCancel" follows "WM_CLOSE"
    // in the log.
    CDialog::OnClose();
  }
  void OnDestroy() {
    log.push_back("WM_DESTROY");
    CDialog::OnDestroy();
  }
  // The sender chooses the result of DoModal through wParam: posting with 5 ends the dialog with
  // 5. The log keeps whether the window was already showing when the message was handled.
  LRESULT OnTestEnd(WPARAM wParam, LPARAM) {
    log.push_back(IsWindowVisible() ? "posted, visible" : "posted, hidden");
    EndDialog(static_cast<int>(wParam));
    return 0;
  }
  LRESULT OnAnyMessage(WPARAM, LPARAM) {
    // Default() runs the default processing for the message now being handled. The 7 returned
    // afterwards differs from that result, so a test can tell the two apart.
    log.push_back("Default gives " + std::to_string(Default()));
    return 7;
  }
};

// Opens a dialog without a parent, which it then owns as the main window, and counts the Help
// commands that reach it.
class OwnerDlg : public CDialog {
public:
  OwnerDlg() : CDialog(kPlainTemplate) {}
  int helpCount = 0;
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = {MapCommand(ID_HELP, &OwnerDlg::OnHelp),
                                   MapMessage(WM_TEST_OPEN_INNER, &OwnerDlg::OnOpenInner)};
    return map;
  }
  void OnHelp() { ++helpCount; }
  LRESULT OnOpenInner(WPARAM, LPARAM) {
    CDialog inner(kPlainTemplate);  // no parent: the main window becomes its owner
    // Cleared first, so that a value found later can only come from the hook below.
    innerOwner = nullptr;
    // Replaces the hook that brought the outer dialog here. It captures this, which stays valid
    // because inner.DoModal() runs to its end within this method.
    SetModalRunHookForTesting([this](CDialog& d) {
      innerOwner = d.GetOwner();
      // The inner dialog has no handler for Help, so the command goes on to its owner and raises
      // helpCount there.
      QTest::mouseClick(d.GetDlgItem(ID_HELP)->Widget(), Qt::LeftButton);
      d.EndDialog(IDCANCEL);
    });
    inner.DoModal();
    // Reached only after the inner dialog has closed, so the two end in order, and the outer
    // DoModal returns IDOK whatever the inner one gave.
    EndDialog(IDOK);
    return 0;
  }
  CWnd* innerOwner = nullptr;
};

// The controls dialog with a wrapper bound to each control and a log of the notifications.
class ControlsDlg : public CDialog {
public:
  explicit ControlsDlg(UINT id = kControlsTemplate) : CDialog(id) {}
  std::vector<std::string> log;
  // Handed back as the result of the spin notification; a nonzero value refuses the change of
  // position.
  int veto = 0;
  // When nonzero, replaces the step the spin control proposes; zero leaves that step alone.
  int setDelta = 0;
  CButton run, message, wakeup;
  CSpinButtonCtrl hourSpin, minuteSpin;
  CEdit hour, minute, description, message2, commandLine;
  CListBox list;
  CComboBox frequency;

  // Ties each member to the control with that id. The handlers below read their state through
  // these members, so the ids must match those of the template.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, 1014, run);
    DDX_Control(dx, 1015, message);
    DDX_Control(dx, 1020, wakeup);
    DDX_Control(dx, 1025, hour);
    DDX_Control(dx, 1026, hourSpin);
    DDX_Control(dx, 1027, minute);
    DDX_Control(dx, 1028, minuteSpin);
    DDX_Control(dx, 1006, list);
    DDX_Control(dx, 1012, description);
    DDX_Control(dx, 1019, message2);
    DDX_Control(dx, 1022, frequency);
    DDX_Control(dx, 1018, commandLine);
  }
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = {
        MapCommand(1014, &ControlsDlg::OnRun),
        MapCommand(1020, &ControlsDlg::OnWakeup),
        MapNotify(UDN_DELTAPOS, 1028, &ControlsDlg::OnMinuteSpin),
        MapControl(LBN_SELCHANGE, 1006, &ControlsDlg::OnListSelChange),
        MapControl(LBN_DBLCLK, 1006, &ControlsDlg::OnListDblClk),
        MapControl(CBN_SELCHANGE, 1022, &ControlsDlg::OnFrequencyChange),
    };
    return map;
  }
  // The check state is read inside the handler, so the log shows whether the click had already
  // changed it. Button 1014 is a plain radio button, not an automatic one, so a click does not
  // check it by itself.
  void OnRun() { log.push_back("run clicked, checked " + std::to_string(run.GetCheck())); }
  void OnWakeup() { log.push_back("wakeup clicked, checked " + std::to_string(wakeup.GetCheck())); }
  void OnMinuteSpin(NMHDR* header, LRESULT* result) {
    // NMUPDOWN begins with the NMHDR, so the pointer to the header is also the pointer to the
    // whole structure.
    auto* change = reinterpret_cast<NMUPDOWN*>(header);
    // Logged before any override, so it shows the proposed step: position 5 with a step of 1 gives
    // "delta 5 1".
    log.push_back("delta " + std::to_string(change->iPos) + " " + std::to_string(change->iDelta));
    EXPECT_EQ(&minuteSpin, header->hwndFrom);
    if (setDelta) change->iDelta = setDelta;
    *result = veto;
  }
  // Reading the selection here shows that it has already moved by the time the notification
  // arrives.
  void OnListSelChange() { log.push_back("selchange " + std::to_string(list.GetCurSel())); }
  void OnListDblClk() { log.push_back("dblclk " + std::to_string(list.GetCurSel())); }
  void OnFrequencyChange() { log.push_back("frequency " + std::to_string(frequency.GetCurSel())); }
};

// Runs the controls dialog with the test body as its hook.
inline void WithControls(const std::function<void(ControlsDlg&)>& body) {
  ControlsDlg dlg;
  SetModalRunHookForTesting([&](CDialog& d) {
    // The downcast relies on the hook being given dlg itself. The body is held by reference, which
    // is enough because DoModal returns before this function does.
    body(static_cast<ControlsDlg&>(d));
    d.EndDialog(IDOK);
  });
  // IDOK comes from the EndDialog after the body, so any other result means that the dialog was
  // ended in another way.
  ASSERT_EQ(IDOK, dlg.DoModal());
}

}  // namespace window_layer_test
