// The real main window under a real XSMP session manager (the tests' own): the user's answer
// to the close question at a log-off decides, a checkpoint changes nothing, and a log-off
// that allows no question ends the program without one.
#include "main_window_harness.h"
#include "platform/session.h"
#include "res/resource_ids.h"
#include "session_manager/session_manager_process.h"

#include <QElapsedTimer>

#include <cstdlib>

namespace {

using namespace main_window_test;

bool SpinUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

class MainWindowSession : public MainWindowHarness {
protected:
  void SetUp() override {
    ASSERT_TRUE(manager.Start()) << manager.Transcript();
    setenv("SESSION_MANAGER", manager.Address().c_str(), 1);
  }
  void TearDown() override { unsetenv("SESSION_MANAGER"); }

  // Sends the command and lets the window answer until the line comes.
  bool Send(const std::string& command, const std::string& until) {
    mark = manager.Mark();
    manager.Send(command);
    bool seen = SpinUntil([&] { return manager.Saw(until, mark); });
    SpinUntil([] { return false; }, 200);  // anything that would follow the answer
    return seen;
  }
  void ExpectStillScheduling(CSchedulerDlg& window) {
    EXPECT_TRUE(window.IsWindowVisible());
    EXPECT_TRUE(TickRuns(window));
    EXPECT_TRUE(AlarmArmed());
    EXPECT_TRUE(DriverOpen());
  }

  SessionManagerProcess manager;
  size_t mark = 0;
};

TEST_F(MainWindowSession, TheAnswerToTheQuestionDecidesTheLogOffAndACheckpointChangesNothing) {
  WriteIni(DailyWake(1));
  INT_PTR result = Run([&](CSchedulerDlg& window) {
    ASSERT_TRUE(SpinUntil([&] { return manager.Saw("registered "); })) << manager.Transcript();

    ASSERT_TRUE(Send("checkpoint any", "save-complete")) << manager.Transcript();
    EXPECT_TRUE(boxes.empty()) << "a checkpoint asks nothing";
    ExpectStillScheduling(window);

    answers = {IDCANCEL};
    ASSERT_TRUE(Send("shutdown any", "shutdown-cancelled")) << manager.Transcript();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, GetText(kCloseWhileScheduledText));
    EXPECT_TRUE(manager.Saw("interact-done cancel=1", mark));
    EXPECT_FALSE(manager.Saw("die", mark));
    ExpectStillScheduling(window);

    answers = {IDOK};
    ASSERT_TRUE(Send("shutdown any", "die")) << manager.Transcript();
    EXPECT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(manager.Saw("interact-done cancel=0", mark));
    EXPECT_FALSE(TickRuns(window));
    EXPECT_FALSE(AlarmArmed());
  });
  EXPECT_EQ(result, IDCANCEL) << "the log-off ended the program";
  EXPECT_TRUE(SpinUntil([&] { return manager.Saw("closed"); })) << manager.Transcript();
}

TEST_F(MainWindowSession, ALogOffThatAllowsNoQuestionEndsWithoutOne) {
  WriteIni(DailyWake(1));
  INT_PTR result = Run([&](CSchedulerDlg& window) {
    ASSERT_TRUE(SpinUntil([&] { return manager.Saw("registered "); })) << manager.Transcript();
    ASSERT_TRUE(Send("shutdown none", "die")) << manager.Transcript();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(TickRuns(window));
    EXPECT_FALSE(AlarmArmed());
  });
  EXPECT_EQ(result, IDCANCEL);
}

}  // namespace
