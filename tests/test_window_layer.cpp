// The window layer: message maps and default processing, modal runs, timers, templates in
// dialog units, data exchange, controls (radio buttons, up-down controls, list tab stops),
// message boxes and the application object.
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/message_box.h"
#include "platform/strings.h"
#include "platform/window.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Drives real dialogs built from in-memory templates and checks what they return, log and draw. A
// dialog test first installs a modal-run hook, then calls DoModal; the hook plays the user and the
// program by sending messages, simulated keys and clicks, and ends the run, after which the test
// compares DoModal's result and the dialog's log. The hook and the message box responder are
// shared by the whole process, so the fixture clears them after each test. The templates must be
// registered before a dialog is constructed and run, which the fixture does in SetUp.
constexpr UINT kPlainTemplate = 9001;
constexpr UINT kControlsTemplate = 9002;
constexpr UINT kNoDefaultTemplate = 9003;
// Private messages are numbered from WM_USER upwards so that they cannot clash with a system
// message. They must also differ from each other, since the dialogs below map them to different
// handlers.
constexpr UINT WM_TEST_END = WM_USER + 1;
constexpr UINT WM_TEST_OPEN_INNER = WM_USER + 2;

// The initializer follows the member order of DialogItemTemplate, which puts the text first, while
// the parameters put it last so that it can be left out. Positions and sizes are in dialog units,
// not pixels.
DialogItemTemplate Item(const char* windowClass, int id, DWORD style, int x, int y, int cx, int cy,
                        const char* text = "") {
  return {text, id, windowClass, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy};
}

// Other tests depend on these fixed values: the size of 200 by 120 units and the 8 point "MS Sans
// Serif" are used in the pixel calculation, and the default title is searched for to show that a
// dialog which failed to open left no window behind.
DialogTemplate Dialog(std::vector<DialogItemTemplate> items, const char* title = "Test dialog") {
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

// Runs before each test, so the same ids are registered again and again within one process.
void RegisterTestTemplates() {
  // OK is both the first tab stop and the default button. The tests for Enter and Escape rely on
  // this, and the owner test needs the Help button, whose command a plain CDialog does not handle.
  RegisterDialogTemplate(kPlainTemplate, Dialog({
                                             Item(WC_BUTTON, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 10, 100, 50, 14, "OK"),
                                             Item(WC_BUTTON, IDCANCEL, WS_TABSTOP, 70, 100, 50, 14, "Cancel"),
                                             Item(WC_BUTTON, ID_HELP, WS_TABSTOP, 130, 100, 50, 14, "Help"),
                                         }));
  // The order of the items matters. A spin with UDS_AUTOBUDDY takes the control just before it as
  // its buddy, so 1026 must follow 1025 and 1028 must follow 1027; the order also sets the focus
  // chain. The differences in style are what the tests compare: only 1026 has UDS_SETBUDDYINT, and
  // 1019 has ES_AUTOHSCROLL where 1012 has not.
  RegisterDialogTemplate(
      kControlsTemplate,
      Dialog({
          Item(WC_BUTTON, 1013, BS_GROUPBOX, 2, 2, 90, 50, "Action"),
          Item(WC_BUTTON, 1014, BS_RADIOBUTTON, 6, 12, 80, 10, "Run"),
          Item(WC_BUTTON, 1015, BS_RADIOBUTTON, 6, 24, 80, 10, "Message"),
          Item(WC_BUTTON, 1020, WS_TABSTOP | BS_AUTOCHECKBOX, 6, 36, 80, 10, "Wakeup"),
          Item(WC_EDIT, 1025, WS_BORDER | WS_TABSTOP | ES_READONLY, 100, 10, 30, 12),
          Item(UPDOWN_CLASS, 1026, UDS_WRAP | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS,
               130, 10, 10, 12),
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
  RegisterDialogTemplate(kNoDefaultTemplate,
                         Dialog({Item(WC_BUTTON, IDCANCEL, WS_TABSTOP, 70, 100, 50, 14, "Cancel"),
                                 Item(WC_STATIC, 1045, SS_LEFT, 5, 5, 150, 30, "Notice")}));
}

// Runs each test with the templates registered, no hook and no responder left behind.
class WindowLayerTest : public ::testing::Test {
protected:
  void SetUp() override { RegisterTestTemplates(); }
  // Many hooks capture locals of their test by reference. One left installed would run in the next
  // test's dialog and touch variables that no longer exist.
  void TearDown() override {
    SetModalRunHookForTesting(nullptr);
    SetMessageBoxResponderForTesting(nullptr);
  }
};

// Spins the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// --- Message maps and default processing ---

class RecordingDlg : public CDialog {
public:
  explicit RecordingDlg(UINT id = kPlainTemplate, CWnd* parent = nullptr) : CDialog(id, parent) {}
  std::vector<std::string> log;

  // The map is a function-local static, built on the first call and shared by all instances. Its
  // entries name member functions, not an object, so it must not depend on the state of one
  // dialog.
  const MessageMap& GetMessageMap() const override {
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
  // Leaves out the call to the base on purpose for the tests: OK is logged but the dialog stays
  // open, so a hook can press OK and then go on with further messages.
  void OnOK() override { log.push_back("OnOK"); }
  // The base call is what ends the run, with IDCANCEL as DoModal's result.
  void OnCancel() override {
    log.push_back("OnCancel");
    CDialog::OnCancel();
  }
  void OnBase1000() { log.push_back("base 1000"); }
  void OnBase1001() { log.push_back("base 1001"); }
  // The base call leads on to OnCancel, so a close shows up in the log as "WM_CLOSE" followed by
  // "OnCancel".
  void OnClose() {
    log.push_back("WM_CLOSE");
    CDialog::OnClose();
  }
  void OnDestroy() {
    log.push_back("WM_DESTROY");
    CDialog::OnDestroy();
  }
  // Ends the run with wParam as DoModal's result, so a test can tell this way of ending from the
  // others. The logged visibility shows whether the dialog was already on screen when the message
  // arrived.
  LRESULT OnTestEnd(WPARAM wParam, LPARAM) {
    log.push_back(IsWindowVisible() ? "posted, visible" : "posted, hidden");
    EndDialog(static_cast<int>(wParam));
    return 0;
  }
  // Default() passes the message being handled on to default processing, which answers 1 for
  // WM_QUERYENDSESSION. Returning 7 instead lets the sender see that the handler's own result
  // wins.
  LRESULT OnAnyMessage(WPARAM, LPARAM) {
    log.push_back("Default gives " + std::to_string(Default()));
    return 7;
  }
};

// Overrides only command 1000 and leaves 1001 to the base map, so one dialog shows both outcomes
// of the lookup.
class DerivedDlg : public RecordingDlg {
public:
  const MessageMap& GetMessageMap() const override {
    // The base map is passed along as the one to search next. The qualified call is needed: an
    // unqualified one would be virtual and come back to this function while its static is still
    // being initialised.
    static const MessageMap map(RecordingDlg::GetMessageMap(), {MapCommand(1000, &DerivedDlg::OnDerived1000)});
    return map;
  }
  void OnDerived1000() { log.push_back("derived 1000"); }
};

// One log shows the order of the lookup. 1000 is found in the derived map, 1001 only in the base
// map, and IDOK and IDCANCEL are in neither, so default processing calls the virtual OnOK and
// OnCancel.
TEST_F(WindowLayerTest, MapLooksInTheDerivedClassFirstThenItsBaseThenDefaultProcessing) {
  DerivedDlg dlg;
  SetModalRunHookForTesting([](CDialog& d) {
    // SendMessage returns only after the handler has run, so the log keeps the order of these
    // lines. The low word carries the command id and the high word the notification code.
    d.SendMessage(WM_COMMAND, MAKEWPARAM(1000, BN_CLICKED));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(1001, BN_CLICKED));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(1001, LBN_DBLCLK));  // another code: not the command
    EXPECT_EQ(7, SendMessageA(&d, WM_QUERYENDSESSION, 0, 0));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED));
    d.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED));
  });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"derived 1000", "base 1001", "Default gives 1", "OnOK", "OnCancel",
                                      "WM_DESTROY"}),
            dlg.log);
  // DoModal destroys the window but not the C++ object, so the log can still be read while the
  // widget is gone.
  EXPECT_EQ(nullptr, dlg.Widget());
  EXPECT_FALSE(IsWindow(&dlg));
}

