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

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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

// TRUE means that this process now holds the class name; FALSE means that the name was refused,
// for instance because it is held already.
BOOL RegisterSchedule() {
  WNDCLASSEXA windowClass = ScheduleClass();
  return RegisterClassExA(&windowClass);
}

void Report(const char* name, int value) {
  std::printf("result:%s=%d\n", name, value);
  // Stdout is a pipe here and so is buffered in blocks. Without the flush a helper that keeps
  // running would hold its line back, and one that is killed would lose it.
  std::fflush(stdout);
}

// Runs the event loop until the condition holds or the time is up.
bool SpinUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    // The condition is tested before the clock, so one that already holds succeeds whatever the
    // time limit.
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

// Starts this binary again with only the helper test selected and returns without waiting for it.
// The helper inherits the environment as it is now, so a test that changes XDG_RUNTIME_DIR first
// decides which session the helper sees. Destroying the returned QProcess kills a helper that
// still runs.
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
  // Spinning the event loop rather than blocking lets this process answer a helper that asks it to
  // activate. It also lets QProcess notice the helper's end.
  bool finished = SpinUntil([&] { return process->state() == QProcess::NotRunning; }, 20000);
  EXPECT_TRUE(finished) << mode;
  EXPECT_EQ(process->exitCode(), 0) << process->readAllStandardError().toStdString();
  return process->readAllStandardOutput().toStdString();
}

bool HasLine(const std::string& output, const std::string& line) {
  // The newline put in front lets the first line match. The one required behind means that a line
  // read only in part, or a longer value such as 10 for 1, does not match.
  return ("\n" + output).find("\n" + line + "\n") != std::string::npos;
}

// Reads a running helper's output until the line appears or the helper has ended.
bool WaitForLine(QProcess* process, std::string* output, const std::string& line) {
  QElapsedTimer timer;
  timer.start();
  for (;;) {
    // The state is taken before the read, so whatever a helper wrote just before it ended is still
    // collected and checked before the loop gives up.
    bool ended = process->state() == QProcess::NotRunning;
    *output += process->readAllStandardOutput().toStdString();
    if (HasLine(*output, line)) return true;
    if (ended || timer.elapsed() > 10000) return false;
    // This waits without running the event loop, so this process serves no requests meanwhile.
    // That suits tests where the helper is the one that holds the class.
    process->waitForReadyRead(100);
  }
}

