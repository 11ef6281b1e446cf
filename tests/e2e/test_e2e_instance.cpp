// The real program's single instance against another real user on the same machine: a
// squatter, run as that user, takes every name it can reach before the program starts; the
// program must start all the same, and a second start of the same user must still find the
// first and bring it forward. Needs root (to make the user and to run as it); skips otherwise.
#include "e2e/program_run.h"
#include "platform/instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr char kSquatter[] = "schedsquatter";
constexpr char kClass[] = "ScheduleClass";

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

// A listening socket at an address (a leading '@' for the abstract namespace); -1 when it
// cannot be made.
int Listen(const std::string& name) {
  int descriptor = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (name.size() >= sizeof address.sun_path) return -1;
  std::memcpy(address.sun_path, name.data(), name.size());
  if (name[0] == '@') address.sun_path[0] = '\0';
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + name.size());
  if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(descriptor, 8) != 0) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

// The names a squatter would guess for the scheduler's class in a session: the socket's path,
// the same text in the abstract namespace, and an abstract name made of the class and the
// session's runtime folder.
std::vector<std::string> GuessedNames(const std::string& socketPath, const std::string& runtime) {
  QByteArray key = QByteArray("scheduleclass\ndir:") + QByteArray::fromStdString(runtime);
  std::string hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32).toStdString();
  return {socketPath, "@" + socketPath, "@scheduler.scheduleclass." + hash};
}

}  // namespace

// The squatter's side, run as the other user; does nothing unless a test started it. Takes
// the names in SCHEDULER_SQUAT (separated by newlines; a name ending in ".lock" is a file to
// create and lock), reports "took NAME" for each, then "connection" for every connection it
// gets, until stdin ends.
TEST(InstanceSquatter, DISABLED_Run) {
  const char* names = std::getenv("SCHEDULER_SQUAT");
  ASSERT_NE(names, nullptr);
  std::vector<int> listening;
  std::string all = names;
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    const std::string name = all.substr(start, end - start);
    start = end + 1;
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".lock") == 0) {
      int lock = open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
      if (lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0) Say("took " + name);
      continue;
    }
    int descriptor = Listen(name);
    if (descriptor < 0) continue;
    listening.push_back(descriptor);
    Say("took " + name);
  }
  Say("ready");
  QEventLoop loop;
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
  for (int descriptor : listening) {
    notifiers.push_back(std::make_unique<QSocketNotifier>(descriptor, QSocketNotifier::Read));
    QObject::connect(notifiers.back().get(), &QSocketNotifier::activated, [descriptor] {
      int connection = accept(descriptor, nullptr, nullptr);
      if (connection >= 0) {
        Say("connection");
        close(connection);
      }
    });
  }
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &loop, [&] {
    char byte;
    if (read(STDIN_FILENO, &byte, 1) <= 0) loop.quit();
  });
  QTimer::singleShot(120000, &loop, &QEventLoop::quit);
  loop.exec();
}

