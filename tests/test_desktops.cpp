// The real program on the desktops people run: a Wayland compositor (weston, headless) beside
// an X server (Xvfb). The display going away with the wake-up alarm armed (the driver's log
// ends with the disarm), a second start on Wayland (the window comes forward, is never
// minimised), and the notification area that comes later or not at all.
#include "support/test_support.h"
#include "wayland_display.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr char kArmed[] = "0x2308 0x5741 0x1 0x1 0x0";
constexpr char kDisarm[] = "0x2308 0x5741 0x0 ";
constexpr char kWaylandName[] = "wayland-test";

// A daily event at 07:05 that wakes the computer: the alarm is armed while the program runs.
constexpr char kWakeEvent[] =
    "[Event1]\nfrequency=2\nHour=7\nMinute=5\naction=1\nwakeup=1\ncommandline=/bin/true\n"
    "description=wake\nEventID=1\n";

// Polls, running the test's own event loop between looks (the fake services live in it).
bool WaitFor(const std::function<bool()>& check, int timeoutMs = 20000) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < timeoutMs) {
    if (check()) return true;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return check();
}

// A bus of the test's own (dbus-daemon), for the program's system or session bus.
class PrivateBus {
public:
  ~PrivateBus() {
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.terminate();
    daemon_.waitForFinished(5000);
  }
  // The bus's address, or "" when there is no dbus-daemon.
  std::string Start(const std::string& socket) {
    const QString program = QStandardPaths::findExecutable("dbus-daemon");
    if (program.isEmpty()) return "";
    daemon_.start(
        program, {"--session", "--nofork", "--print-address", "--address=unix:path=" + QString::fromStdString(socket)});
    if (!daemon_.waitForReadyRead(10000)) return "";
    return QString::fromUtf8(daemon_.readLine()).trimmed().toStdString();
  }

private:
  QProcess daemon_;
};

// logind as far as the program uses it: Inhibit answers with the write end of a fresh pipe,
// whose read end tells when the program has let its lock go.
class FakeLogin1 : public QDBusVirtualObject {
public:
  ~FakeLogin1() override {
    for (int fd : readEnds) close(fd);
  }
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != "Inhibit") return false;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    what.push_back(message.arguments().value(0).toString().toStdString());
    readEnds.push_back(ends[0]);
    connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
    close(ends[1]);
    return true;
  }
  std::vector<std::string> what;
  std::vector<int> readEnds;
};

std::string LastLine(const std::string& text) {
  std::string trimmed = text;
  while (!trimmed.empty() && trimmed.back() == '\n') trimmed.pop_back();
  return trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1);
}

class DesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    CopyProgramFiles(SCHEDULER_BIN_DIR, dir.File("bin"));
    WriteFile(dir.File("bin/SCHEDULE.INI"), kWakeEvent);
    fs::create_directories(dir.File("runtime"));
    fs::permissions(dir.File("runtime"), fs::perms::owner_all);
  }
  void TearDown() override {
    for (auto* process : {second.get(), program.get()}) {
      if (!process || process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) process->kill();
      process->waitForFinished(2000);
    }
  }

  bool StartWeston() {
    if (!WaylandDisplay::Available()) return false;
    return wayland.Start(dir.File("runtime"), kWaylandName, dir.File("weston.log"));
  }
  // weston for "wayland", Xvfb for "xcb"; false, with a line that says why, when the platform
  // cannot be tested here (an Xvfb that does not come up fails the test).
  bool StartDisplay(const std::string& platform) {
    if (platform == "wayland") {
      if (StartWeston()) return true;
      std::printf("skipped on Wayland: weston is not installed or did not start\n");
      return false;
    }
    if (!XDisplay::Available()) {
      std::printf("skipped on X: Xvfb is not installed\n");
      return false;
    }
    xName = x.Start();
    EXPECT_FALSE(xName.empty()) << "Xvfb did not start";
    return !xName.empty();
  }

  // The program's environment on Wayland (platform "wayland") or on X (platform "xcb").
  QProcessEnvironment Environment(const std::string& platform) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", QString::fromStdString(platform));
    if (platform == "wayland") {
      env.insert("WAYLAND_DISPLAY", kWaylandName);
      env.remove("DISPLAY");
    } else {
      env.insert("DISPLAY", QString::fromStdString(xName));
      env.remove("WAYLAND_DISPLAY");
    }
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.File("runtime")));
    env.insert("SCHEDULE_DRIVER", "simulated");
    env.insert("SCHEDULE_DRIVER_LOG", QString::fromStdString(dir.File("driver.log")));
    env.insert("SCHEDULE_UNATTENDED", QString::fromStdString(dir.File("messages.log")));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    env.remove("SESSION_MANAGER");
    env.insert("LC_ALL", "C");
    return env;
  }

  void StartProgram(const std::string& platform, const QStringList& arguments = {}) {
    program = std::make_unique<QProcess>();
    program->setProcessEnvironment(Environment(platform));
    program->setStandardOutputFile(QString::fromStdString(dir.File("program.out")));
    program->setStandardErrorFile(QString::fromStdString(dir.File("program.err")));
    program->start(QString::fromStdString(dir.File("bin/scheduler")), arguments);
    ASSERT_TRUE(program->waitForStarted(5000));
  }
  std::string DriverLog() const { return ReadFile(dir.File("driver.log")); }
  bool AlarmArmed() const { return DriverLog().find(kArmed) != std::string::npos; }

  TempDir dir;
  WaylandDisplay wayland;
  XDisplay x;
  std::string xName;
  std::unique_ptr<QProcess> program, second;
};