// Runs each test in a session of its own, by pointing XDG_RUNTIME_DIR at a temporary folder, and
// puts the environment back afterwards.
class InstanceRegistry : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* name : kKeptVariables) {
      const char* old = std::getenv(name);
      // Only variables that were set are kept. TearDown first unsets all of the listed names and
      // then restores these, so one that was unset before the test ends up unset again.
      if (old) kept_.emplace_back(name, old);
    }
    setenv("XDG_RUNTIME_DIR", session_.path().c_str(), 1);
  }
  void TearDown() override {
    // A test may end while it still holds the class, and the next test in this process could then
    // not register it. For a test that holds nothing the FALSE result is ignored.
    UnregisterClassA(kClass, nullptr);
    // Handlers set by the tests capture locals of the test body by reference, and those are gone
    // by now.
    SetActivationHandler(nullptr);
    for (const char* name : kKeptVariables) unsetenv(name);
    for (const auto& [name, value] : kept_) setenv(name.c_str(), value.c_str(), 1);
  }

  static constexpr const char* kKeptVariables[] = {"XDG_RUNTIME_DIR", "HOME", "XDG_CACHE_HOME"};
  TempDir session_;
  std::vector<std::pair<std::string, std::string>> kept_;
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
  } else if (m == "activate-token") {
    const char* token = std::getenv("SCHEDULE_TEST_TOKEN");
    Report("activate", RequestActivation(kClass, token ? token : ""));
  } else if (m == "hold") {
    // Holds the class until stdin ends or the process is killed.
    BOOL registered = RegisterSchedule();
    // The handler is in place before "registered" is reported, so a test that waits for that line
    // can activate this process at once and see the answer.
    SetActivationHandler([] { Report("activated", 1); });
    Report("registered", registered);
    // Losing the name is a normal outcome: the helper ends with exit code 0, which the test of two
    // simultaneous starts checks.
    if (!registered) return;
    QEventLoop loop;
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
      char byte;
      // A result of 0 is the end of stdin, which comes when the parent closes its end, and a
      // negative one is an error; both end the loop. Bytes that do arrive are dropped.
      if (read(STDIN_FILENO, &byte, 1) <= 0) loop.quit();
    });
    // Ends the helper after 30 seconds even if its stdin stays open.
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
  // The class is held once per process, so a second registration by the holder itself is refused
  // too.
  EXPECT_EQ(RegisterSchedule(), FALSE);
  WNDCLASSEXA otherCase = ScheduleClass();
  // Names that differ only in case count as the same class.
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

  // The other process is refused while this one holds the class. Neither this attempt nor the
  // search after it may call the handler, which the count of 0 checks.
  EXPECT_TRUE(HasLine(RunHelper("register"), "result:register=0"));
  EXPECT_TRUE(HasLine(RunHelper("find"), "result:find=1"));
  EXPECT_EQ(activations, 0);

  // A client that stays silent and one that sends no request line hold nothing up.
  QLocalSocket silent, noisy;
  for (QLocalSocket* socket : {&silent, &noisy}) {
    socket->connectToServer(QString::fromStdString(InstanceSocketName(kClass)));
    ASSERT_TRUE(socket->waitForConnected(1000));
  }
  // These 200 bytes contain no newline, so they never make up a line. The instance is expected to
  // drop the connection by itself.
  noisy.write(QByteArray(200, 'x'));
  noisy.flush();
  // Both ends of this connection live in this process, so the event loop has to run for the
  // instance to read the bytes and for the client to see the disconnection.
  EXPECT_TRUE(SpinUntil([&] { return noisy.state() == QLocalSocket::UnconnectedState; }));

  EXPECT_TRUE(HasLine(RunHelper("activate"), "result:activate=1"));
  EXPECT_EQ(activations, 1);
  // The silent client was still connected while the activation went through, so an idle connection
  // does not block later ones.
  EXPECT_EQ(silent.state(), QLocalSocket::ConnectedState);

  ASSERT_EQ(UnregisterClassA(kClass, nullptr), TRUE);
  EXPECT_TRUE(HasLine(RunHelper("find"), "result:find=0"));
  EXPECT_TRUE(HasLine(RunHelper("activate"), "result:activate=0"));
  EXPECT_TRUE(HasLine(RunHelper("register"), "result:register=1"));
  EXPECT_EQ(activations, 1);
}

// The later start's activation token reaches the instance's handler; one that could not be a
// token is left out, and the instance still comes forward.
TEST_F(InstanceRegistry, TheActivationTokenReachesTheRunningInstance) {
  std::vector<std::string> tokens;
  // The token is read inside the handler because it is empty again once the handler has returned.
  SetActivationHandler([&tokens] { tokens.push_back(ActivationToken()); });
  ASSERT_EQ(RegisterSchedule(), TRUE);
  // The longest token passed on has 150 characters; one of 151 is dropped whole, not shortened. A
  // space or a line break also drops the token. The activation itself succeeds in every case.
  const struct {
    std::string given;
    std::string received;
  } cases[] = {
      {"launcher-1_2:3/abc", "launcher-1_2:3/abc"},
      {std::string(150, 't'), std::string(150, 't')},
      {std::string(151, 't'), ""},
      {"two words", ""},
      {"line\nbreak", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    setenv("SCHEDULE_TEST_TOKEN", c.given.c_str(), 1);
    // Cleared for each case, so that a size of 1 below means that this activation called the
    // handler exactly once.
    tokens.clear();
    EXPECT_TRUE(HasLine(RunHelper("activate-token"), "result:activate=1")) << c.given;
    ASSERT_EQ(tokens.size(), 1u) << c.given;
    EXPECT_EQ(tokens[0], c.received) << c.given;
  }
  unsetenv("SCHEDULE_TEST_TOKEN");
  EXPECT_EQ(ActivationToken(), "") << "only while the handler runs";
}

TEST_F(InstanceRegistry, ThisProcessFindsAnotherAndTheNameDiesWithIt) {
  std::unique_ptr<QProcess> holder = StartHelper("hold");
  std::string output;
  ASSERT_TRUE(WaitForLine(holder.get(), &output, "result:registered=1")) << output;

  EXPECT_EQ(RegisterSchedule(), FALSE);
  InstanceWindow* window = FindInstanceWindow(kClass);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->ClassName(), kClass);
  // A search in another case returns the very same object, not a second one for the same instance.
  EXPECT_EQ(FindInstanceWindow("SCHEDULECLASS"), window);
  EXPECT_TRUE(FindRunningInstance(kClass));
  EXPECT_EQ(FindInstanceWindow("OtherClass"), nullptr);

  EXPECT_TRUE(window->Activate());
  EXPECT_TRUE(WaitForLine(holder.get(), &output, "result:activated=1")) << output;

  // A killed helper gets no chance to unregister, so the name has to come free through the death
  // of the process alone.
  holder->kill();
  ASSERT_TRUE(holder->waitForFinished(5000));
  EXPECT_EQ(FindInstanceWindow(kClass), nullptr);
  EXPECT_EQ(RegisterSchedule(), TRUE);
}

