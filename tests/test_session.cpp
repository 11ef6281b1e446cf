// The end of the session: the signals reach the termination handler from the event loop, on
// the user-interface thread; stopping the watch gives the signals back. A real XSMP session
// manager (the tests' own, over libSM) checkpoints and logs off: only a log-off that allows
// interaction sends WM_QUERYENDSESSION, and a FALSE answer cancels it.
#include "platform/session.h"
#include "platform/window.h"

#include "session_manager/session_manager_process.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <signal.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QElapsedTimer waited;
  waited.start();
  while (!condition() && waited.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}

void Spin(int ms) {
  WaitFor([] { return false; }, ms);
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

  for (int number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    const int before = calls;
    ASSERT_EQ(raise(number), 0);
    EXPECT_EQ(calls, before) << "not from inside the signal";
    ASSERT_TRUE(WaitFor([&] { return calls == before + 1; })) << "signal " << number;
    EXPECT_TRUE(onUiThread);
  }

  // Two signals before the loop runs give one call: the program ends once.
  raise(SIGTERM);
  raise(SIGINT);
  ASSERT_TRUE(WaitFor([&] { return calls == 5; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(calls, 5);
}

void NoteSignal(int) {}

TEST_F(SessionTest, StoppingGivesTheSignalsTheirFormerActions) {
  struct sigaction own = {};
  own.sa_handler = NoteSignal;
  struct sigaction former[2] = {};
  ASSERT_EQ(sigaction(SIGHUP, &own, &former[0]), 0);
  ASSERT_EQ(sigaction(SIGQUIT, &own, &former[1]), 0);

  StartSessionWatch(nullptr);
  struct sigaction during = {};
  sigaction(SIGHUP, nullptr, &during);
  EXPECT_NE(during.sa_handler, NoteSignal);
  StopSessionWatch();

  for (int number : {SIGHUP, SIGQUIT}) {
    struct sigaction after = {};
    sigaction(number, nullptr, &after);
    EXPECT_EQ(after.sa_handler, NoteSignal) << number;
  }
  sigaction(SIGHUP, &former[0], nullptr);
  sigaction(SIGQUIT, &former[1], nullptr);
}

// nohup, or a shell script's background job: the starter means the program to outlive the
// hang-up and the keyboard's signals. SIGTERM is always the end.
TEST_F(SessionTest, SignalsThatTheStarterIgnoresStayIgnored) {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  const int numbers[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
  struct sigaction former[4] = {};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(sigaction(numbers[i], &ignore, &former[i]), 0);

  int calls = 0;
  SetTerminationHandler([&] { ++calls; });
  StartSessionWatch(nullptr);
  for (int number : {SIGHUP, SIGINT, SIGQUIT}) raise(number);
  Spin(200);
  EXPECT_EQ(calls, 0);
  raise(SIGTERM);
  EXPECT_TRUE(WaitFor([&] { return calls == 1; }));
  StopSessionWatch();

  for (int i = 0; i < 4; ++i) {
    struct sigaction after = {};
    sigaction(numbers[i], nullptr, &after);
    EXPECT_EQ(after.sa_handler, SIG_IGN) << numbers[i];
    sigaction(numbers[i], &former[i], nullptr);
  }
}

TEST_F(SessionTest, WithoutAHandlerTheSignalEndsTheProcessAsBefore) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (int number : {SIGTERM, SIGINT}) {
    EXPECT_EXIT(
        {
          signal(number, SIG_DFL);
          StartSessionWatch(nullptr);
          raise(number);
          WaitFor([] { return false; });
        },
        ::testing::KilledBySignal(number), "");
  }
}

// --- A real session manager ---

// A window that answers WM_QUERYENDSESSION as the test says and counts the questions.
class EndOfSessionWindow : public CWnd {
public:
  BOOL answer = TRUE;
  int queries = 0;
  BOOL OnQueryEndSession() {
    ++queries;
    return answer;
  }
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = {MapQueryEndSession(&EndOfSessionWindow::OnQueryEndSession)};
    return map;
  }
};

class SessionManagerTest : public SessionTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(manager_.Start()) << manager_.Transcript();
    setenv("SESSION_MANAGER", manager_.Address().c_str(), 1);
    SetTerminationHandler([this] { ++endings_; });
    ASSERT_TRUE(window_.Create("End of session"));
    StartSessionWatch(&window_);
    ASSERT_TRUE(SessionManagerConnected());
    ASSERT_TRUE(manager_.WaitFor("registered ", 5000)) << manager_.Transcript();
  }
  void TearDown() override {
    SessionTest::TearDown();
    unsetenv("SESSION_MANAGER");
  }
  // Sends the command and lets the program answer until the line comes.
  bool Run(const std::string& command, const std::string& until) {
    mark_ = manager_.Mark();
    manager_.Send(command);
    bool seen = WaitFor([&] { return manager_.Saw(until, mark_); });
    Spin(200);  // anything that would follow the answer
    return seen;
  }

  SessionManagerProcess manager_;
  EndOfSessionWindow window_;
  int endings_ = 0;
  size_t mark_ = 0;
};

