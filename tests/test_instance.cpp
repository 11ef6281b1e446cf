// The single-instance registry across processes. The other process is this test binary
// again, running InstanceHelper.DISABLED_Run in the mode named by SCHEDULER_INSTANCE_HELPER;
// it reports on stdout in lines "result:NAME=VALUE".
#include "platform/instance.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace {

constexpr char kClass[] = "ScheduleClass";
constexpr char kModeVariable[] = "SCHEDULER_INSTANCE_HELPER";

WNDCLASSEXA ScheduleClass() {
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = 48;
  windowClass.cbWndExtra = 30;
  windowClass.lpszClassName = kClass;
  return windowClass;
}

BOOL RegisterSchedule() {
  WNDCLASSEXA windowClass = ScheduleClass();
  return RegisterClassExA(&windowClass);
}

void Report(const char* name, int value) {
  std::printf("result:%s=%d\n", name, value);
  std::fflush(stdout);
}

// Runs the event loop until the condition holds or the time is up.
bool SpinUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

std::unique_ptr<QProcess> StartHelper(const char* mode) {
  auto process = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kModeVariable, mode);
  process->setProcessEnvironment(env);
  process->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=InstanceHelper.DISABLED_Run"});
  return process;
}

// Runs a helper to its end while this process keeps serving its own registration.
std::string RunHelper(const char* mode) {
  std::unique_ptr<QProcess> process = StartHelper(mode);
  bool finished = SpinUntil([&] { return process->state() == QProcess::NotRunning; }, 20000);
  EXPECT_TRUE(finished) << mode;
  EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
  return process->readAllStandardOutput().toStdString();
}

bool HasLine(const std::string& output, const std::string& line) {
  return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

// Reads a running helper's output until the line appears or the helper has ended.
bool WaitForLine(QProcess* process, std::string* output, const std::string& line) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    bool ended = process->state() == QProcess::NotRunning;
    *output += process->readAllStandardOutput().toStdString();
    if (HasLine(*output, line)) return true;
    if (ended || timer.elapsed() > 10000) return false;
    process->waitForReadyRead(100);
  }
}

class InstanceRegistry : public ::testing::Test {
protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    if (old) oldRuntimeDir_ = old;
    hadRuntimeDir_ = old != nullptr;
    setenv("XDG_RUNTIME_DIR", session_.path().c_str(), 1);
  }
  void TearDown() override {
    UnregisterClassA(kClass, nullptr);
    SetActivationHandler(nullptr);
    if (hadRuntimeDir_)
      setenv("XDG_RUNTIME_DIR", oldRuntimeDir_.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
  }

  TempDir session_;
  std::string oldRuntimeDir_;
  bool hadRuntimeDir_ = false;
};

}  // namespace

// The other process's side; does nothing unless a test started it.
TEST(InstanceHelper, DISABLED_Run) {
  const char* mode = std::getenv(kModeVariable);
  ASSERT_NE(mode, nullptr);
  std::string m = mode;
  if (m == "register") {
    Report("register", RegisterSchedule());
  } else if (m == "find") {
    Report("find", FindInstanceWindow(kClass) != nullptr);
  } else if (m == "activate") {
    Report("activate", RequestActivation(kClass));
  } else if (m == "hold") {
    // Holds the class until stdin ends or the process is killed.
    BOOL registered = RegisterSchedule();
    SetActivationHandler([] { Report("activated", 1); });
    Report("registered", registered);
    if (!registered) return;
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
      char byte;
      if (read(STDIN_FILENO, &byte, 1) <= 0) loop.quit();
    });
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    UnregisterClassA(kClass, nullptr);
  } else {
    FAIL() << "unknown mode " << m;
  }
}

TEST_F(InstanceRegistry, ClassIsHeldOncePerProcessAndFreedByUnregister) {
  WNDCLASSEXA unnamed = ScheduleClass();
  unnamed.lpszClassName = "";
  EXPECT_EQ(RegisterClassExA(&unnamed), FALSE);
  EXPECT_EQ(RegisterClassExA(nullptr), FALSE);

  EXPECT_EQ(RegisterSchedule(), TRUE);
  EXPECT_EQ(RegisterSchedule(), FALSE);
  WNDCLASSEXA otherCase = ScheduleClass();
  otherCase.lpszClassName = "scheduleclass";
  EXPECT_EQ(RegisterClassExA(&otherCase), FALSE);
  // This process's own registration is not another instance.
  EXPECT_EQ(FindInstanceWindow(kClass), nullptr);
  EXPECT_FALSE(RequestActivation(kClass));

  EXPECT_EQ(UnregisterClassA(kClass, nullptr), TRUE);
  EXPECT_EQ(UnregisterClassA(kClass, nullptr), FALSE);
  EXPECT_EQ(RegisterSchedule(), TRUE);
}