// The compositor or the X server ends (the normal end of a sway or X session): the toolkit
// ends the program, and the alarm it armed is switched off before the process is gone.
TEST_F(DesktopTest, TheDisplayEndingDisarmsTheAlarm) {
  struct Case {
    const char* platform;
  };
  for (const Case& c : {Case{"wayland"}, Case{"xcb"}}) {
    SCOPED_TRACE(c.platform);
    const std::string platform = c.platform;
    if (!StartDisplay(platform)) continue;
    fs::remove(dir.File("driver.log"));
    StartProgram(platform);
    ASSERT_TRUE(WaitFor([&] { return AlarmArmed(); })) << DriverLog() << ReadFile(dir.File("program.err"));
    QThread::msleep(300);
    if (platform == "wayland")
      wayland.Stop();
    else
      x.Stop();
    ASSERT_TRUE(program->waitForFinished(10000)) << "the program ends with its display";
    EXPECT_EQ(LastLine(DriverLog()).rfind(kDisarm, 0), 0u) << "the alarm is switched off at the end:\n"
                                                           << DriverLog() << ReadFile(dir.File("program.err"));
  }
}

// What the running program asked of the compositor after the given point of its protocol log
// (WAYLAND_DEBUG): the requests of the second start's activation.
std::string ProtocolAfter(const std::string& log, std::size_t from) { return log.substr(std::min(from, log.size())); }

// A second start on Wayland brings the window forward without minimising it (xdg-shell could
// not undo that: weston keeps a minimised window out of sight), visible and hidden alike.
TEST_F(DesktopTest, ASecondStartOnWaylandShowsTheWindowAndNeverMinimisesIt) {
  if (!StartWeston()) GTEST_SKIP() << "weston is not installed or did not start";
  struct Case {
    const char* what;
    const char* switchText;
  };
  for (const Case& c : {Case{"shown", ""}, Case{"hidden", "/h"}}) {
    SCOPED_TRACE(c.what);
    const std::string protocolLog = dir.File(std::string("protocol-") + c.what + ".log");
    program = std::make_unique<QProcess>();
    QProcessEnvironment env = Environment("wayland");
    env.insert("WAYLAND_DEBUG", "client");
    program->setProcessEnvironment(env);
    program->setStandardErrorFile(QString::fromStdString(protocolLog));
    program->start(QString::fromStdString(dir.File("bin/scheduler")),
                   *c.switchText ? QStringList{c.switchText} : QStringList{});
    ASSERT_TRUE(program->waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return AlarmArmed(); }));
    // The first window is up (or, hidden, the start has settled).
    WaitFor([&] { return ReadFile(protocolLog).find("xdg_toplevel") != std::string::npos; }, 3000);
    QThread::msleep(500);
    const std::size_t mark = ReadFile(protocolLog).size();

    second = std::make_unique<QProcess>();
    QProcessEnvironment secondEnv = Environment("wayland");
    secondEnv.insert("XDG_ACTIVATION_TOKEN", "launcher-token-1");
    second->setProcessEnvironment(secondEnv);
    second->start(QString::fromStdString(dir.File("bin/scheduler")), QStringList{});
    ASSERT_TRUE(second->waitForFinished(10000));
    EXPECT_EQ(second->exitCode(), 0);
    QThread::msleep(500);

    const std::string asked = ProtocolAfter(ReadFile(protocolLog), mark);
    EXPECT_EQ(asked.find("set_minimized"), std::string::npos) << "never minimised:\n" << asked;
    if (std::string(c.what) == "hidden") {
      EXPECT_NE(asked.find("get_toplevel"), std::string::npos) << "the hidden window is mapped:\n" << asked;
      EXPECT_NE(asked.find("wl_surface@"), std::string::npos) << "and drawn:\n" << asked;
    }
    EXPECT_EQ(program->state(), QProcess::Running);
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(10000));
  }
}