// The expected logs show two routes. Closing the window, by message, system command, close box or
// Alt+F4, passes through WM_CLOSE first; Escape and the Cancel button go to OnCancel directly.
// Both end with IDCANCEL and one WM_DESTROY.
TEST_F(WindowLayerTest, EveryWayOfClosingADialogEndsInOnCancel) {
  struct Case {
    const char* name;
    std::function<void(CDialog&)> close;
    std::vector<std::string> log;
  };
  std::vector<Case> cases = {
      {"WM_CLOSE", [](CDialog& d) { d.SendMessage(WM_CLOSE); }, {"WM_CLOSE", "OnCancel", "WM_DESTROY"}},
      {"SC_CLOSE", [](CDialog& d) { d.SendMessage(WM_SYSCOMMAND, SC_CLOSE); }, {"WM_CLOSE", "OnCancel", "WM_DESTROY"}},
      {"close box", [](CDialog& d) { d.Widget()->close(); }, {"WM_CLOSE", "OnCancel", "WM_DESTROY"}},
      {"Alt+F4", [](CDialog& d) { QTest::keyClick(d.Widget(), Qt::Key_F4, Qt::AltModifier); },
       {"WM_CLOSE", "OnCancel", "WM_DESTROY"}},
      {"Escape", [](CDialog& d) { QTest::keyClick(d.GetDlgItem(IDOK)->Widget(), Qt::Key_Escape); },
       {"OnCancel", "WM_DESTROY"}},
      {"Cancel button", [](CDialog& d) { QTest::mouseClick(d.GetDlgItem(IDCANCEL)->Widget(), Qt::LeftButton); },
       {"OnCancel", "WM_DESTROY"}},
  };
  // Each case gets a new dialog and so an empty log. The case name is added to the failure text
  // because the expectations are the same lines for all of them.
  for (const Case& c : cases) {
    RecordingDlg dlg;
    SetModalRunHookForTesting(c.close);
    EXPECT_EQ(IDCANCEL, dlg.DoModal()) << c.name;
    EXPECT_EQ(c.log, dlg.log) << c.name;
  }
}

// Serves as the main window in the ownership tests: it opens a second dialog from a posted message
// and counts the Help commands that reach it.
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
  // Runs a whole inner dialog inside the handler of the outer one. The inner dialog's Help click
  // finds no handler there, goes to this owner and raises helpCount; then both runs are ended, the
  // inner one first.
  LRESULT OnOpenInner(WPARAM, LPARAM) {
    CDialog inner(kPlainTemplate);  // no parent: the main window becomes its owner
    innerOwner = nullptr;
    // Has to replace the hook before the inner DoModal. The outer hook would otherwise run for the
    // inner dialog as well, and it only posts a message that a plain CDialog does not map, so
    // nothing would end the inner run.
    SetModalRunHookForTesting([this](CDialog& d) {
      innerOwner = d.GetOwner();
      QTest::mouseClick(d.GetDlgItem(ID_HELP)->Widget(), Qt::LeftButton);
      d.EndDialog(IDCANCEL);
    });
    inner.DoModal();
    EndDialog(IDOK);
    return 0;
  }
  CWnd* innerOwner = nullptr;
};

// The inner dialog is given no parent, so m_pMainWnd must be set before it opens; that is where
// its owner comes from.
TEST_F(WindowLayerTest, ACommandTheDialogDoesNotHandleGoesToItsOwner) {
  CWinApp app;
  OwnerDlg main;
  app.m_pMainWnd = &main;
  // Posted rather than sent, so that OnOpenInner runs from the message loop after this hook has
  // returned. OnOpenInner installs another hook, which must not happen while this one is still
  // executing.
  SetModalRunHookForTesting([](CDialog& d) { d.PostMessage(WM_TEST_OPEN_INNER); });
  EXPECT_EQ(IDOK, main.DoModal());
  EXPECT_EQ(&main, main.innerOwner);
  EXPECT_EQ(1, main.helpCount);
}

// --- Modal runs ---

TEST_F(WindowLayerTest, APostedMessageEndsTheRunOfTheShownDialog) {
  RecordingDlg dlg;
  // The message waits in the queue until the modal loop runs. By then the dialog is shown, hence
  // "posted, visible", and 42 travels through wParam and EndDialog to DoModal's result.
  SetModalRunHookForTesting([](CDialog& d) { EXPECT_TRUE(PostMessageA(&d, WM_TEST_END, 42, 0)); });
  EXPECT_EQ(42, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"posted, visible", "WM_DESTROY"}), dlg.log);
}

// A run whose window disappears returns -1, not a command id, and does not go through OnCancel:
// the log holds WM_DESTROY alone. This holds for the dialog's own destruction and for that of its
// owner.
TEST_F(WindowLayerTest, DestroyingTheWindowEndsItsModalRun) {
  RecordingDlg dlg;
  SetModalRunHookForTesting([](CDialog& d) {
    // The zero timer puts the destruction off until the modal loop is running; done directly, it
    // would happen inside the hook, before the loop.
    QTimer::singleShot(0, [&d] { d.DestroyWindow(); });
  });
  EXPECT_EQ(-1, dlg.DoModal());
  EXPECT_EQ((std::vector<std::string>{"WM_DESTROY"}), dlg.log);

  // The editor's window goes with its owner's: its run ends too.
  CWnd owner;
  ASSERT_TRUE(owner.Create("Owner"));
  RecordingDlg owned(kPlainTemplate, &owner);
  SetModalRunHookForTesting([&](CDialog&) { QTimer::singleShot(0, [&owner] { owner.DestroyWindow(); }); });
  EXPECT_EQ(-1, owned.DoModal());
  EXPECT_FALSE(IsWindow(&owned));
}