namespace {

// The other user, made when missing; its uid, or -1 where this cannot be done.
int SquatterUid() {
  if (getuid() != 0) return -1;
  if (passwd* found = getpwnam(kSquatter)) return static_cast<int>(found->pw_uid);
  QProcess useradd;
  useradd.start("useradd", {"--system", "--no-create-home", "--shell", "/usr/sbin/nologin", kSquatter});
  if (!useradd.waitForFinished(20000) || useradd.exitCode() != 0) return -1;
  passwd* found = getpwnam(kSquatter);
  return found ? static_cast<int>(found->pw_uid) : -1;
}

std::string Output(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  process.waitForFinished(10000);
  return process.readAllStandardOutput().toStdString();
}

// Whether a main window of the scheduler ("Scheduler - date - time") is mapped on the display.
bool MainWindowShown(const char* display) {
  const std::string tree = Output("xwininfo", {"-display", display, "-root", "-tree"});
  size_t at = 0;
  while ((at = tree.find("\"Scheduler - ", at)) != std::string::npos) {
    const size_t lineStart = tree.rfind('\n', at) + 1;
    const std::string id = tree.substr(tree.find_first_not_of(' ', lineStart), 10);
    const std::string window = Output("xwininfo", {"-display", display, "-id", QString::fromStdString(id).trimmed()});
    if (window.find("Map State: IsViewable") != std::string::npos) return true;
    ++at;
  }
  return false;
}

class Squatter {
public:
  // Starts the squatter as the other user on the names; true once it is ready.
  bool Start(int uid, const std::vector<std::string>& names) {
    std::string list;
    for (const std::string& name : names) list += name + "\n";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("SCHEDULER_SQUAT", QString::fromStdString(list));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", "/");
    env.remove("XDG_RUNTIME_DIR");
    process_.setProcessEnvironment(env);
    process_.start("setpriv", {"--reuid=" + QString::number(uid), "--regid=" + QString::number(uid), "--clear-groups",
                               "--", QCoreApplication::applicationFilePath(), "--gtest_also_run_disabled_tests",
                               "--gtest_filter=InstanceSquatter.DISABLED_Run"});
    return ProgramRun::WaitFor([&] { return Has("ready"); }, 10000);
  }
  ~Squatter() {
    process_.closeWriteChannel();
    if (!process_.waitForFinished(5000)) process_.kill();
    process_.waitForFinished(2000);
  }
  bool Has(const std::string& line) {
    output_ += process_.readAllStandardOutput().toStdString();
    return ("\n" + output_).find("\n" + line + "\n") != std::string::npos;
  }
  std::string Output() {
    Has("");
    return output_;
  }

private:
  QProcess process_;
  std::string output_;
};

class EndToEndInstance : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
    uid_ = SquatterUid();
    if (uid_ < 0) GTEST_SKIP() << "needs root to make a second user and run as it";
  }
  // The socket path the program uses with the given runtime folder.
  static std::string SocketPathFor(const std::string& runtime) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    std::string kept = old ? old : "";
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    std::string path = InstanceSocketName(kClass);
    if (old)
      setenv("XDG_RUNTIME_DIR", kept.c_str(), 1);
    else
      unsetenv("XDG_RUNTIME_DIR");
    return path;
  }
  // The program starts, keeps running, and a second start of the same user hands over to it.
  // On an X display (SCHEDULER_TEST_DISPLAY) the hidden main window is then seen to show.
  void ExpectStartsAndAnswersASecondStart(ProgramRun& run, const std::string& what) {
    const char* display = std::getenv("SCHEDULER_TEST_DISPLAY");
    const bool onX = display && *display;
    if (onX) {
      run.SetEnv("QT_QPA_PLATFORM", "xcb");
      run.SetEnv("DISPLAY", display);
    }
    run.WriteIni(
        "[Event1]\nfrequency=2\nHour=7\nMinute=5\naction=1\nwakeup=0\ncommandline=/bin/true\n"
        "description=daily\nEventID=1\n");
    run.Start("2001-03-05 10:00:00", {"/h"});
    ASSERT_TRUE(ProgramRun::WaitFor([&] { return !run.Lines(run.DriverLog()).empty(); }, 10000))
        << what << ": the program did not start";
    ProgramRun::WaitFor([] { return false; }, 1000);
    ASSERT_TRUE(run.Running()) << what << ": the program ended";
    if (onX) {
      EXPECT_FALSE(MainWindowShown(display)) << what << ": started hidden";
    }
    EXPECT_EQ(run.StartAgainAndWait("2001-03-05 10:00:05", 10000), 0) << what;
    EXPECT_TRUE(run.Running()) << what;
    if (onX) {
      EXPECT_TRUE(ProgramRun::WaitFor([&] { return MainWindowShown(display); }, 5000)) << what << ": brought forward";
    }
    EXPECT_TRUE(run.Terminate()) << what;
  }
  int uid_ = -1;
};

TEST_F(EndToEndInstance, AnotherUserCannotTakeTheNameFirst) {
  ProgramRun run;
  const std::string runtime = run.Scratch("runtime");
  const std::string path = SocketPathFor(runtime);
  ASSERT_FALSE(path.empty());
  Squatter squatter;
  std::vector<std::string> names = GuessedNames(path, runtime);
  names.push_back(path + ".lock");
  ASSERT_TRUE(squatter.Start(uid_, names)) << squatter.Output();
  EXPECT_FALSE(squatter.Has("took " + path)) << "the session's folder is closed to other users";
  EXPECT_TRUE(squatter.Has("took " + names[2])) << squatter.Output();

  ExpectStartsAndAnswersASecondStart(run, "names taken in the abstract namespace");
  EXPECT_FALSE(squatter.Has("connection")) << "the program never talks to the other user";
}

TEST_F(EndToEndInstance, ARuntimeFolderThatOthersMayWriteIsNotUsed) {
  ProgramRun run;
  // A runtime folder open to everyone, in which the other user has planted the socket and
  // holds the lock: the program keeps its names in its own cache folder instead.
  TempDir sharedParent;
  ASSERT_EQ(chmod(sharedParent.path().c_str(), 0755), 0);
  const std::string shared = sharedParent.File("shared");
  ASSERT_EQ(mkdir(shared.c_str(), 0777), 0);
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  const std::string file = SocketPathFor(run.Scratch("runtime")).substr(run.Scratch("runtime").size());
  const std::string planted = shared + file;
  Squatter squatter;
  std::vector<std::string> names = GuessedNames(planted, shared);
  names.push_back(planted + ".lock");
  ASSERT_TRUE(squatter.Start(uid_, names)) << squatter.Output();
  ASSERT_TRUE(squatter.Has("took " + planted)) << squatter.Output();
  ASSERT_TRUE(squatter.Has("took " + planted + ".lock")) << squatter.Output();

  run.SetEnv("XDG_RUNTIME_DIR", shared);
  run.SetEnv("HOME", run.Scratch("home"));
  ASSERT_EQ(mkdir(run.Scratch("home").c_str(), 0700), 0);
  ExpectStartsAndAnswersASecondStart(run, "a planted socket");
  EXPECT_FALSE(squatter.Has("connection")) << "the planted socket is never taken for the running instance";
}

}  // namespace