// The suspend countdown on Wayland brings the main window forward without minimising it, as a
// second start does (weston would keep the minimised window out of sight for good), shown or
// hidden in the notification area.
TEST_F(DesktopTest, TheCountdownOnWaylandShowsTheMainWindowAndNeverMinimisesIt) {
  const char* faketime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";
  if (!fs::exists(faketime)) GTEST_SKIP() << "libfaketime is not installed";
  if (!StartWeston()) GTEST_SKIP() << "weston is not installed or did not start";
  // A suspend at 11:00, ten seconds after the start.
  WriteFile(dir.File("bin/SCHEDULE.INI"),
            "[Event1]\nfrequency=2\nHour=11\nMinute=0\naction=3\nwakeup=0\ndescription=night\nEventID=1\n");
  struct Case {
    const char* what;
    const char* switchText;
  };
  for (const Case& c : {Case{"shown", ""}, Case{"hidden", "/h"}}) {
    SCOPED_TRACE(c.what);
    const std::string protocolLog = dir.File(std::string("countdown-") + c.what + ".log");
    program = std::make_unique<QProcess>();
    QProcessEnvironment env = Environment("wayland");
    env.insert("WAYLAND_DEBUG", "client");
    env.insert("LD_PRELOAD", faketime);
    env.insert("FAKETIME", "@2001-03-05 10:59:50");
    env.insert("NO_FAKE_STAT", "1");  // the system's font caches keep their true times
    env.insert("FAKETIME_NO_CACHE", "1");
    program->setProcessEnvironment(env);
    program->setStandardErrorFile(QString::fromStdString(protocolLog));
    program->start(QString::fromStdString(dir.File("bin/scheduler")),
                   *c.switchText ? QStringList{c.switchText} : QStringList{});
    ASSERT_TRUE(program->waitForStarted(5000));
    // The window is up (or, hidden, the start has settled).
    WaitFor([&] { return ReadFile(protocolLog).find("set_title(\"Scheduler") != std::string::npos; }, 3000);
    QThread::msleep(500);
    const std::size_t mark = ReadFile(protocolLog).size();
    auto asked = [&] { return ProtocolAfter(ReadFile(protocolLog), mark); };

    ASSERT_TRUE(WaitFor([&] { return asked().find("set_title(\"Suspend\")") != std::string::npos; }, 20000))
        << "the countdown opens at 11:00:\n"
        << asked();
    QThread::msleep(500);
    EXPECT_EQ(asked().find("set_minimized"), std::string::npos) << "never minimised:\n" << asked();
    if (std::string(c.what) == "hidden") {
      EXPECT_NE(asked().find("set_title(\"Scheduler"), std::string::npos) << "the hidden window is mapped:\n"
                                                                          << asked();
    }
    EXPECT_EQ(program->state(), QProcess::Running);
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(10000));
  }
}

// Where no session manager speaks XSMP, logind's announcement of a shut-down is the end of
// the session: the program switches its alarm off and ends, holding the shut-down back with
// its delay lock until then.
TEST_F(DesktopTest, AShutdownAnnouncedByLogindDisarmsAndEnds) {
  PrivateBus bus;
  const std::string address = bus.Start(dir.File("system_bus"));
  if (address.empty()) GTEST_SKIP() << "no dbus-daemon for a private bus";
  FakeLogin1 login1;
  QDBusConnection service = QDBusConnection::connectToBus(QString::fromStdString(address), "fake-login1");
  ASSERT_TRUE(service.registerService("org.freedesktop.login1"));
  ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/login1", &login1));

  program = std::make_unique<QProcess>();
  QProcessEnvironment env = Environment("offscreen");
  env.insert("DBUS_SYSTEM_BUS_ADDRESS", QString::fromStdString(address));
  program->setProcessEnvironment(env);
  program->start(QString::fromStdString(dir.File("bin/scheduler")), QStringList{});
  ASSERT_TRUE(program->waitForStarted(5000));
  ASSERT_TRUE(WaitFor([&] {
    return AlarmArmed() && std::find(login1.what.begin(), login1.what.end(), "shutdown") != login1.what.end();
  })) << DriverLog();
  EXPECT_NE(std::find(login1.what.begin(), login1.what.end(), "sleep"), login1.what.end());

  QDBusMessage signal =
      QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForShutdown");
  signal << true;
  ASSERT_TRUE(service.send(signal));
  ASSERT_TRUE(WaitFor([&] { return program->state() == QProcess::NotRunning; })) << "the program ends";
  EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(LastLine(DriverLog()).rfind(kDisarm, 0), 0u) << DriverLog();
  EXPECT_TRUE(ReadFile(dir.File("messages.log")).empty()) << "no question: the shut-down cannot be refused";
  service.unregisterObject("/org/freedesktop/login1");
  QDBusConnection::disconnectFromBus("fake-login1");
}