TEST_F(InstanceRegistry, OfTwoStartsAtOnceExactlyOneRegisters) {
  std::unique_ptr<QProcess> first = StartHelper("hold");
  std::unique_ptr<QProcess> second = StartHelper("hold");
  std::string firstOutput, secondOutput;
  // The wait for "=1" fails once a refused helper has ended, and by then its output has been
  // collected, so the "=0" line can be looked up without another wait.
  ASSERT_TRUE(WaitForLine(first.get(), &firstOutput, "result:registered=1") ||
              HasLine(firstOutput, "result:registered=0"));
  ASSERT_TRUE(WaitForLine(second.get(), &secondOutput, "result:registered=1") ||
              HasLine(secondOutput, "result:registered=0"));
  // Two booleans that differ mean that exactly one helper registered; both winning and both losing
  // fail here.
  EXPECT_NE(HasLine(firstOutput, "result:registered=1"), HasLine(secondOutput, "result:registered=1"))
      << firstOutput << "\n---\n"
      << secondOutput;
  for (QProcess* process : {first.get(), second.get()}) {
    // Closing its stdin makes the winner's read return 0, so it leaves its loop, unregisters and
    // exits normally.
    process->closeWriteChannel();
    // The one that could not register has ended already.
    EXPECT_TRUE(process->state() == QProcess::NotRunning || process->waitForFinished(5000));
    EXPECT_EQ(process->exitCode(), 0);
  }
}

TEST_F(InstanceRegistry, SessionsHaveNamesOfTheirOwn) {
  ASSERT_EQ(RegisterSchedule(), TRUE);
  TempDir otherSession;
  // The registration made above stays in the first session's folder. Helpers started from here on
  // inherit the new folder, so they neither find that instance nor collide with it.
  setenv("XDG_RUNTIME_DIR", otherSession.path().c_str(), 1);
  EXPECT_TRUE(HasLine(RunHelper("find"), "result:find=0"));
  EXPECT_TRUE(HasLine(RunHelper("register"), "result:register=1"));
}

TEST_F(InstanceRegistry, SocketNameFollowsSessionAndClass) {
  std::string inSession = InstanceSocketName(kClass);
  // A search from the end limited to position 0 is a test for a prefix: the class name appears in
  // lower case after the session's folder.
  EXPECT_EQ(inSession.rfind(session_.path() + "/scheduler.scheduleclass.", 0), 0u) << inSession;
  EXPECT_EQ(InstanceSocketName("SCHEDULECLASS"), inSession);
  EXPECT_NE(InstanceSocketName("OtherClass"), inSession);
  // A class name that is too long and holds a slash, a newline, a control character and a space
  // must still give one plain file name of at most 64 printable ASCII characters.
  std::string odd = InstanceSocketName((std::string(200, 'Z') + "/\n\x01 odd").c_str());
  std::string file = odd.substr(session_.path().size() + 1);
  EXPECT_LE(file.size(), 64u) << file;
  for (char c : file) EXPECT_TRUE(c > ' ' && c < 127 && c != '/') << file;
}

