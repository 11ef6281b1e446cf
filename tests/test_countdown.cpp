// The suspend countdown and StartSuspend: the minute rule, every way of closing the notice, its
// layout from the dialog's font, bringing the main window forward, the hand-off to the
// fast-suspend program, and timer 5 of the main window after a confirmed countdown.
#include "app/countdown_dlg.h"
#include "companions/power_driver/power_driver_install.h"
#include "companions/power_driver/simulated_driver.h"
#include "core/text_library.h"
#include "engine/actions.h"
#include "platform/device.h"
#include "platform/dialog.h"
#include "platform/main_window.h"
#include "platform/timebase.h"
#include "power/power_driver.h"
#include "res/resource_ids.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Drives StartSuspend and the countdown from inside: a hook on the modal run hands over the
// dialog, and a test then moves the fixed clock, sends timer messages or presses keys. Results are
// read from SuspendConfirmed, CountdownStart and CountdownEnd, from the main window's timer 5 and
// from what the recording windows received. The simulated driver's fast-suspend mode decides
// between a countdown and a posted message. The hook, the driver handle and the driver
// registration are global, so the fixture sets them up and puts them back for each test.
constexpr UINT FastSuspendRequest = WM_USER + 100;

// A top-level window that records the timers and the fast-suspend requests it receives.
class RecordingWindow : public CWnd {
public:
  // The map is built once for all recording windows; the handlers store into the vectors of the
  // window that received the message.
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = {
        MapTimer(&RecordingWindow::OnTimer),
        MapMessage(FastSuspendRequest, &RecordingWindow::OnRequest),
    };
    return map;
  }
  void OnTimer(UINT id) { timers.push_back(id); }
  LRESULT OnRequest(WPARAM wParam, LPARAM lParam) {
    requests.push_back({wParam, static_cast<WPARAM>(lParam)});
    return 0;
  }
  std::vector<UINT> timers;
  std::vector<std::pair<WPARAM, WPARAM>> requests;
};