// dunst installed as a D-Bus service and not running: the message program's notification
// starts it, and dunst shows the message (its history holds it).
TEST_F(DesktopTest, TheMessageStartsANotificationServiceThatIsOnlyInstalled) {
  for (const char* tool : {"dunst", "dunstctl", "dbus-daemon", "Xvfb", "xdotool"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  xName = x.Start();
  ASSERT_FALSE(xName.empty());
  WriteFile(dir.File("bin/SCHEDULE.INI"),
            "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=2\nwakeup=0\ncommandline=Time to stretch\n"
            "description=Stretch\nEventID=1\n");
  fs::create_directories(dir.File("services"));
  WriteFile(dir.File("services/org.freedesktop.Notifications.service"),
            "[D-BUS Service]\nName=org.freedesktop.Notifications\nExec=" +
                QStandardPaths::findExecutable("dunst").toStdString() + " -config /dev/null\n");
  WriteFile(dir.File("bus.conf"),
            "<busconfig><type>session</type><listen>unix:path=" + dir.File("session_bus") + "</listen><servicedir>" +
                dir.File("services") +
                "</servicedir><policy context=\"default\"><allow send_destination=\"*\"/>"
                "<allow own=\"*\"/><allow receive_sender=\"*\"/><allow send_type=\"method_call\"/>"
                "</policy></busconfig>\n");
  QProcess bus;
  QProcessEnvironment busEnv = Environment("xcb");
  bus.setProcessEnvironment(busEnv);  // what an activated service gets: the display among it
  bus.start("dbus-daemon",
            {"--config-file=" + QString::fromStdString(dir.File("bus.conf")), "--nofork", "--print-address"});
  ASSERT_TRUE(bus.waitForReadyRead(10000));
  const QString address = QString::fromUtf8(bus.readLine()).trimmed();

  QProcessEnvironment env = Environment("xcb");
  env.insert("DBUS_SESSION_BUS_ADDRESS", address);
  auto dunstctl = [&](const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start("dunstctl", arguments);
    tool.waitForFinished(5000);
    return tool.readAllStandardOutput().toStdString();
  };
  program = std::make_unique<QProcess>();
  program->setProcessEnvironment(env);
  program->start(QString::fromStdString(dir.File("bin/NOTIVOX.EXE")), {"1"});
  ASSERT_TRUE(program->waitForStarted(5000));
  // Asked of the bus itself, which starts nothing; dunstctl would start dunst.
  auto dunstRuns = [&] {
    QProcess ask;
    ask.setProcessEnvironment(env);
    ask.start("dbus-send", {"--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", "string:org.freedesktop.Notifications"});
    ask.waitForFinished(5000);
    return ask.readAllStandardOutput().contains("boolean true");
  };
  ASSERT_TRUE(WaitFor(dunstRuns, 15000)) << "the message program starts dunst";
  EXPECT_TRUE(WaitFor(
      [&] {
        return dunstctl({"count", "displayed"}).rfind("1", 0) == 0;
      },
      10000))
      << "dunst shows the notification";
  EXPECT_EQ(program->state(), QProcess::Running) << "the message window stays";
  dunstctl({"close-all"});
  EXPECT_NE(dunstctl({"history"}).find("Stretch"), std::string::npos) << "the event's description is its summary";
  program->terminate();
  program->waitForFinished(5000);
  bus.terminate();
  bus.waitForFinished(5000);
}

// A panel's StatusNotifierWatcher: records the items that register, says that a host (the
// panel) is there.
class FakeWatcher : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override {
    return "<interface name=\"org.kde.StatusNotifierWatcher\">"
           "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
           "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
           "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
           "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
           "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/></interface>";
  }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() == "RegisterStatusNotifierItem") {
      QString service = message.arguments().value(0).toString();
      // An item may name itself by its path alone; it is then its sender's.
      if (service.startsWith('/')) service = message.service();
      items.push_back(service.toStdString());
      connection.send(message.createReply());
      return true;
    }
    if (message.member() == "RegisterStatusNotifierHost") {
      connection.send(message.createReply());
      return true;
    }
    if (message.interface() == "org.freedesktop.DBus.Properties") {
      const QVariantMap properties{{"IsStatusNotifierHostRegistered", true},
                                   {"ProtocolVersion", 0},
                                   {"RegisteredStatusNotifierItems", QStringList()}};
      if (message.member() == "GetAll") {
        connection.send(message.createReply(properties));
      } else {
        connection.send(message.createReply(
            QVariant::fromValue(QDBusVariant(properties.value(message.arguments().value(1).toString())))));
      }
      return true;
    }
    return false;
  }
  std::vector<std::string> items;
};