TEST_F(SessionManagerTest, ItsOwnRestartIsLeftToTheAutostartEntry) {
  EXPECT_TRUE(manager_.WaitFor("property RestartStyleHint=3", 2000)) << manager_.Transcript();  // SmRestartNever
  for (const char* property :
       {"property Program", "property UserID", "property RestartCommand", "property CloneCommand"})
    EXPECT_TRUE(manager_.Saw(property)) << property;
}

TEST_F(SessionManagerTest, ACheckpointNeitherAsksNorEnds) {
  for (const char* style : {"any", "errors", "none"}) {
    ASSERT_TRUE(Run(std::string("checkpoint ") + style, "save-complete")) << manager_.Transcript();
    EXPECT_TRUE(manager_.Saw("save-done success=1", mark_)) << style;
    EXPECT_FALSE(manager_.Saw("interact-request", mark_)) << style;
    EXPECT_EQ(window_.queries, 0) << style;
    EXPECT_EQ(endings_, 0) << style;
    EXPECT_TRUE(SessionManagerConnected());
  }
}

TEST_F(SessionManagerTest, ALogOffThatAllowsInteractionAsksAndARefusalCancelsIt) {
  window_.answer = FALSE;
  ASSERT_TRUE(Run("shutdown any", "shutdown-cancelled")) << manager_.Transcript();
  EXPECT_TRUE(manager_.Saw("interact-request normal", mark_));
  EXPECT_TRUE(manager_.Saw("interact-done cancel=1", mark_));
  EXPECT_FALSE(manager_.Saw("die", mark_));
  EXPECT_EQ(window_.queries, 1);
  EXPECT_EQ(endings_, 0);

  // The next log-off is let through and ends the program at Die.
  window_.answer = TRUE;
  ASSERT_TRUE(Run("shutdown any", "die")) << manager_.Transcript();
  EXPECT_TRUE(manager_.Saw("interact-done cancel=0", mark_));
  EXPECT_EQ(window_.queries, 2);
  EXPECT_EQ(endings_, 1);
}

// Another program refuses the log-off before this one's turn to ask: the save ends without a
// question, and the program runs on.
TEST_F(SessionManagerTest, ALogOffCancelledByAnotherProgramAsksNothing) {
  manager_.Send("hold");
  ASSERT_TRUE(Run("shutdown any", "interact-request normal")) << manager_.Transcript();
  ASSERT_TRUE(Run("cancel", "save-done success=1")) << manager_.Transcript();
  EXPECT_FALSE(manager_.Saw("die"));
  EXPECT_EQ(window_.queries, 0);
  EXPECT_EQ(endings_, 0);

  // The next log-off asks as usual.
  ASSERT_TRUE(Run("shutdown any", "die")) << manager_.Transcript();
  EXPECT_EQ(window_.queries, 1);
  EXPECT_EQ(endings_, 1);
}

TEST_F(SessionManagerTest, ALogOffWithoutInteractionAsksNothingAndEndsAtDie) {
  for (const char* style : {"none", "errors"}) {
    ASSERT_TRUE(Run(std::string("shutdown ") + style, "die")) << manager_.Transcript();
    EXPECT_FALSE(manager_.Saw("interact-request", mark_)) << style;
    EXPECT_TRUE(manager_.Saw("save-done success=1", mark_)) << style;
  }
  EXPECT_EQ(window_.queries, 0);
  EXPECT_EQ(endings_, 2);
}

TEST_F(SessionManagerTest, TheProgramOutlivesItsSessionManager) {
  manager_.Kill();
  EXPECT_TRUE(WaitFor([] { return !SessionManagerConnected(); }));
  Spin(200);
  EXPECT_EQ(endings_, 0);
  EXPECT_EQ(window_.queries, 0);
}

}  // namespace
