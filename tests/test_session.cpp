// The end of the session: SIGTERM and SIGHUP reach the termination handler from the event
// loop, on the user-interface thread; stopping the watch gives the signals back.
#include "platform/session.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <signal.h>

#include <functional>

namespace {

bool WaitFor(const std::function<bool()>& condition) {
  QElapsedTimer waited;
  waited.start();
  while (!condition() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

class SessionTest : public ::testing::Test {
protected:
  void TearDown() override {
    StopSessionWatch();
    SetTerminationHandler(nullptr);
  }
};

TEST_F(SessionTest, TerminationSignalsReachTheHandlerOnTheEventLoop) {
  int calls = 0;
  bool onUiThread = false;
  SetTerminationHandler([&] {
    ++calls;
    onUiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
  });
  StartSessionWatch(nullptr);

  for (int number : {SIGTERM, SIGHUP}) {
    const int before = calls;
    ASSERT_EQ(raise(number), 0);
    EXPECT_EQ(calls, before) << "not from inside the signal";
    ASSERT_TRUE(WaitFor([&] { return calls == before + 1; })) << "signal " << number;
    EXPECT_TRUE(onUiThread);
  }

  // Two signals before the loop runs give one call: the program ends once.
  raise(SIGTERM);
  raise(SIGTERM);
  ASSERT_TRUE(WaitFor([&] { return calls == 3; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 3);
}

TEST_F(SessionTest, StoppingGivesTheSignalsTheirFormerActions) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction former = {};
  ASSERT_EQ(sigaction(SIGHUP, &ignore, &former), 0);

  StartSessionWatch(nullptr);
  struct sigaction during = {};
  sigaction(SIGHUP, nullptr, &during);
  EXPECT_NE(during.sa_handler, SIG_IGN);
  StopSessionWatch();

  struct sigaction after = {};
  sigaction(SIGHUP, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_IGN);
  sigaction(SIGHUP, &former, nullptr);
}

TEST_F(SessionTest, WithoutAHandlerTheSignalEndsTheProcessAsBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        StartSessionWatch(nullptr);
        raise(SIGTERM);
        WaitFor([] { return false; });
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