// The tool tip's title of a StatusNotifierItem (its signature "(sa(iiay)ss)").
QString ToolTipTitle(const QDBusArgument& argument) {
  QString icon, title, text;
  argument.beginStructure();
  argument >> icon;
  argument.beginArray();
  while (!argument.atEnd()) {
    int width = 0, height = 0;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> bytes;
    argument.endStructure();
  }
  argument.endArray();
  argument >> title >> text;
  argument.endStructure();
  return title;
}

// The number of images of an icon ("a(iiay)") with as many bytes as pixels.
int WholeImages(const QDBusArgument& argument) {
  int count = 0;
  argument.beginArray();
  while (!argument.atEnd()) {
    int width = 0, height = 0;
    QByteArray bytes;
    argument.beginStructure();
    argument >> width >> height >> bytes;
    argument.endStructure();
    if (width > 0 && bytes.size() == width * height * 4) ++count;
  }
  argument.endArray();
  return count;
}

// A notification service: the notices it was asked to show.
class FakeNotifications : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != "Notify") return false;
    summaries.push_back(message.arguments().value(3).toString().toStdString());
    connection.send(message.createReply(QVariant::fromValue(1u)));
    return true;
  }
  std::vector<std::string> summaries;
};

class TrayWatcherTest : public DesktopTest {
protected:
  void SetUp() override {
    DesktopTest::SetUp();
    address = bus.Start(dir.File("session_bus"));
    if (address.empty()) GTEST_SKIP() << "no dbus-daemon for a private bus";
    watcherBus = std::make_unique<QDBusConnection>(
        QDBusConnection::connectToBus(QString::fromStdString(address), "fake-watcher"));
    ASSERT_TRUE(watcherBus->registerVirtualObject("/StatusNotifierWatcher", &watcher));
  }
  void TearDown() override {
    DesktopTest::TearDown();
    if (!watcherBus) return;
    watcherBus->unregisterObject("/StatusNotifierWatcher");
    watcherBus.reset();
    QDBusConnection::disconnectFromBus("fake-watcher");
  }
  void StartWatcher() { ASSERT_TRUE(watcherBus->registerService("org.kde.StatusNotifierWatcher")); }
  void StopWatcher() { ASSERT_TRUE(watcherBus->unregisterService("org.kde.StatusNotifierWatcher")); }

  void StartInTray(const std::string& platform) {
    program = std::make_unique<QProcess>();
    QProcessEnvironment env = Environment(platform);
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(address));
    env.insert("WAYLAND_DEBUG", "client");
    program->setProcessEnvironment(env);
    program->setStandardErrorFile(QString::fromStdString(dir.File("program.err")));
    program->start(QString::fromStdString(dir.File("bin/scheduler")), {"--tray"});
    ASSERT_TRUE(program->waitForStarted(5000));
    ASSERT_TRUE(WaitFor([&] { return AlarmArmed(); }));
  }
  QVariant ItemProperty(const std::string& service, const char* name) {
    QDBusMessage get = QDBusMessage::createMethodCall(QString::fromStdString(service), "/StatusNotifierItem",
                                                      "org.freedesktop.DBus.Properties", "Get");
    get << QStringLiteral("org.kde.StatusNotifierItem") << QString::fromLatin1(name);
    QDBusMessage reply = watcherBus->call(get, QDBus::Block, 5000);
    if (reply.arguments().isEmpty()) return {};
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
  }
  // Whether the program's main window is on the screen now.
  bool WindowShown(const std::string& platform, std::size_t protocolMark) {
    if (platform == "wayland")
      return ReadFile(dir.File("program.err")).find("get_toplevel", protocolMark) != std::string::npos;
    QProcess search;
    search.setProcessEnvironment(Environment(platform));
    search.start("xdotool", {"search", "--onlyvisible", "--name", "^Scheduler"});
    search.waitForFinished(5000);
    return !search.readAllStandardOutput().trimmed().isEmpty();
  }

  PrivateBus bus;
  std::string address;
  FakeWatcher watcher;
  std::unique_ptr<QDBusConnection> watcherBus;
};