TEST_F(InstanceRegistry, AnotherProcessFindsAndActivatesThisOne) {
  int activations = 0;
  SetActivationHandler([&activations] { ++activations; });
  ASSERT_EQ(RegisterSchedule(), TRUE);

  EXPECT_TRUE(HasLine(RunHelper("register"), "result:register=0"));
  EXPECT_TRUE(HasLine(RunHelper("find"), "result:find=1"));
  EXPECT_EQ(activations, 0);

  // A client that stays silent and one that sends no request line hold nothing up.
  QLocalSocket silent, noisy;
  for (QLocalSocket* socket : {&silent, &noisy}) {
    socket->setSocketOptions(QLocalSocket::AbstractNamespaceOption);
    socket->connectToServer(QString::fromStdString(InstanceSocketName(kClass)));
    ASSERT_TRUE(socket->waitForConnected(1000));
  }
  noisy.write(QByteArray(200, 'x'));
  noisy.flush();
  EXPECT_TRUE(SpinUntil([&] { return noisy.state() == QLocalSocket::UnconnectedState; }));

  EXPECT_TRUE(HasLine(RunHelper("activate"), "result:activate=1"));
  EXPECT_EQ(activations, 1);
  EXPECT_EQ(silent.state(), QLocalSocket::ConnectedState);

  ASSERT_EQ(UnregisterClassA(kClass, nullptr), TRUE);
  EXPECT_TRUE(HasLine(RunHelper("find"), "result:find=0"));
  EXPECT_TRUE(HasLine(RunHelper("activate"), "result:activate=0"));
  EXPECT_TRUE(HasLine(RunHelper("register"), "result:register=1"));
  EXPECT_EQ(activations, 1);
}

TEST_F(InstanceRegistry, ThisProcessFindsAnotherAndTheNameDiesWithIt) {
  std::unique_ptr<QProcess> holder = StartHelper("hold");
  std::string output;
  ASSERT_TRUE(WaitForLine(holder.get(), &output, "result:registered=1")) << output;

  EXPECT_EQ(RegisterSchedule(), FALSE);
  InstanceWindow* window = FindInstanceWindow(kClass);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ClassName(), kClass);
  EXPECT_EQ(FindInstanceWindow("SCHEDULECLASS"), window);
  EXPECT_TRUE(FindRunningInstance(kClass));
  EXPECT_EQ(FindInstanceWindow("OtherClass"), nullptr);

  EXPECT_TRUE(window->Activate());
  EXPECT_TRUE(WaitForLine(holder.get(), &output, "result:activated=1")) << output;

  holder->kill();
  ASSERT_TRUE(holder->waitForFinished(5000));
  EXPECT_EQ(FindInstanceWindow(kClass), nullptr);
  EXPECT_EQ(RegisterSchedule(), TRUE);
}

TEST_F(InstanceRegistry, OfTwoStartsAtOnceExactlyOneRegisters) {
  std::unique_ptr<QProcess> first = StartHelper("hold");
  std::unique_ptr<QProcess> second = StartHelper("hold");
  std::string firstOutput, secondOutput;
  ASSERT_TRUE(WaitForLine(first.get(), &firstOutput, "result:registered=1") ||
              HasLine(firstOutput, "result:registered=0"));
  ASSERT_TRUE(WaitForLine(second.get(), &secondOutput, "result:registered=1") ||
              HasLine(secondOutput, "result:registered=0"));
  EXPECT_NE(HasLine(firstOutput, "result:registered=1"), HasLine(secondOutput, "result:registered=1"))
      << firstOutput << "\n---\n" << secondOutput;
  for (QProcess* process : {first.get(), second.get()}) {
    process->closeWriteChannel();
    // The one that could not register has ended already.
    EXPECT_TRUE(process->state() == QProcess::NotRunning || process->waitForFinished(5000));
    EXPECT_EQ(process->exitCode(), 0);
  }
}

TEST_F(InstanceRegistry, SessionsHaveNamesOfTheirOwn) {
  ASSERT_EQ(RegisterSchedule(), TRUE);
  TempDir otherSession;
  setenv("XDG_RUNTIME_DIR", otherSession.path().c_str(), 1);
  EXPECT_TRUE(HasLine(RunHelper("find"), "result:find=0"));
  EXPECT_TRUE(HasLine(RunHelper("register"), "result:register=1"));
}

TEST_F(InstanceRegistry, SocketNameFollowsSessionAndClass) {
  std::string inSession = InstanceSocketName(kClass);
  EXPECT_EQ(InstanceSocketName("SCHEDULECLASS"), inSession);
  EXPECT_NE(InstanceSocketName("OtherClass"), inSession);

  std::string longDir = "/run/user/" + std::string(300, 'a') + "/\n\x01 odd";
  setenv("XDG_RUNTIME_DIR", longDir.c_str(), 1);
  std::string inLongSession = InstanceSocketName(std::string(200, 'Z').c_str());
  unsetenv("XDG_RUNTIME_DIR");
  std::string byUser = InstanceSocketName(kClass);
  EXPECT_NE(byUser, inSession);
  for (const std::string& name : {inSession, inLongSession, byUser}) {
    EXPECT_LE(name.size(), 107u) << name;  // an abstract socket name's room
    for (char c : name) EXPECT_TRUE(c > ' ' && c < 127) << name;
  }
}