// The message is queued first, but EndDialog(5) ends the run before it is delivered. The result is
// therefore 5 and not 1, and OnTestEnd leaves no entry in the log.
TEST_F(WindowLayerTest, AMessagePostedToAWindowThatIsGoneIsDropped) {
  RecordingDlg dlg;
  SetModalRunHookForTesting([](CDialog& d) {
    d.PostMessage(WM_TEST_END, 1);
    d.EndDialog(5);
  });
  EXPECT_EQ(5, dlg.DoModal());
  // Gives a message still in the queue the chance to arrive. Without this the log check would
  // prove nothing about later delivery.
  QCoreApplication::processEvents();
  EXPECT_EQ((std::vector<std::string>{"WM_DESTROY"}), dlg.log);
  EXPECT_FALSE(PostMessageA(&dlg, WM_TEST_END, 1, 0));
}

// Its timer keeps running while a nested dialog is open, and the third tick closes that dialog
// with 55. OnOpenInner hands the 55 on as the outer result, so one number proves the whole chain.
class TickingDlg : public CDialog {
public:
  TickingDlg() : CDialog(kPlainTemplate) {}
  int ticksDuringInner = 0;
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
    // Ticks outside the nested run are not counted, so however long the inner dialog takes to
    // open, the count starts at its first tick.
    if (!inner) return;
    if (++ticksDuringInner == 3) inner->EndDialog(55);
  }
  LRESULT OnOpenInner(WPARAM, LPARAM) {
    CDialog dialog(kPlainTemplate, this);
    inner = &dialog;
    INT_PTR result = dialog.DoModal();
    // The pointer refers to a local dialog. It has to be cleared as soon as the run is over,
    // because the timer is still active and OnTimer would use it.
    inner = nullptr;
    EndDialog(static_cast<int>(result));
    return 0;
  }
};

TEST_F(WindowLayerTest, TheOwnersTimerFiresWhileANestedModalRunGoesOn) {
  TickingDlg outer;
  SetModalRunHookForTesting([](CDialog& d) {
    // The hook runs for both dialogs, which share one template id. Only the outer one has no
    // owner, so only it is told to open another.
    if (d.TemplateId() == kPlainTemplate && !d.GetOwner()) d.PostMessage(WM_TEST_OPEN_INNER);
  });
  EXPECT_EQ(55, outer.DoModal());
  EXPECT_EQ(3, outer.ticksDuringInner);
}

// Timer 1 kills itself at its third tick and timer 4 ends the dialog, but only once those three
// ticks have been seen.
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
    // Counts the ticks of timer 1 so far, this one included, because the id is added to the list
    // first.
    int ones = static_cast<int>(std::count(ticks.begin(), ticks.end(), 1u));
    if (id == 1 && ones == 3) KillTimer(1);  // timer 1 repeats until killed
    if (id == 4 && ones == 3) EndDialog(IDOK);
  }
};

// Timer 1 needs about 15 ms for its three ticks while timer 4 waits 120 ms, which gives the order
// 1, 1, 1, 4. The distance between the two leaves room for a slow machine.
TEST_F(WindowLayerTest, TimersFireByIdAndRepeatUntilKilled) {
  TimerDlg dlg;
  SetModalRunHookForTesting([](CDialog& d) {
    EXPECT_EQ(1u, d.SetTimer(1, 5));
    EXPECT_EQ(4u, SetTimer(&d, 4, 200, nullptr));
    EXPECT_TRUE(KillTimer(&d, 4));
    // Killing a timer that was never set reports FALSE.
    EXPECT_FALSE(d.KillTimer(9));
    d.SetTimer(4, 120);  // set again after the kill
  });
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ((std::vector<UINT>{1, 1, 1, 4}), dlg.ticks);
}

// SW_HIDE must keep the window invisible without stopping its modal loop: timers still fire and
// end it after four ticks, three of timer 1 and one of timer 4.
TEST_F(WindowLayerTest, TheMainWindowStartedHiddenRunsAllTheSame) {
  CWinApp app;
  app.m_nCmdShow = SW_HIDE;
  TimerDlg main;
  app.m_pMainWnd = &main;
  // Starts as true so that the test fails if the check below never runs. The check comes at 30 ms,
  // before timer 4 can end the dialog at 60 ms.
  bool shown = true;
  SetModalRunHookForTesting([](CDialog& d) { d.SetTimer(1, 5); d.SetTimer(4, 60); });
  QTimer::singleShot(30, [&] { shown = IsWindowVisible(&main); });
  EXPECT_EQ(IDOK, main.DoModal());
  EXPECT_FALSE(shown);
  EXPECT_EQ(4u, main.ticks.size());
}

// A null argument matches anything, and one that is given must match exactly: the leading blank is
// part of the title, so the search without it finds nothing. If both are given, both must match.
TEST_F(WindowLayerTest, FindWindowMatchesTitleAndClassOfLiveTopLevelWindowsHiddenOnesToo) {
  CWnd plain;
  ASSERT_TRUE(plain.Create(" Zephyr Wake"));
  plain.SetWindowClassName("ZephyrClass");
  EXPECT_EQ(&plain, FindWindowA(nullptr, " Zephyr Wake"));
  EXPECT_EQ(&plain, FindWindowA("ZephyrClass", nullptr));
  EXPECT_EQ(nullptr, FindWindowA(nullptr, "Zephyr Wake"));
  EXPECT_EQ(nullptr, FindWindowA("OtherClass", " Zephyr Wake"));
  plain.DestroyWindow();
  EXPECT_EQ(nullptr, FindWindowA(nullptr, " Zephyr Wake"));
}