// "--tray" before the panel, as at the start of a session: the icon registers once the panel's
// watcher is there, again when it restarts, and a click on it shows the window; on Wayland and
// on X alike.
TEST_F(TrayWatcherTest, APanelThatComesLaterAndRestartsGetsTheIcon) {
  for (const std::string platform : {"wayland", "xcb"}) {
    SCOPED_TRACE(platform);
    watcher.items.clear();
    if (platform == "wayland" && !StartWeston()) {
      std::printf("skipped on Wayland: weston is not installed or did not start\n");
      continue;
    }
    if (platform == "xcb") {
      if (!XDisplay::Available() || QStandardPaths::findExecutable("xdotool").isEmpty()) {
        std::printf("skipped on X: Xvfb or xdotool is not installed\n");
        continue;
      }
      xName = x.Start();
      ASSERT_FALSE(xName.empty());
    }
    fs::remove(dir.File("driver.log"));
    StartInTray(platform);
    WaitFor([] { return false; }, 1000);
    EXPECT_TRUE(watcher.items.empty());
    ASSERT_FALSE(WindowShown(platform, 0)) << "--tray starts hidden";

    StartWatcher();
    ASSERT_TRUE(WaitFor([&] { return watcher.items.size() == 1; }, 10000)) << "the item registers with the panel";
    const std::string item = watcher.items[0];
    EXPECT_TRUE(ToolTipTitle(qvariant_cast<QDBusArgument>(ItemProperty(item, "ToolTip"))).startsWith("Scheduler"));
    EXPECT_GT(WholeImages(qvariant_cast<QDBusArgument>(ItemProperty(item, "IconPixmap"))), 0) << "the program's icon";

    StopWatcher();
    WaitFor([] { return false; }, 300);
    StartWatcher();
    ASSERT_TRUE(WaitFor([&] { return watcher.items.size() == 2; }, 10000)) << "and again after the panel restarts";
    EXPECT_EQ(watcher.items[1], item);

    const std::size_t mark = ReadFile(dir.File("program.err")).size();
    QDBusMessage click = QDBusMessage::createMethodCall(QString::fromStdString(item), "/StatusNotifierItem",
                                                        "org.kde.StatusNotifierItem", "Activate");
    click << 0 << 0;
    watcherBus->call(click, QDBus::Block, 5000);
    EXPECT_TRUE(WaitFor([&] { return WindowShown(platform, mark); }, 10000)) << "a click shows the window";

    StopWatcher();
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(10000));
    if (platform == "wayland") wayland.Stop();
  }
}