void ProcessPostedEvents() {
  // Several passes, so that an event posted while one pass runs gets its turn in a later one.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

class CountdownTest : public ::testing::Test {
protected:
  // The clock starts 30 seconds before the hour, so a timer fired at 11:00:30 crosses from minute
  // 59 to minute 0. The driver is registered before the body opens it.
  CountdownTest() : clock(2001, 3, 5, 10, 59, 30), driver(RegisterSimulatedPowerDriver()) {
    DriverHandle = OpenPowerDriver();
    mainWindow.Create("Scheduler");
    app.m_pMainWnd = &mainWindow;
  }
  // A test may have closed the handle already and left INVALID_HANDLE_VALUE, hence the check. The
  // application's pointer is cleared while the main window still exists.
  ~CountdownTest() override {
    SetModalRunHookForTesting(nullptr);
    app.m_pMainWnd = nullptr;
    if (DriverHandle != INVALID_HANDLE_VALUE) CloseHandle(DriverHandle);
    DriverHandle = INVALID_HANDLE_VALUE;
    RegisterDeviceDriver(POWER_DRIVER_NAME, nullptr);
  }

  // Runs StartSuspend with drive called on the countdown right after its initialisation. A
  // countdown that the test fails to end is ended after ten seconds, as a failure.
  void StartSuspendDriving(std::function<void(CDialog&)> drive) {
    countdowns = 0;
    // When StartSuspend opens no dialog the hook is not called, and countdowns stays 0; tests use
    // that to prove that no countdown ran.
    SetModalRunHookForTesting([this, drive](CDialog& dialog) {
      ++countdowns;
      active = &dialog;
      drive(dialog);
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [this] {
      ADD_FAILURE() << "the countdown did not end";
      if (active) active->EndDialog(IDCANCEL);
    });
    guard.start(10000);
    StartSuspend();
    guard.stop();
    // The dialog is gone once StartSuspend has returned, so the pointer must not outlive the call.
    active = nullptr;
  }

  // Whether timer 5 of the main window runs (it is killed by asking).
  bool SuspendTimerSet() { return mainWindow.KillTimer(5) != FALSE; }

  CWinApp app;
  RecordingWindow mainWindow;
  FixedClock clock;
  std::shared_ptr<SimulatedPowerDriver> driver;
  CDialog* active = nullptr;
  int countdowns = 0;
};

// Runs action once the countdown's modal loop runs, with its window shown.
void WhenShown(std::function<void()> action) { QTimer::singleShot(0, action); }

// The countdown opens on day 5 in each case; fireDay differs only for the case that passes
// midnight. The last field is the SuspendConfirmed value expected afterwards.
struct MinuteCase {
  const char* name;
  int openHour, openMinute, openSecond;
  int fireHour, fireMinute, fireSecond;
  int fireDay;
  DWORD confirmed;
};

// The results fit a comparison of bare minute numbers: the firing minute must be at least the
// opening minute plus one, modulo 60. Opening at 59 gives 0, and minute 0 passes; opening at 58
// gives 59, and minute 0 fails; opening at 20 gives 21, and minute 22 passes.
TEST_F(CountdownTest, TimerConfirmsOnlyWhenTheMinuteHasMovedOnByOne) {
  const MinuteCase cases[] = {
      {"a full minute", 10, 30, 0, 10, 31, 0, 5, 1},
      {"across the hour: minute 0 against 0", 10, 59, 30, 11, 0, 30, 5, 1},
      {"delayed past two minutes: minute 0 against 59", 10, 58, 10, 11, 0, 15, 5, 0},
      {"still in the opening minute", 10, 30, 5, 10, 30, 59, 5, 0},
      {"across midnight", 23, 59, 40, 0, 0, 40, 6, 1},
      {"two minutes late in the same hour", 10, 20, 0, 10, 22, 0, 5, 1},
  };
  for (const MinuteCase& c : cases) {
    SCOPED_TRACE(c.name);
    clock.Set(2001, 3, 5, c.openHour, c.openMinute, c.openSecond);
    TimeValue opened = CurrentTimeValue();
    TimeValue fired = MakeTimeValue(2001, 3, c.fireDay, c.fireHour, c.fireMinute, c.fireSecond);
    StartSuspendDriving([&](CDialog& dialog) {
      ASSERT_NE(CountdownStart, nullptr);
      ASSERT_NE(CountdownEnd, nullptr);
      EXPECT_EQ(*CountdownStart, opened);
      EXPECT_EQ(*CountdownEnd, opened);
      clock.Set(2001, 3, c.fireDay, c.fireHour, c.fireMinute, c.fireSecond);
      // Sending the message runs the handler at once, without a real minute's wait. The clock has
      // to be moved first, because the handler reads it.
      dialog.SendMessage(WM_TIMER, 3, 0);
      ASSERT_NE(CountdownEnd, nullptr);
      EXPECT_EQ(*CountdownEnd, fired);
    });
    EXPECT_EQ(countdowns, 1);
    EXPECT_EQ(SuspendConfirmed, c.confirmed);
    // Asking also kills the timer, so the next case starts without one.
    EXPECT_EQ(SuspendTimerSet(), c.confirmed == 1);
    EXPECT_EQ(CountdownStart, nullptr);
    EXPECT_EQ(CountdownEnd, nullptr);
  }
}

TEST_F(CountdownTest, TimerEndsTheDialogAsCancelKeepingTheConfirmationAndFreesBothMoments) {
  {
    // The inner block sets the dialog's lifetime: both moments are still there after DoModal and
    // are freed when the dialog is destroyed.
    CCountdownDlg countdown;
    SuspendConfirmed = 0;
    SetModalRunHookForTesting([&](CDialog& dialog) {
      // Killing the real timer also leaves the message sent below as the only tick.
      EXPECT_TRUE(dialog.KillTimer(3)) << "timer 3 runs from the start";
      clock.Set(2001, 3, 5, 11, 0, 30);
      dialog.SendMessage(WM_TIMER, 3, 0);
    });
    // A confirmed countdown returns IDCANCEL too, so the return value cannot tell the outcomes
    // apart; SuspendConfirmed does.
    EXPECT_EQ(countdown.DoModal(), IDCANCEL);
    EXPECT_EQ(SuspendConfirmed, 1u);
    EXPECT_NE(CountdownStart, nullptr);
    EXPECT_NE(CountdownEnd, nullptr);
  }
  EXPECT_EQ(CountdownStart, nullptr);
  EXPECT_EQ(CountdownEnd, nullptr);
  EXPECT_FALSE(SuspendTimerSet()) << "only StartSuspend sets timer 5";
}

TEST_F(CountdownTest, ConfirmedCountdownSetsMainWindowTimer5ForTwoSeconds) {
  StartSuspendDriving([&](CDialog& dialog) {
    clock.Set(2001, 3, 5, 11, 0, 30);
    dialog.SendMessage(WM_TIMER, 3, 0);
  });
  ASSERT_EQ(SuspendConfirmed, 1u);
  QElapsedTimer waited;
  waited.start();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !mainWindow.timers.empty(); }, 6000));
  EXPECT_EQ(mainWindow.timers.front(), 5u);
  // The wait is measured from after StartSuspend returned, when timer 5 was already running, so
  // slightly less than 2000 ms is accepted.
  EXPECT_GE(waited.elapsed(), 1900);
  // The suspend command itself is the main window's; the countdown sends none.
  for (const DriverExchange& exchange : driver->Record()) EXPECT_NE(exchange.operation, DRIVER_OP_COMMAND);
}