TEST_F(WindowLayerTest, TheLastActivePopupIsTheOpenDialogOwnedByTheWindow) {
  CWinApp app;
  OwnerDlg main;
  app.m_pMainWnd = &main;
  CWnd* popupOfMain = nullptr;
  CDialog inner(kPlainTemplate);
  // Works in two steps. The hook for main defers opening the inner dialog until main's loop runs;
  // a second timer then fires inside the inner loop, when the popup is open and can be asked for.
  // Without an open popup, as checked first, the window itself is the answer.
  SetModalRunHookForTesting([&](CDialog& d) {
    if (&d == &main) {
      EXPECT_EQ(&main, main.GetLastActivePopup());
      QTimer::singleShot(0, [&] {
        // Cleared so that the hook does not run for the inner dialog.
        SetModalRunHookForTesting(nullptr);
        QTimer::singleShot(20, [&] {
          popupOfMain = GetLastActivePopup(&main);
          // Both runs are ended here, but main's can only return after the nested one has unwound.
          inner.EndDialog(IDOK);
          main.EndDialog(IDOK);
        });
        inner.DoModal();
      });
    }
  });
  main.DoModal();
  EXPECT_EQ(&inner, popupOfMain);
}

// --- Templates, dialog units, data exchange ---

TEST_F(WindowLayerTest, TemplatesTurnIntoPixelsByTheFontsAverageWidthAndHeight) {
  QFont font = DialogFont("MS Sans Serif", 8);
  EXPECT_EQ(8, font.pointSize());
  EXPECT_EQ(QFont::SansSerif, font.styleHint());
  QFontMetrics metrics(font);
  // Averages the width of the 52 letters, with half the divisor added so that the result is
  // rounded to the nearest pixel. A total of 338 gives (338 + 26) / 52 = 7, where plain division
  // would give 6.
  int average = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 26) / 52;
  DialogBaseUnits units = DialogBaseUnitsOf(font);
  EXPECT_EQ(average, units.cx);
  EXPECT_EQ(metrics.height(), units.cy);

  RecordingDlg dlg;
  SetModalRunHookForTesting([&](CDialog& d) {
    // Converts dialog units to pixels, rounding halves up. Horizontal units are quarters of the
    // average character width and vertical ones eighths of the character height: 70 units at a
    // width of 7 are (490 + 2) / 4 = 123 pixels.
    auto px = [&](int du, int base, int div) { return (du * base + div / 2) / div; };
    RECT client;
    d.GetClientRect(&client);
    EXPECT_EQ(px(200, units.cx, 4), client.right);
    EXPECT_EQ(px(120, units.cy, 8), client.bottom);
    QRect cancel = d.GetDlgItem(IDCANCEL)->Widget()->geometry();
    EXPECT_EQ(QRect(px(70, units.cx, 4), px(100, units.cy, 8), px(50, units.cx, 4), px(14, units.cy, 8)), cancel);
    // Left is 4 and top is 8, which is exactly one base unit in each direction, so the mapped
    // values must equal cx and cy without any rounding.
    RECT r{4, 8, 8, 16};
    d.MapDialogRect(&r);
    EXPECT_EQ(units.cx, r.left);
    EXPECT_EQ(units.cy, r.top);
    EXPECT_EQ("Test dialog", std::string(d.Widget()->windowTitle().toUtf8()));
    d.EndDialog(IDOK);
  });
  dlg.DoModal();
}

// Binds one button to an id chosen by the test, so the same class can be made to open properly or
// to fail.
class BindingDlg : public CDialog {
public:
  explicit BindingDlg(int id) : CDialog(kPlainTemplate), id_(id) {}
  void DoDataExchange(CDataExchange* exchange) override { DDX_Control(exchange, id_, button); }
  CButton button;
  bool initialised = false;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Reached only when the base call returns, so a binding that throws leaves it false.
    initialised = true;
    return TRUE;
  }

private:
  int id_;
};