// With the panel there from the start Qt's own icon serves, alone; when the panel restarts it
// registers again, once.
TEST_F(TrayWatcherTest, APanelThatRestartsKeepsQtsIcon) {
  if (!XDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  xName = x.Start();
  ASSERT_FALSE(xName.empty());
  StartWatcher();
  StartInTray("xcb");
  ASSERT_TRUE(WaitFor([&] { return watcher.items.size() == 1; }, 10000));
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(watcher.items.size(), 1u) << "one icon, not Qt's and the program's own";
  StopWatcher();
  WaitFor([] { return false; }, 300);
  StartWatcher();
  EXPECT_TRUE(WaitFor([&] { return watcher.items.size() == 2; }, 10000)) << "registered again after the restart";
  WaitFor([] { return false; }, 500);
  EXPECT_EQ(watcher.items.size(), 2u) << "once";
}

// On a Wayland desktop with no notification area at all, "--tray" (which hides as OK does)
// says once that the program runs on.
TEST_F(TrayWatcherTest, HiddenOnWaylandWithoutANotificationAreaSaysSo) {
  if (!StartWeston()) GTEST_SKIP() << "weston is not installed or did not start";
  FakeNotifications notifications;
  ASSERT_TRUE(watcherBus->registerService("org.freedesktop.Notifications"));
  ASSERT_TRUE(watcherBus->registerVirtualObject("/org/freedesktop/Notifications", &notifications));
  StartInTray("wayland");
  EXPECT_TRUE(WaitFor([&] { return notifications.summaries.size() == 1; }, 10000));
  WaitFor([] { return false; }, 500);
  ASSERT_EQ(notifications.summaries.size(), 1u);
  EXPECT_EQ(notifications.summaries[0], "Scheduler is still running");
  watcherBus->unregisterObject("/org/freedesktop/Notifications");
}

// Both programs name the desktop file "scheduler" as their Wayland app id: the desktop shows
// the program's icon and name for the main window and the message window alike.
TEST_F(DesktopTest, BothProgramsNameTheirDesktopFile) {
  if (!StartWeston()) GTEST_SKIP() << "weston is not installed or did not start";
  WriteFile(dir.File("bin/SCHEDULE.INI"),
            "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=2\nwakeup=0\ncommandline=Stretch\nEventID=1\n");
  for (const char* name : {"scheduler", "NOTIVOX.EXE"}) {
    SCOPED_TRACE(name);
    const std::string log = dir.File(std::string(name) + ".protocol");
    program = std::make_unique<QProcess>();
    QProcessEnvironment env = Environment("wayland");
    env.insert("WAYLAND_DEBUG", "client");
    program->setProcessEnvironment(env);
    program->setStandardErrorFile(QString::fromStdString(log));
    program->start(QString::fromStdString(dir.File(std::string("bin/") + name)),
                   std::string(name) == "scheduler" ? QStringList{} : QStringList{"1"});
    ASSERT_TRUE(program->waitForStarted(5000));
    EXPECT_TRUE(WaitFor([&] { return ReadFile(log).find("set_app_id(") != std::string::npos; }, 10000));
    EXPECT_NE(ReadFile(log).find("set_app_id(\"scheduler\")"), std::string::npos);
    program->terminate();
    program->waitForFinished(5000);
  }
}

// The tree that tests/atspi/tree.py prints of the main window and, after "----", with the
// editor open: what a screen reader needs of both.
void ExpectTheTreeScreenReadersNeed(const std::string& tree) {
  const std::string main = tree.substr(0, tree.find("----"));
  const std::string editor = tree.substr(std::min(tree.size(), tree.find("----")));
  auto has = [](const std::string& text, const std::string& line) {
    return ("\n" + text).find("\n" + line) != std::string::npos;
  };
  EXPECT_TRUE(has(main, "  frame|Scheduler")) << "the main window is a frame:\n" << main;
  // The list: a table with a row for each event, a cell for each column of its line and the
  // headings above the list as its columns' headers.
  EXPECT_TRUE(has(main,
                  "    table|Events|\n"
                  "      columns|Description|Frequency|When|\n"
                  "      descriptions|Description|Frequency|When|\n"
                  "      selected rows|0|\n"
                  "      row 0|table cell|first|table cell|Every day|table cell|8:00 AM|\n"
                  "      row 1|table cell|second|table cell|Every hour|table cell|30 minutes past every hour|\n"))
      << main;
  EXPECT_TRUE(has(main, "      table column header|When|")) << "the headers are the table's own:\n" << main;
  EXPECT_TRUE(has(editor, "  dialog|")) << "the editor is a dialog:\n" << editor;
  // Each group holds the controls it frames; the controls outside stay the dialog's.
  EXPECT_TRUE(has(editor,
                  "    panel|Action|\n"
                  "      radio button|Run a program|\n"
                  "      radio button|Show a message|\n"
                  "      radio button|Suspend the computer|\n"
                  "    label|Command line:|"))
      << editor;
  EXPECT_TRUE(has(editor, "    panel|Schedule|\n      combo box|")) << editor;
  EXPECT_TRUE(has(editor, "    text|Description|")) << editor;
  EXPECT_TRUE(has(editor, "    push button|OK|")) << editor;
  EXPECT_EQ(tree.find("[parent:"), std::string::npos) << "every node names the parent it is found under:\n" << tree;
  for (const char* name : {"Hour", "Minute", "AM/PM"}) {
    EXPECT_TRUE(has(editor, std::string("      text|") + name + "|")) << name << "\n" << editor;
    EXPECT_TRUE(has(editor, std::string("      spin button|") + name + "|value=")) << name << "\n" << editor;
  }
  EXPECT_NE(editor.find(" min=0 max=59"), std::string::npos) << "the minute's range:\n" << editor;
  EXPECT_NE(editor.find(" min=1 max=12"), std::string::npos) << "the hour's range on the 12-hour clock:\n" << editor;
}

// A screen reader's script (tests/atspi) run against the program on the given platform, both
// on a private session bus of their own where at-spi2-core is activated; its output.
class ScreenReaderTest : public DesktopTest {
protected:
  void SetUp() override {
    DesktopTest::SetUp();
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "dbus-daemon is not installed";
    QProcess probe;
    probe.start(kPython, {"-c", "import pyatspi"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
      GTEST_SKIP() << "pyatspi (python3-pyatspi) is not installed";
    WriteFile(dir.File("bin/SCHEDULE.INI"),
              "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=1\ncommandline=x\ndescription=first\nEventID=1\n"
              "[Event2]\nfrequency=1\nMinute=30\naction=2\ncommandline=hello\ndescription=second\nEventID=2\n");
  }

  void RunScript(const std::string& platform, const QStringList& arguments, std::string* output) {
    PrivateBus bus;
    const std::string address = bus.Start(dir.File("session_bus_" + platform));
    ASSERT_FALSE(address.empty());
    QProcessEnvironment env = Environment(platform);
    env.insert("DBUS_SESSION_BUS_ADDRESS", QString::fromStdString(address));
    env.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    program = std::make_unique<QProcess>();
    program->setProcessEnvironment(env);
    program->start(QString::fromStdString(dir.File("bin/scheduler")), QStringList{});
    ASSERT_TRUE(program->waitForStarted(5000));
    QProcess reader;
    reader.setProcessEnvironment(env);
    reader.start(kPython, QStringList{SCHEDULER_SOURCE_DIR "/tests/atspi/" + arguments.first()} + arguments.mid(1));
    ASSERT_TRUE(reader.waitForFinished(60000));
    *output = reader.readAllStandardOutput().toStdString();
    ASSERT_EQ(reader.exitCode(), 0) << *output << reader.readAllStandardError().toStdString();
    program->terminate();
    ASSERT_TRUE(program->waitForFinished(10000));
  }

  static constexpr const char* kPython = "/usr/bin/python3";
};

// What a screen reader reads of the main window and the editor, through a real AT-SPI bus
// (at-spi2-core, activated on a private session bus) and pyatspi: the windows' roles, the
// event list as a table of its lines' columns under the window's headings, the group boxes
// holding the controls they frame, the time fields' names and the spin buttons' values with
// their ranges.
TEST_F(ScreenReaderTest, TheWindowsRolesNamesValuesGroupsAndTheEventTable) {
  for (const std::string platform : {"xcb", "wayland"}) {
    SCOPED_TRACE(platform);
    if (!StartDisplay(platform)) continue;
    std::string tree;
    RunScript(platform, {"tree.py", "Scheduler", "New"}, &tree);
    if (HasFatalFailure()) return;
    ExpectTheTreeScreenReadersNeed(tree);
  }
}

// Behind the open editor the main window takes no action from a screen reader, as it takes
// none from the keyboard or the mouse: no second editor over the event the first one edits, no
// other line selected under it.
TEST_F(ScreenReaderTest, TheMainWindowBehindTheEditorTakesNoActions) {
  if (!StartDisplay("xcb")) GTEST_SKIP() << "Xvfb is not installed";
  std::string said;
  RunScript("xcb", {"behind_modal.py", "Scheduler", "Edit", "Copy,New,Delete", "Events"}, &said);
  if (HasFatalFailure()) return;
  EXPECT_NE(said.find("before|acts|"), std::string::npos) << said;
  for (const char* name : {"Copy", "New", "Delete"})
    EXPECT_NE(said.find(std::string("behind|") + name + "|actions 0|done False|"), std::string::npos) << said;
  EXPECT_NE(said.find("select row 1|False|\nselected rows|0|"), std::string::npos) << said;
  EXPECT_NE(said.find("dialogs|1|"), std::string::npos) << said;
}

// The focus in the event list as a screen reader hears of it (on X, where xdotool presses the
// keys): the list, then the first cell of the line the Down key moves to, then the next control.
TEST_F(ScreenReaderTest, TheFocusMovesThroughTheEventTableByItsLines) {
  if (!XDisplay::Available()) GTEST_SKIP() << "Xvfb is not installed";
  xName = x.Start();
  ASSERT_FALSE(xName.empty());
  std::string events;
  RunScript("xcb", {"focus.py", "Scheduler", "Events"}, &events);
  if (HasFatalFailure()) return;
  EXPECT_EQ(events.find("focus|table|Events|frame|Scheduler"), 0u) << events;
  EXPECT_NE(events.find("\nfocus|table cell|second|table|Events|\nfocus|push button|New power event|frame|"),
            std::string::npos)
      << events;
}

}  // namespace
