// A due suspend event reaches the main window from the dispatch: the tick's walk starts its
// programs and asks for the suspend, and the window runs the one-minute countdown; the
// catch-up after a start performs no suspend.
#include "main_window_harness.h"

#include "app/countdown_dlg.h"

namespace {

using namespace main_window_test;

class MainSuspendTest : public MainWindowHarness {};

// A daily suspend event at 10:31 beside a program event of the same minute.
std::string SuspendAt1031() {
  return Section(1, "frequency=2\nhour=10\nminute=31\naction=3\nwakeup=0\nEventID=1\n") +
         Section(2, "frequency=2\nhour=10\nminute=31\naction=1\nwakeup=0\ncommandline=run2\nEventID=2\n");
}

TEST_F(MainSuspendTest, DueSuspendAtTheTickRunsTheCountdown) {
  WriteIni(SuspendAt1031());
  std::vector<std::string> launches;
  SetLaunchRecorderForTesting([&](const std::string& line) {
    launches.push_back(line);
    return true;
  });
  Run([&](CSchedulerDlg& window) {
    EXPECT_TRUE(dialogs.empty());
    clock.Set(2001, 3, 5, 10, 31, 1);
    launches.clear();
    window.OnTimer(ScheduleTick);
    QCoreApplication::processEvents();
  });
  EXPECT_EQ(launches, (std::vector<std::string>{"run2"}));
  ASSERT_EQ(dialogs.size(), 1u) << "one countdown";
  EXPECT_EQ(dialogs[0].templateId, kCountdownTemplate);
  EXPECT_EQ(SuspendConfirmed, 0u) << "the countdown was cancelled";
}

TEST_F(MainSuspendTest, CatchUpAtTheStartPerformsNoSuspend) {
  clock.Set(2001, 3, 5, 10, 33, 0);
  WriteIni(SuspendAt1031());
  Run([&](CSchedulerDlg&) {});
  EXPECT_TRUE(dialogs.empty()) << "no countdown for a suspend that came due before the start";
}

}  // namespace