TEST_F(WindowLayerTest, BindingAMissingControlThrowsAndTheDialogDoesNotOpen) {
  BindingDlg good(IDCANCEL);
  SetModalRunHookForTesting([](CDialog& d) {
    auto& dlg = static_cast<BindingDlg&>(d);
    // After binding, the dialog hands out the member object itself for this id, not some other
    // wrapper.
    EXPECT_EQ(dlg.GetDlgItem(IDCANCEL), &dlg.button);
    EXPECT_EQ(IDCANCEL, dlg.button.GetDlgCtrlID());
    CDataExchange exchange(&d, FALSE);
    CButton stray;
    // Called by hand, the failed binding is visible as an exception; in the second half of the
    // test DoModal turns the same failure into -1.
    EXPECT_THROW(DDX_Control(&exchange, 4242, stray), std::runtime_error);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(IDOK, good.DoModal());
  EXPECT_FALSE(IsWindow(&good.button));

  BindingDlg bad(4242);
  bool hookRan = false;
  SetModalRunHookForTesting([&](CDialog&) { hookRan = true; });
  // A binding that fails must leave nothing behind: OnInitDialog does not complete, the hook does
  // not run, and no window with the template's title can be found.
  EXPECT_EQ(-1, bad.DoModal());
  EXPECT_FALSE(bad.initialised);
  EXPECT_FALSE(hookRan);
  EXPECT_EQ(nullptr, bad.Widget());
  EXPECT_EQ(nullptr, FindWindowA(nullptr, "Test dialog"));
  EXPECT_EQ(-1, CDialog(4711).DoModal());  // no such template
}

// --- Controls ---

class ControlsDlg : public CDialog {
public:
  explicit ControlsDlg(UINT id = kControlsTemplate) : CDialog(id) {}
  std::vector<std::string> log;
  // Copied into the result of UDN_DELTAPOS, where any value but 0 stops the step.
  int veto = 0;
  // Replaces the proposed step of the minute spin; 0 means that the step is left as it is.
  int setDelta = 0;
  CButton run, message, wakeup;
  CSpinButtonCtrl hourSpin, minuteSpin;
  CEdit hour, minute, description, message2, commandLine;
  CListBox list;
  CComboBox frequency;

  // The ids must exist in the template, since a missing one makes DDX_Control throw and the dialog
  // does not open. The group box 1013 is not bound because no test uses it.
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
    // Only mapped notifications reach the log. The second radio button and the hour spin have no
    // entry, so their clicks and steps leave no trace there.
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
  void OnRun() { log.push_back("run clicked, checked " + std::to_string(run.GetCheck())); }
  void OnWakeup() { log.push_back("wakeup clicked, checked " + std::to_string(wakeup.GetCheck())); }
  // Runs before the position changes: iPos is still the old position and iDelta the step asked
  // for. The cast is valid because an NMUPDOWN starts with its NMHDR. The log entry is made before
  // setDelta is applied, so it shows the original step.
  void OnMinuteSpin(NMHDR* header, LRESULT* result) {
    auto* change = reinterpret_cast<NMUPDOWN*>(header);
    log.push_back("delta " + std::to_string(change->iPos) + " " + std::to_string(change->iDelta));
    EXPECT_EQ(&minuteSpin, header->hwndFrom);
    if (setDelta) change->iDelta = setDelta;
    *result = veto;
  }
  // Reads the selection at the time of the notification, so the logged index shows that the list
  // had already changed by then.
  void OnListSelChange() { log.push_back("selchange " + std::to_string(list.GetCurSel())); }
  void OnListDblClk() { log.push_back("dblclk " + std::to_string(list.GetCurSel())); }
  void OnFrequencyChange() { log.push_back("frequency " + std::to_string(frequency.GetCurSel())); }
};

// Runs the controls dialog with the test body as its hook.
void WithControls(const std::function<void(ControlsDlg&)>& body) {
  ControlsDlg dlg;
  SetModalRunHookForTesting([&](CDialog& d) {
    body(static_cast<ControlsDlg&>(d));
    d.EndDialog(IDOK);
  });
  // Checks that the dialog really opened and the body ran; a failed binding would give -1 and skip
  // the body without notice. The assertion leaves only this helper, not the calling test.
  ASSERT_EQ(IDOK, dlg.DoModal());
}

// The radio buttons are BS_RADIOBUTTON, not the automatic kind: a click only sends the command and
// the program must set the check itself. CheckRadioButton sets one button of the range and clears
// the others, without adding to the log.
TEST_F(WindowLayerTest, AClickOnAProgramCheckedRadioNotifiesWithoutChangingTheCheck) {
  WithControls([](ControlsDlg& d) {
    QTest::mouseClick(d.run.Widget(), Qt::LeftButton);
    EXPECT_EQ(BST_UNCHECKED, d.run.GetCheck());
    d.CheckRadioButton(1014, 1015, 1014);
    EXPECT_EQ(BST_CHECKED, d.run.GetCheck());
    EXPECT_EQ(0u, d.IsDlgButtonChecked(1015));
    d.CheckRadioButton(1014, 1015, 1015);
    EXPECT_EQ(BST_UNCHECKED, d.run.GetCheck());
    EXPECT_EQ(BST_CHECKED, SendMessageA(&d.message, BM_GETCHECK, 0, 0));
    QTest::mouseClick(d.wakeup.Widget(), Qt::LeftButton);  // an automatic check box toggles
    EXPECT_EQ((std::vector<std::string>{"run clicked, checked 0", "wakeup clicked, checked 1"}), d.log);
  });
}

TEST_F(WindowLayerTest, SpinStepsAskTheParentFirstWrapAndMayBeStopped) {
  WithControls([](ControlsDlg& d) {
    d.minuteSpin.SetRange(0, 59);
    d.minuteSpin.SetPos(59);
    int lower = -1, upper = -1;
    d.minuteSpin.GetRange(lower, upper);
    EXPECT_EQ(0, lower);
    EXPECT_EQ(59, upper);
    // The message packs both limits into one value, the upper in the low word and the lower in the
    // high word.
    EXPECT_EQ(MAKELONG(59, 0), SendMessageA(&d.minuteSpin, UDM_GETRANGE, 0, 0));

    QTest::keyClick(d.minute.Widget(), Qt::Key_Up);  // the buddy's arrow keys step the spin
    EXPECT_EQ(0, d.minuteSpin.GetPos());
    QTest::keyClick(d.minute.Widget(), Qt::Key_Down);
    EXPECT_EQ(59, d.minuteSpin.GetPos());
    // Filled beforehand so that the empty result shows the text was really fetched.
    std::string text = "unchanged";
    d.minute.GetWindowText(text);
    EXPECT_EQ("", text);  // not a "set buddy int" spin

    d.veto = 1;
    // The parent is still asked, so the step appears in the log although the position does not
    // move.
    QTest::keyClick(d.minute.Widget(), Qt::Key_Down);
    EXPECT_EQ(59, d.minuteSpin.GetPos());
    d.veto = 0;
    d.setDelta = -5;  // the parent may change the step
    // The key proposes +1, the parent writes -5 instead, and 59 becomes 54.
    QTest::keyClick(d.minute.Widget(), Qt::Key_Up);
    EXPECT_EQ(54, d.minuteSpin.GetPos());
    d.setDelta = 0;

    // A click on the upper half steps up, on the lower half down.
    QWidget* arrows = d.minuteSpin.Widget();
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(arrows->width() / 2, 1));
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(arrows->width() / 2, arrows->height() - 2));
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(arrows->width() / 2, arrows->height() - 2));
    EXPECT_EQ(53, d.minuteSpin.GetPos());
    // The entries are, in order: Up from 59, Down from 0, the stopped Down, the Up changed to -5,
    // then the three clicks that go 54, 55, 54, 53. The range check and the SetPos calls add none.
    EXPECT_EQ((std::vector<std::string>{"delta 59 1", "delta 0 -1", "delta 59 -1", "delta 59 1", "delta 54 1",
                                        "delta 55 -1", "delta 54 -1"}),
              d.log);

    // SetPos returns the position before the call, here 53, not the new one. The new one is 59,
    // the upper limit, as the next line reads from the low word.
    EXPECT_EQ(53, d.minuteSpin.SetPos(75));  // positions outside the range are clamped
    EXPECT_EQ(59, LOWORD(static_cast<WPARAM>(SendMessageA(&d.minuteSpin, UDM_GETPOS, 0, 0))));
    d.minuteSpin.EnableWindow(FALSE);  // a disabled spin does not step
    QTest::keyClick(d.minute.Widget(), Qt::Key_Up);
    EXPECT_EQ(59, d.minuteSpin.GetPos());
  });
}

TEST_F(WindowLayerTest, ASetBuddyIntSpinWritesThePlainNumberIntoItsBuddyAtItsRightEdge) {
  WithControls([](ControlsDlg& d) {
    QRect field = d.hour.Widget()->geometry();
    QRect arrows = d.hourSpin.Widget()->geometry();
    // QRect::right() is the last column inside the rectangle, so right() + 1 means that the arrows
    // touch the field without a gap.
    EXPECT_EQ(field.right() + 1, arrows.left());
    EXPECT_EQ(field.top(), arrows.top());
    EXPECT_EQ(field.height(), arrows.height());
    EXPECT_EQ(d.GetDlgItem(1025), d.hourSpin.GetBuddy());

    // The upper limit 12 goes into the low word and the lower limit 1 into the high word, the same
    // packing as in UDM_GETRANGE.
    SendMessageA(&d.hourSpin, UDM_SETRANGE, 0, MAKELPARAM(12, 1));
    d.hourSpin.SetPos(9);
    d.hour.SetWindowText("09");
    // The text "09" was set by the program and keeps its zero only until the spin writes. The step
    // to 10 replaces it, and the later wrap from 12 to 1 writes "1" without a leading zero.
    QTest::keyClick(d.hour.Widget(), Qt::Key_Up);
    std::string text;
    d.hour.GetWindowText(text);
    EXPECT_EQ("10", text);
    d.hourSpin.SetPos(12);
    QTest::keyClick(d.hour.Widget(), Qt::Key_Up);
    d.hour.GetWindowText(text);
    EXPECT_EQ("1", text);
    EXPECT_EQ(1, d.hourSpin.GetPos());
  });
}