struct CloseCase {
  const char* name;
  std::function<void(CDialog&)> close;
};

// Keys go to the focused widget only if it lies in the dialog; otherwise the dialog's own widget
// gets them, so a focused main window cannot swallow the key.
QWidget* KeyTarget(CDialog& dialog) {
  QWidget* focus = QApplication::focusWidget();
  return focus && focus->window() == dialog.Widget() ? focus : dialog.Widget();
}

TEST_F(CountdownTest, ButtonEscapeAndCloseBoxCancelTheSuspend) {
  const CloseCase cases[] = {
      {"the button",
       [](CDialog& dialog) {
         CWnd* button = dialog.GetDlgItem(IDCANCEL);
         ASSERT_NE(button, nullptr);
         QTest::mouseClick(button->Widget(), Qt::LeftButton);
       }},
      {"the Escape key", [](CDialog& dialog) { QTest::keyClick(KeyTarget(dialog), Qt::Key_Escape); }},
      {"the close box", [](CDialog& dialog) { dialog.SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts as true so that a close action that never ran fails the check below.
    bool timerLeft = true;
    StartSuspendDriving([&](CDialog& dialog) {
      CDialog* countdown = &dialog;
      // The hook runs before the modal loop, so the click or key is put off until the loop is
      // running and the window is shown.
      WhenShown([&c, &timerLeft, countdown] {
        c.close(*countdown);
        // Asked while the dialog still exists; KillTimer returns FALSE if cancelling has already
        // stopped the timer.
        timerLeft = countdown->KillTimer(3) != FALSE;
      });
    });
    EXPECT_EQ(SuspendConfirmed, 0u);
    EXPECT_FALSE(timerLeft) << "cancelling kills timer 3";
    EXPECT_FALSE(SuspendTimerSet());
  }
}

TEST_F(CountdownTest, EnterDoesNotConfirm) {
  StartSuspendDriving([&](CDialog& dialog) {
    CDialog* countdown = &dialog;
    WhenShown([this, countdown] {
      QTest::keyClick(KeyTarget(*countdown), Qt::Key_Return);
      EXPECT_EQ(SuspendConfirmed, 0u);
      // Whatever Enter did, the countdown ends here unconfirmed.
      if (active) active->EndDialog(IDCANCEL);
    });
  });
  EXPECT_EQ(SuspendConfirmed, 0u);
  EXPECT_FALSE(SuspendTimerSet());
}

TEST_F(CountdownTest, NoticeWrapsToTheCountedLinesAndTheButtonSitsCentredBelowIt) {
  StartSuspendDriving([&](CDialog& dialog) {
    CDC* dc = dialog.GetDC();
    TEXTMETRICA metrics{};
    dc->GetTextMetrics(&metrics);
    // All vertical measures are in lines including the external leading, all horizontal ones in
    // average character widths. With lh 16, cw 7 and two lines, th is 32, the window is 420 by 103
    // and the button starts at 55, one line below the notice's end at 39.
    const int lh = metrics.tmHeight + metrics.tmExternalLeading;
    const int cw = metrics.tmAveCharWidth;
    const int lines = CountTextLines(dc->Font(), kSuspendInOneMinuteText, 56 * cw);
    dialog.ReleaseDC(dc);
    ASSERT_GT(cw, 0);
    ASSERT_GE(lines, 2) << "the notice is meant to wrap";
    const int th = lines * lh;

    CRect window;
    dialog.GetWindowRect(window);
    EXPECT_EQ(window.left, GetSystemMetrics(SM_CXSCREEN) / 4);
    EXPECT_EQ(window.top, GetSystemMetrics(SM_CYSCREEN) / 4);
    EXPECT_EQ(window.Width(), 60 * cw);
    EXPECT_EQ(window.Height(), 4 * lh + th + cw);

    CWnd* notice = dialog.GetDlgItem(kCountdownNoticeId);
    CWnd* button = dialog.GetDlgItem(IDCANCEL);
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(button, nullptr);
    const QRect text = notice->Widget()->geometry();
    EXPECT_EQ(text, QRect(cw, cw, 56 * cw, th));

    // The static draws the notice in its own font: wrapped at its width it needs exactly the
    // lines the text library counted, so nothing is cut off and no blank line is left.
    std::string notice1661 = GetText(kSuspendInOneMinuteText);
    std::string shown;
    notice->GetWindowText(shown);
    EXPECT_EQ(shown, notice1661);
    QFontMetrics drawn(notice->Widget()->font());
    QRect wrapped = drawn.boundingRect(QRect(0, 0, text.width(), INT_MAX / 2), Qt::TextWordWrap | Qt::AlignLeft,
                                       QString::fromStdString(notice1661));
    // The bounding height lacks the leading after the last line, so it is added before dividing.
    // With height 14 and leading 2, two lines measure 30, and (30 + 2) / 16 gives 2.
    EXPECT_EQ((wrapped.height() + drawn.leading()) / drawn.lineSpacing(), lines);

    CRect client;
    dialog.GetClientRect(client);
    // The width follows the caption's length plus six characters, so a longer translation widens
    // the button.
    const int bw = (static_cast<int>(std::string(GetText(kCancelText)).size()) + 6) * cw;
    const QRect pressed = button->Widget()->geometry();
    EXPECT_EQ(pressed.left(), client.right / 2 - bw / 2);
    EXPECT_EQ(pressed.top(), th + lh + cw);
    EXPECT_EQ(pressed.width(), bw);
    // Halving whole pixels can shift the centre by one.
    EXPECT_LE(std::abs(pressed.center().x() - client.Width() / 2), 1);
    EXPECT_GT(pressed.top(), text.bottom());
    EXPECT_LE(pressed.bottom(), client.bottom);

    std::string title, caption;
    dialog.GetWindowText(title);
    button->GetWindowText(caption);
    EXPECT_EQ(title, GetText(kSuspendCaptionText));
    EXPECT_EQ(caption, GetText(kCancelText));
    dialog.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(countdowns, 1);
}

TEST_F(CountdownTest, BringsTheHiddenMainWindowAndItsLastPopupForward) {
  RecordingWindow editor;
  // Passing the main window makes it the editor's owner, which is what lets the editor count as
  // its popup.
  editor.Create("Editor", &mainWindow);
  // As in the notification area: the main window hidden, an editor it owns minimised.
  mainWindow.ShowWindow(SW_HIDE);
  editor.ShowWindow(SW_SHOWMINIMIZED);
  // The checks run in the hook, so both windows must be back before the countdown's modal loop
  // begins.
  StartSuspendDriving([&](CDialog& dialog) {
    EXPECT_TRUE(mainWindow.IsWindowVisible());
    EXPECT_FALSE(mainWindow.IsIconic());
    EXPECT_TRUE(editor.IsWindowVisible());
    EXPECT_FALSE(editor.IsIconic());
    dialog.EndDialog(IDCANCEL);
  });
  EXPECT_EQ(countdowns, 1);
}

TEST_F(CountdownTest, FastSuspendModeHandsTheRequestToItsWindowWithoutACountdown) {
  RecordingWindow fastSuspend;
  fastSuspend.Create(" Zephyr Wake");
  // Each mode has at least one of the low four bits set; 0x13 shows that a higher bit beside them
  // changes nothing.
  for (DWORD mode : {0x1u, 0x2u, 0x4u, 0x8u, 0x13u}) {
    SCOPED_TRACE(mode);
    driver->SetFastSuspendMode(mode);
    // Cleared after the mode is set, so the record compared below holds just what StartSuspend
    // exchanged: a single read.
    driver->ClearRecord();
    fastSuspend.requests.clear();
    // The callback only matters if a countdown appears by mistake: it ends at once and shows up in
    // countdowns.
    StartSuspendDriving([](CDialog& dialog) { dialog.EndDialog(IDCANCEL); });
    EXPECT_TRUE(fastSuspend.requests.empty()) << "posted, not sent";
    ProcessPostedEvents();
    ASSERT_EQ(fastSuspend.requests.size(), 1u);
    EXPECT_EQ(fastSuspend.requests[0], (std::pair<WPARAM, WPARAM>{0, 0}));
    EXPECT_EQ(countdowns, 0);
    EXPECT_FALSE(SuspendTimerSet());
    EXPECT_EQ(driver->Record(), (std::vector<DriverExchange>{{DRIVER_OP_READ, SETTING_FAST_SUSPEND, 0, mode, 0}}));
  }
}

TEST_F(CountdownTest, FastSuspendModeWithoutItsWindowDoesNothing) {
  RecordingWindow lookalike;
  lookalike.Create("Zephyr Wake");  // no leading blank: not the fast-suspend program
  driver->SetFastSuspendMode(1);
  StartSuspendDriving([](CDialog& dialog) { dialog.EndDialog(IDCANCEL); });
  ProcessPostedEvents();
  EXPECT_TRUE(lookalike.requests.empty());
  EXPECT_EQ(countdowns, 0);
  EXPECT_FALSE(SuspendTimerSet());
}

TEST_F(CountdownTest, CountdownRunsWhenNoLowBitIsSetOrTheDriverIsMissing) {
  RecordingWindow fastSuspend;
  fastSuspend.Create(" Zephyr Wake");
  auto endAtOnce = [](CDialog& dialog) { dialog.EndDialog(IDCANCEL); };

  // 0x10 has none of the low four bits, so the mode is not zero and the countdown still runs.
  driver->SetFastSuspendMode(0x10);
  StartSuspendDriving(endAtOnce);
  EXPECT_EQ(countdowns, 1);

  driver->SetFastSuspendMode(1);
  // The mode is 1 here, which would post the request if it could be read; without a handle the
  // countdown runs instead. Storing INVALID_HANDLE_VALUE keeps the destructor from closing the
  // handle twice.
  CloseHandle(DriverHandle);
  DriverHandle = INVALID_HANDLE_VALUE;  // a failed open reads the mode as 0
  StartSuspendDriving(endAtOnce);
  EXPECT_EQ(countdowns, 1);

  // Posted messages are delivered first, since an empty list would otherwise prove nothing.
  ProcessPostedEvents();
  EXPECT_TRUE(fastSuspend.requests.empty());
}

}  // namespace