// Where the session gives no folder of the user's own, or one that others may write, the
// names go to a folder that the program makes for itself in the user's cache folder.
TEST_F(InstanceRegistry, NamesLiveOnlyInAFolderNoOtherUserMayWrite) {
  TempDir home;
  // With HOME moved and XDG_CACHE_HOME unset, the cache folder falls inside the temporary folder
  // and not in the user's real one.
  setenv("HOME", home.path().c_str(), 1);
  unsetenv("XDG_CACHE_HOME");
  const std::string byUser = "/run/user/" + std::to_string(getuid());
  struct stat info;
  // The expected fallback depends on the machine. For user 1000 it is /run/user/1000 if that
  // folder belongs to the user and neither group nor others may write to it; otherwise it is the
  // folder in the cache.
  const bool userFolderUsable =
      stat(byUser.c_str(), &info) == 0 && info.st_uid == getuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  char host[256] = "";
  // One byte less than the buffer is offered, so the zero that the buffer started with still ends
  // a host name that gets cut.
  gethostname(host, sizeof host - 1);
  const std::string fallback = userFolderUsable ? byUser : home.path() + "/.cache/scheduler-" + host;

  TempDir shared;
  // Open to all users with the sticky bit set, as /tmp usually is. The sticky bit does not make
  // such a folder acceptable.
  chmod(shared.path().c_str(), 01777);
  TempDir readable;
  chmod(readable.path().c_str(), 0755);
  const struct {
    const char* what;
    std::string runtime;  // "" leaves XDG_RUNTIME_DIR unset
    std::string folder;
  } cases[] = {
      {"the session's own", session_.path(), session_.path()},
      {"one that others may read but not write", readable.path(), readable.path()},
      {"one that others may write", shared.path(), fallback},
      {"a missing one", session_.File("missing"), fallback},
      {"a relative one", "relative/run", fallback},
      {"none", "", fallback},
  };
  for (const auto& c : cases) {
    if (c.runtime.empty())
      unsetenv("XDG_RUNTIME_DIR");
    else
      setenv("XDG_RUNTIME_DIR", c.runtime.c_str(), 1);
    EXPECT_EQ(InstanceFolder(), c.folder) << c.what;
    // Registering shows that the chosen folder can really hold the name. It is released right
    // after, or the next case would be refused.
    EXPECT_EQ(RegisterSchedule(), TRUE) << c.what;
    EXPECT_EQ(UnregisterClassA(kClass, nullptr), TRUE) << c.what;
  }
  // The checks below concern the folder in the cache, which is not used on a machine with a usable
  // /run/user folder.
  if (userFolderUsable) return;
  ASSERT_EQ(stat(fallback.c_str(), &info), 0);
  // The cases above made the program create this folder, and only its owner may have any access to
  // it.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A cache folder that is not a folder of the user's own is never used; nothing is put
  // anywhere else, and the start is refused with a line on stderr.
  std::filesystem::remove_all(fallback);
  // The link leads to a folder that the user does own, yet it must be refused because it is a
  // link. XDG_RUNTIME_DIR is still unset from the last case, so the program has nowhere else to
  // go.
  ASSERT_EQ(symlink(session_.path().c_str(), fallback.c_str()), 0);
  EXPECT_EQ(InstanceFolder(), "");
  EXPECT_EQ(RegisterSchedule(), FALSE);
  EXPECT_EQ(InstanceSocketName(kClass), "");
}

TEST_F(InstanceRegistry, ASocketLeftByAKilledInstanceIsReplaced) {
  // A socket file that nobody serves, as a killed instance leaves it.
  const std::string path = InstanceSocketName(kClass);
  int stale = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  ASSERT_EQ(bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Closing a bound Unix socket leaves its file in place, so the path now exists with nobody
  // answering on it.
  close(stale);

  // The file alone must not pass for a running instance; the registration that follows has to take
  // over its path.
  EXPECT_TRUE(HasLine(RunHelper("find"), "result:find=0"));
  ASSERT_EQ(RegisterSchedule(), TRUE);
  EXPECT_TRUE(HasLine(RunHelper("find"), "result:find=1"));
  EXPECT_TRUE(HasLine(RunHelper("register"), "result:register=0"));
}

// A runtime folder whose path leaves no room in a socket's address for the name.
TEST_F(InstanceRegistry, ALongRuntimeFolderStillHoldsTheName) {
  std::string deep = session_.path();
  // Each round adds 41 characters, so a path of 20 grows to 225 in five rounds, well past the 108
  // bytes that a Unix socket address has for a path on Linux.
  while (deep.size() < 200) {
    deep += "/" + std::string(40, 'd');
    // Each level is made in turn because mkdir creates only the last folder of a path. Mode 0700
    // keeps others from writing, so the folder still qualifies as the session's own.
    ASSERT_EQ(mkdir(deep.c_str(), 0700), 0) << deep;
  }
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  int activations = 0;
  SetActivationHandler([&activations] { ++activations; });
  ASSERT_EQ(RegisterSchedule(), TRUE);
  // The helpers inherit the long path and must arrive at the same name as this process, both to be
  // refused and to activate it.
  EXPECT_TRUE(HasLine(RunHelper("register"), "result:register=0"));
  EXPECT_TRUE(HasLine(RunHelper("activate"), "result:activate=1"));
  EXPECT_EQ(activations, 1);
  ASSERT_EQ(UnregisterClassA(kClass, nullptr), TRUE);
  EXPECT_TRUE(HasLine(RunHelper("register"), "result:register=1"));
}