TEST_F(WindowLayerTest, ListLinesDrawTheirColumnsAtTheTabStops) {
  WithControls([](ControlsDlg& d) {
    const int stops[] = {112, 180};
    EXPECT_TRUE(SendMessageA(&d.list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
    QFontMetrics metrics(d.list.Widget()->font());
    int cw = AverageCharWidth(metrics);
    // Tab stops are in quarters of the average character width, rounded to the nearest pixel. With
    // a width of 7, 112 units are (784 + 2) / 4 = 196 pixels and 180 units are 315.
    auto px = [cw](int units) { return (units * cw + 2) / 4; };

    EXPECT_EQ(0, SendMessageA(&d.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Backup\t Every day\t 08:00")));
    std::string wide;
    while (metrics.horizontalAdvance(QString::fromStdString(wide)) <= px(112)) wide += 'n';
    EXPECT_EQ(1, d.list.AddString((wide + "\t x").c_str()));
    EXPECT_EQ((std::vector<int>{0, px(112), px(180)}), d.list.ColumnPositions(0));
    // A first column reaching past the first stop puts the second at the next stop beyond it.
    int wideEnd = metrics.horizontalAdvance(QString::fromStdString(wide));
    // Checks the precondition of the next expectation: the text must end between the two stops,
    // otherwise the column would land elsewhere for some fonts.
    ASSERT_GT(wideEnd, px(112));
    ASSERT_LT(wideEnd, px(180));
    EXPECT_EQ((std::vector<int>{0, px(180)}), d.list.ColumnPositions(1));

    // Only the first element of the array is used. A single stop repeats at its own distance, so
    // the third column starts at 224 units, twice 112.
    d.list.SetTabStops(1, stops);  // one stop: every 112 units
    EXPECT_EQ((std::vector<int>{0, px(112), px(224)}), d.list.ColumnPositions(0));
  });
}

TEST_F(WindowLayerTest, ListMessagesAndOnlyTheUsersChoiceNotifies) {
  WithControls([](ControlsDlg& d) {
    EXPECT_EQ(LB_ERR, d.list.SetCurSel(0));  // empty: selecting fails
    EXPECT_EQ(LB_ERR, SendMessageA(&d.list, LB_GETCURSEL, 0, 0));
    for (const char* line : {"one", "two", "three"}) d.list.AddString(line);
    EXPECT_EQ(3, SendMessageA(&d.list, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(1, SendMessageA(&d.list, LB_SETCURSEL, 1, 0));
    EXPECT_EQ(1, d.list.GetCurSel());
    EXPECT_EQ(LB_ERR, d.list.SetCurSel(-1));
    EXPECT_EQ(LB_ERR, d.list.GetCurSel());
    // Deleting returns the number of lines left. "two" and "three" move up, so index 1 now holds
    // "three", and LB_GETTEXT gives its length of 5 without the terminator.
    EXPECT_EQ(2, SendMessageA(&d.list, LB_DELETESTRING, 0, 0));
    EXPECT_EQ(LB_ERR, d.list.DeleteString(7));
    char buffer[16];
    EXPECT_EQ(5, SendMessageA(&d.list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)));
    EXPECT_STREQ("three", buffer);
    EXPECT_TRUE(d.log.empty());  // the program's own selections do not notify

    auto* view = static_cast<QListWidget*>(d.list.Widget());
    QRect second = view->visualItemRect(view->item(1));
    // The mouse events go to the viewport, since a QListWidget is a scroll area whose lines lie
    // there; visualItemRect uses the same coordinates.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_FALSE(d.log.empty());
    // Only the first and last entries are compared, so further notifications between the click and
    // the double click do not matter.
    EXPECT_EQ("selchange 1", d.log.front());
    EXPECT_EQ("dblclk 1", d.log.back());

    // The user cannot leave the list without a selected line: neither Ctrl+click on the
    // selected line nor a click below the last line clears it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    EXPECT_EQ(1, d.list.GetCurSel());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, QPoint(second.center().x(), view->viewport()->height() - 2));
    EXPECT_EQ(1, d.list.GetCurSel());

    d.list.ResetContent();
    EXPECT_EQ(0, d.list.GetCount());
  });
}

TEST_F(WindowLayerTest, DropDownListSelectionsAndTheirNotification) {
  WithControls([](ControlsDlg& d) {
    EXPECT_EQ(0, SendMessageA(&d.frequency, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Once")));
    EXPECT_EQ(1, d.frequency.AddString("Hourly"));
    EXPECT_EQ(CB_ERR, d.frequency.GetCurSel());  // adding selects nothing
    EXPECT_EQ(1, d.frequency.SetCurSel(1));
    // Removing the selection reports CB_ERR although it works, just as the list box does with
    // LB_ERR, so this result alone does not show a failure.
    EXPECT_EQ(CB_ERR, d.frequency.SetCurSel(-1));
    EXPECT_EQ(CB_ERR, SendMessageA(&d.frequency, CB_GETCURSEL, 0, 0));
    std::string text;
    d.frequency.GetLBText(1, text);
    EXPECT_EQ("Hourly", text);
    EXPECT_TRUE(d.log.empty());
    d.frequency.Widget()->setFocus();
    // With nothing selected, the Down key moves to the first entry, hence index 0.
    QTest::keyClick(d.frequency.Widget(), Qt::Key_Down);  // the user's choice
    EXPECT_EQ((std::vector<std::string>{"frequency 0"}), d.log);
  });
}

// The two edits differ in ES_AUTOHSCROLL: the first drops what no longer fits, the second scrolls
// and keeps all 60 letters. The wide 'M' makes sure that the narrow field is full well before the
// 60th.
TEST_F(WindowLayerTest, ASingleLineEditWithoutAutoScrollTakesNoMoreThanFitsItsWidth) {
  WithControls([](ControlsDlg& d) {
    std::string typed(60, 'M');
    QTest::keyClicks(d.description.Widget(), QString::fromStdString(typed));
    QTest::keyClicks(d.message2.Widget(), QString::fromStdString(typed));
    std::string limited, scrolled;
    d.description.GetWindowText(limited);
    d.message2.GetWindowText(scrolled);
    EXPECT_GT(limited.size(), 0u);
    EXPECT_LT(limited.size(), typed.size());
    auto* edit = static_cast<QLineEdit*>(d.description.Widget());
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
    EXPECT_EQ(typed, scrolled);

    // The program's own text is not limited; GetLine copies at most the buffer's size and
    // never half a character.
    d.description.SetWindowText("Grüße aus Köln, sehr lange Zeile");
    char buffer[64];
    int n = d.description.GetLine(0, buffer, sizeof buffer);
    // The string is built from the returned byte count, so the test does not rely on a terminator
    // in the buffer.
    EXPECT_EQ("Grüße aus Köln, sehr lange Zeile", std::string(buffer, static_cast<std::size_t>(n)));
    n = d.description.GetLine(0, buffer, 3);  // "Gr", and the two bytes of "ü" do not fit
    EXPECT_EQ("Gr", std::string(buffer, static_cast<std::size_t>(n)));

    // A multi-line edit wraps and takes no more lines than fit; Enter is not a line break.
    QString words;
    for (int i = 0; i < 80; ++i) words += QStringLiteral("word ");
    QTest::keyClicks(d.commandLine.Widget(), QStringLiteral("a"));
    QTest::keyClick(d.commandLine.Widget(), Qt::Key_Return);
    QTest::keyClicks(d.commandLine.Widget(), words);
    std::string wrapped;
    d.commandLine.GetWindowText(wrapped);
    // If Enter had added a line break, it would stand between the "a" and the first "word" and
    // this search would not match at the start.
    EXPECT_EQ(0u, wrapped.find("aword word"));
    EXPECT_LT(wrapped.size(), static_cast<std::size_t>(words.size()));
    EXPECT_EQ(1, d.commandLine.GetLineCount());
  });
}

TEST_F(WindowLayerTest, EnterPressesTheFocusedPushButtonElseTheDefaultOneElseNothing) {
  // An opened dialog puts the focus on its first tab stop, and Enter would press that button.
  // Taking the focus away lets the test reach the rule for the default button.
  auto clearFocus = [](CDialog& d) {
    if (QWidget* focus = d.Widget()->focusWidget()) focus->clearFocus();
  };
  {
    RecordingDlg dlg;
    SetModalRunHookForTesting([&](CDialog& d) {
      clearFocus(d);
      // OnOK does not end this dialog, so the hook can go on after Enter and look at the default
      // id.
      QTest::keyClick(d.Widget(), Qt::Key_Return);
      EXPECT_EQ(IDOK, static_cast<CDialog&>(d).GetDefID());
      // Giving Help the default style makes it the new default button, so GetDefID changes from
      // IDOK to ID_HELP.
      static_cast<CButton*>(d.GetDlgItem(ID_HELP))->SetButtonStyle(BS_DEFPUSHBUTTON);
      EXPECT_EQ(ID_HELP, static_cast<CDialog&>(d).GetDefID());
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
      QTest::keyClick(d.Widget(), Qt::Key_Enter);
      // Without a default button the id is 0 and neither Enter key does anything; the run ends
      // with the 9 given below and the log holds no command.
      EXPECT_EQ(0, static_cast<CDialog&>(d).GetDefID());
      d.EndDialog(9);
    });
    EXPECT_EQ(9, dlg.DoModal());
    EXPECT_EQ((std::vector<std::string>{"WM_DESTROY"}), dlg.log);
  }
  {
    RecordingDlg dlg(kNoDefaultTemplate);
    SetModalRunHookForTesting([](CDialog& d) {
      // Here the focus stays where the dialog put it, on the only tab stop. Enter presses this
      // button although it is not the default.
      EXPECT_EQ(d.GetDlgItem(IDCANCEL)->Widget(), d.Widget()->focusWidget());
      QTest::keyClick(d.GetDlgItem(IDCANCEL)->Widget(), Qt::Key_Return);
    });
    EXPECT_EQ(IDCANCEL, dlg.DoModal());
    EXPECT_EQ((std::vector<std::string>{"OnCancel", "WM_DESTROY"}), dlg.log);
  }
}

TEST_F(WindowLayerTest, TheFocusGoesToTheFirstTabStopAndFollowsTheTemplateOrder) {
  WithControls([](ControlsDlg& d) {
    // Wakeup is only the fourth item of the template but the first with WS_TABSTOP.
    EXPECT_EQ(d.wakeup.Widget(), d.Widget()->focusWidget());  // the radios have no tab stop
    EXPECT_EQ(d.hour.Widget(), d.wakeup.Widget()->nextInFocusChain());
  });
}

TEST_F(WindowLayerTest, ARightClickOutsideTheControlsOpensTheSystemMenuWithTheAppendedItems) {
  class MenuDlg : public CDialog {
  public:
    MenuDlg() : CDialog(kPlainTemplate) {}
    std::vector<UINT> commands;
    const MessageMap& GetMessageMap() const override {
      static const MessageMap map = {MapSysCommand(&MenuDlg::OnSysCommand)};
      return map;
    }
    // Records the command before passing it on, so the test sees what the menu sent.
    void OnSysCommand(UINT command, LPARAM lParam) {
      commands.push_back(command);
      CDialog::OnSysCommand(command, lParam);
    }
  } dlg;
  SetModalRunHookForTesting([](CDialog& d) {
    CMenu* menu = d.GetSystemMenu(FALSE);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, 16, "&About kalmo32...");
    // The count covers only the two appended items, while the popup shown to the user also has the
    // three standard ones in front.
    EXPECT_EQ(2, menu->GetMenuItemCount());
    EXPECT_EQ(16u, menu->GetMenuItemID(1));
    // Armed before the click is sent, since it has to act on the popup while that is open. A
    // failed ASSERT in here leaves only this lambda.
    QTimer::singleShot(50, [] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(nullptr, popup);
      ASSERT_EQ(5, popup->actions().size());  // Restore, Minimize, Close, separator, About
      popup->setActiveAction(popup->actions().back());
      QTest::keyClick(popup, Qt::Key_Return);
    });
    // The point (2, 2) lies outside the buttons, which start at 10 units from the left and 100
    // from the top, so the dialog itself gets the event.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), d.Widget()->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(d.Widget(), &click);
    d.EndDialog(IDOK);
  });
  dlg.DoModal();
  EXPECT_EQ((std::vector<UINT>{16}), dlg.commands);
}

// --- Painting and metrics ---

class PaintingDlg : public CDialog {
public:
  PaintingDlg() : CDialog(kNoDefaultTemplate) {}
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = {MapPaint(&PaintingDlg::OnPaint)};
    return map;
  }
  // The top edge at -1 falls outside the client area, so the box shows no upper border. Selecting
  // the old objects again returns the stock ones, which shows that they were in use while drawing.
  void OnPaint() {
    CPaintDC dc(this);
    CRect rect;
    GetClientRect(rect);
    HGDIOBJ oldBrush = dc.SelectStockObject(GRAY_BRUSH);
    HGDIOBJ oldPen = dc.SelectStockObject(BLACK_PEN);
    dc.Rectangle(rect.left, -1, rect.right, 20);
    EXPECT_EQ(GetStockObject(GRAY_BRUSH), dc.SelectObject(oldBrush));
    EXPECT_EQ(GetStockObject(BLACK_PEN), dc.SelectObject(oldPen));
  }
};

TEST_F(WindowLayerTest, PaintingGoesThroughWmPaintAndDrawsWithTheStockObjects) {
  PaintingDlg dlg;
  SetModalRunHookForTesting([](CDialog& d) {
    // grab() makes the widget paint into a pixmap, so OnPaint has run by the time the image is
    // examined.
    QImage image = d.Widget()->grab().toImage();
    EXPECT_EQ(QColor(128, 128, 128), image.pixelColor(image.width() / 2, 10));
    EXPECT_EQ(QColor(0, 0, 0), image.pixelColor(image.width() / 2, 19));  // bottom edge excluded: row 19
    EXPECT_EQ(QColor(0, 0, 0), image.pixelColor(0, 10));
    // Row 20 is the first one below the box; the rectangle's lower limit is exclusive.
    EXPECT_NE(QColor(128, 128, 128), image.pixelColor(image.width() / 2, 20));

    HDC dc = GetDC(&d);
    TEXTMETRICA metrics{};
    ASSERT_TRUE(GetTextMetricsA(dc, &metrics));
    QFontMetrics font(d.Widget()->font());
    EXPECT_EQ(font.height(), metrics.tmHeight);
    EXPECT_EQ(AverageCharWidth(font), metrics.tmAveCharWidth);
    EXPECT_GE(metrics.tmExternalLeading, 0);
    ReleaseDC(&d, dc);
    d.EndDialog(IDOK);
  });
  dlg.DoModal();
}

TEST_F(WindowLayerTest, IconsComeFromTheRegisteredImagesAtTheAskedSize) {
  QImage large(32, 32, QImage::Format_ARGB32);
  large.fill(Qt::red);
  QImage small(16, 16, QImage::Format_ARGB32);
  small.fill(Qt::blue);
  // Two sizes under one id, in different colours, so that a pixel shows which image was used.
  RegisterIconImage(9128, large);
  RegisterIconImage(9128, small);
  HICON shared = LoadIcon(9128);
  ASSERT_NE(nullptr, shared);
  EXPECT_EQ(shared, LoadIcon(9128));
  // Without LR_SHARED the caller gets an icon of its own, which it must destroy; LoadIcon returns
  // the same shared handle on each call.
  HICON fresh = LoadImageA(nullptr, 9128, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(QColor(Qt::blue), QIconOf(fresh).pixmap(16, 16).toImage().pixelColor(8, 8));
  EXPECT_EQ(QColor(Qt::red), QIconOf(shared).pixmap(32, 32).toImage().pixelColor(8, 8));
  HICON copy = CopyIcon(fresh);
  EXPECT_TRUE(DestroyIcon(fresh));
  // The copy must still work after the icon it was made from is destroyed.
  EXPECT_EQ(QColor(Qt::blue), QIconOf(copy).pixmap(16, 16).toImage().pixelColor(8, 8));
  EXPECT_TRUE(DestroyIcon(copy));
  EXPECT_TRUE(DestroyIcon(shared));  // a shared icon stays
  EXPECT_EQ(shared, LoadIcon(9128));
  EXPECT_EQ(nullptr, LoadIcon(9999));
}

// --- Message boxes, strings, application ---

TEST_F(WindowLayerTest, TheResponderAnswersMessageBoxes) {
  std::vector<std::string> seen;
  // The responder gets the caption before the text, the other way round from MessageBoxA. Its
  // return value becomes the answer to the box, and the logged style 1 is MB_OKCANCEL.
  SetMessageBoxResponderForTesting([&](const std::string& caption, const std::string& text, UINT style) {
    seen.push_back(caption + "|" + text + "|" + std::to_string(style));
    return IDCANCEL;
  });
  EXPECT_EQ(IDCANCEL, MessageBoxA(nullptr, "Delete the event?", "Scheduler", MB_OKCANCEL));
  EXPECT_EQ((std::vector<std::string>{"Scheduler|Delete the event?|1"}), seen);
}

TEST_F(WindowLayerTest, UnattendedMessageBoxesAreLoggedOneLineEachAndAnsweredOk) {
  TempDir dir;
  std::string log = dir.File("boxes.log");
  // The variable holds the path of the log file. While it is set, a box is written there as
  // caption, tab and text, and answered with IDOK even if it offers Cancel. It is removed again
  // right after the two boxes so that later tests do not inherit it.
  setenv("SCHEDULE_UNATTENDED", log.c_str(), 1);
  int first = MessageBoxA(nullptr, "Cannot open VEXALINK.VXD file", "Scheduler", MB_ICONERROR);
  int second = MessageBoxA(nullptr, "First line\r\nsecond\nthird\rfourth", "Scheduler", MB_OKCANCEL);
  unsetenv("SCHEDULE_UNATTENDED");
  EXPECT_EQ(IDOK, first);
  EXPECT_EQ(IDOK, second);
  // Line breaks inside the text become one blank each, and "\r\n" counts as a single break, so
  // each box stays on one line.
  EXPECT_EQ("Scheduler\tCannot open VEXALINK.VXD file\nScheduler\tFirst line second third fourth\n", ReadFile(log));
}

TEST_F(WindowLayerTest, ProgramStringsLoadByIdCutToTheBuffer) {
  RegisterProgramString(9101, "&About kalmo32...");
  char buffer[8];
  // Eight bytes hold seven characters and the terminator, and the returned length leaves the
  // terminator out. An unknown id returns 0 and empties the buffer, so the old text does not
  // remain.
  EXPECT_EQ(7, LoadStringA(9101, buffer, sizeof buffer));
  EXPECT_STREQ("&About ", buffer);
  EXPECT_EQ(0, LoadStringA(9102, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
}

TEST_F(WindowLayerTest, TheApplicationGetsTheCommandLineAndEndsThroughExitInstance) {
  class App : public CWinApp {
  public:
    std::string commandLine;
    // Returning FALSE skips the message loop, and the 3 from ExitInstance becomes the result of
    // AfxWinMain.
    BOOL InitInstance() override {
      commandLine = m_lpCmdLine;
      return FALSE;
    }
    int ExitInstance() override { return 3; }
  } app;
  // Constructing the object is enough to make it the application that AfxGetApp returns and
  // AfxWinMain runs.
  EXPECT_EQ(&app, AfxGetApp());
  char program[] = "scheduler";
  char first[] = "/h";
  char second[] = "now";
  char* argv[] = {program, first, second, nullptr};
  EXPECT_EQ(3, AfxWinMain(3, argv));
  // The program name is left out and the remaining arguments are joined with a blank.
  EXPECT_EQ("/h now", app.commandLine);
  EXPECT_EQ(SW_SHOWNORMAL, app.m_nCmdShow);
}

}  // namespace
