// The message program and the desktop: a fake notification service on a private session bus
// receives the notification of a message (summary, body, sound hint, actions); its "Snooze"
// action adds the one-time message event ten minutes later to SCHEDULE.INI, "Show" keeps the
// window; without a notification service the program shows its window as before.
#include "platform/profile.h"
#include "support/private_bus.h"
#include "support/test_support.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs NOTIVOX.EXE as a process of its own against a fake org.freedesktop.Notifications service
// that lives in the test process on a private bus. The program's calls reach FakeNotifications,
// which records and answers them, and the tests poll that record. In the other direction Invoke
// sends an action signal, and its effect is read from SCHEDULE.INI or from the state of the
// process. RegisterService has to come before StartProgram, since a program that finds no service
// shows only its window. The bus is shared by the whole suite, while the folder, the fake and the
// process belong to one test.
const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";
// Each Notify gets this same id as its answer, so one ActionInvoked signal addresses all the
// programs running at that moment.
constexpr uint kId = 42;

// Events are handled during the wait because this process also plays the service. With
// EXPECT_FALSE and a short time it serves as a check that something does not happen.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 8000) {
  return WaitWithEvents(condition, timeoutMs);
}

// Records the calls and answers them as a notification daemon does.
class FakeNotifications : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // False tells QtDBus that the message was not handled, and it answers the caller with an
    // error.
    if (message.interface() != kInterface) return false;
    {
      // The call is stored before its reply goes out, so a caller that has its answer is already
      // in the record. The lock covers only the vector and is released before sending.
      std::lock_guard<std::mutex> guard(lock);
      calls.push_back(message);
    }
    // The reply types matter to the caller: a string list for the capabilities, an unsigned id for
    // Notify and an empty reply for the rest, such as CloseNotification.
    if (message.member() == "GetCapabilities")
      connection.send(message.createReply(QVariant(capabilities)));
    else if (message.member() == "Notify")
      connection.send(message.createReply(QVariant::fromValue(kId)));
    else
      connection.send(message.createReply());
    return true;
  }
  // Returns copies made under the lock, so a result stays valid while further calls arrive.
  std::vector<QDBusMessage> Calls(const QString& member) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<QDBusMessage> found;
    for (const QDBusMessage& call : calls)
      if (call.member() == member) found.push_back(call);
    return found;
  }
  // Without "body-markup" the body is expected as plain text. A test that adds it does so before
  // RegisterService, when no call can be reading the list.
  QStringList capabilities{"body", "actions", "sound"};

private:
  std::mutex lock;
  std::vector<QDBusMessage> calls;
};

class MessageNotificationTest : public ::testing::Test {
protected:
  // Starts one bus for the suite. An empty address means there is none, and SetUp then skips each
  // test.
  static void SetUpTestSuite() {
    bus = new PrivateSessionBus;
    busAddress = bus->Address();
    if (busAddress.isEmpty()) return;
  }
  static void TearDownTestSuite() {
    delete bus;
    bus = nullptr;
  }

  void SetUp() override {
    if (busAddress.isEmpty()) GTEST_SKIP() << "no dbus-daemon for a private bus";
    // The program is given only an event number and no path, so its copy is placed beside the
    // SCHEDULE.INI it has to work on.
    fs::copy_file(fs::path(SCHEDULER_BIN_DIR) / "NOTIVOX.EXE", dir.File("NOTIVOX.EXE"));
    // The message has four lines, one more than the notification carries, and "&" and "<daily>"
    // show where escaping happens. EventID=7 makes the snoozed copy's 8 predictable.
    WriteFile(Ini(), std::string("[Event1]\nfrequency=2\nHour=10\nMinute=30\naction=2\nwakeup=1\n"
                                 "description=Stand-up <daily>\ncommandline=") +
                         EncodeProfileValue("Meet in room 4 & bring notes\nsecond line\nthird line\nfourth line") +
                         "\nEventID=7\n");
  }
  void TearDown() override {
    // Some tests end with the window still open, so the process is killed and waited for before
    // its service and folder go away. After a skipped SetUp nothing has started and this does
    // nothing.
    if (program.state() != QProcess::NotRunning) {
      program.kill();
      program.waitForFinished(5000);
    }
    // The bus outlives the test, so the path and the name are given back for the next test. The
    // block also ends the local connection object before the named connection is closed below.
    if (registered) {
      QDBusConnection service(kConnection);
      service.unregisterObject(kPath);
      service.unregisterService(kService);
    }
    QDBusConnection::disconnectFromBus(kConnection);
  }

  std::string Ini() const { return dir.File("SCHEDULE.INI"); }

  void RegisterService() {
    // A named connection of its own, looked up again by kConnection in Invoke and TearDown, keeps
    // the fake off the desktop's session bus.
    QDBusConnection service = QDBusConnection::connectToBus(busAddress, kConnection);
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerService(kService));
    ASSERT_TRUE(service.registerVirtualObject(kPath, &fake));
    // Set only after all three steps worked, so TearDown takes back nothing that was not
    // registered.
    registered = true;
  }
  // An empty display means the offscreen platform. With a display the platform variable is
  // removed, so that an inherited value cannot keep the window off that screen.
  void StartProgram(const std::string& display = "") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (display.empty()) {
      env.insert("QT_QPA_PLATFORM", "offscreen");
    } else {
      env.remove("QT_QPA_PLATFORM");
      env.insert("DISPLAY", QString::fromStdString(display));
    }
    env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
    // The C locale keeps the button labels in English, and UTC keeps the stored hour independent
    // of the machine.
    env.insert("LC_ALL", "C");
    env.insert("TZ", "UTC");
    for (const char* path : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
                             "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1"})
      if (fs::exists(path)) {
        env.insert("LD_PRELOAD", path);
        // The "@" lets the clock run on from this moment. A snooze within the next 40 seconds
        // still counts from 10:30 and is stored as 10:40.
        env.insert("FAKETIME", "@2001-03-05 10:30:20");
        env.insert("NO_FAKE_STAT", "1");  // the system's font caches keep their true times
        // Remembers that the library was found, since the stored time can be compared with fixed
        // numbers only then.
        faked = true;
      }
    program.setProcessEnvironment(env);
    program.start(QString::fromStdString(dir.File("NOTIVOX.EXE")), {"1"});
    ASSERT_TRUE(program.waitForStarted(5000));
  }
  void Invoke(const QString& action) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "ActionInvoked");
    signal << kId << action;
    // Sent over the fake's own connection, so the signal comes from the owner of the service name.
    ASSERT_TRUE(QDBusConnection(kConnection).send(signal));
  }

  static constexpr const char* kConnection = "fake-notifications";
  static inline PrivateSessionBus* bus = nullptr;
  static inline QString busAddress;
  TempDir dir;
  FakeNotifications fake;
  bool registered = false;
  bool faked = false;
  QProcess program;
};

// Ten message programs snoozed at one moment: each stores its event, none overwrites another's.
TEST_F(MessageNotificationTest, TenSnoozesAtOnceKeepTenEvents) {
  RegisterService();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("DBUS_SESSION_BUS_ADDRESS", busAddress);
  env.insert("LC_ALL", "C");
  env.insert("TZ", "UTC");
  // QProcess can be neither copied nor moved, so the vector holds pointers.
  std::vector<std::unique_ptr<QProcess>> programs;
  for (int i = 0; i < 10; ++i) {
    programs.push_back(std::make_unique<QProcess>());
    programs.back()->setProcessEnvironment(env);
    programs.back()->start(QString::fromStdString(dir.File("NOTIVOX.EXE")), {"1"});
  }
  // All ten must have notified before the one signal goes out; a program that came later would
  // miss it and never end.
  ASSERT_TRUE(WaitFor([&] { return fake.Calls("Notify").size() == 10; }, 20000)) << "ten notifications";
  // One signal: every program of the id answers it at the same moment.
  Invoke("snooze");
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const auto& program : programs)
          if (program->state() != QProcess::NotRunning) return false;
        return true;
      },
      20000));
  int events = 0;
  while (ReadProfileString(Ini(), "Event" + std::to_string(events + 1), "frequency", "none") != "none") ++events;
  // The count above stops at the first section without a frequency. An overwritten event would
  // leave fewer than 1 + 10.
  EXPECT_EQ(events, 11) << "the event and ten snoozes";
  std::set<std::string> ids;
  // The set drops duplicates, so 11 entries mean that no two programs took the same EventID.
  for (int n = 1; n <= events; ++n) ids.insert(ReadProfileString(Ini(), "Event" + std::to_string(n), "EventID", ""));
  EXPECT_EQ(ids.size(), 11u);
}

TEST_F(MessageNotificationTest, NotificationCarriesTheMessageAndSnoozeAddsItTenMinutesLater) {
  RegisterService();
  StartProgram();
  ASSERT_TRUE(WaitFor([&] { return fake.Calls("Notify").size() == 1; })) << "the notification";
  const QVariantList notify = fake.Calls("Notify")[0].arguments();
  // The eight arguments come in the order of the desktop notification standard; the 0 in the
  // second replaces no earlier notification.
  ASSERT_EQ(notify.size(), 8);
  EXPECT_EQ(notify[0].toString(), "Scheduler");
  EXPECT_EQ(notify[1].toUInt(), 0u);
  EXPECT_EQ(notify[2].toString(), "scheduler");
  EXPECT_EQ(notify[3].toString(), "Stand-up <daily>") << "the event's description";
  EXPECT_EQ(notify[4].toString(), "Meet in room 4 & bring notes\nsecond line\nthird line") << "the first lines";
  // Keys and labels alternate. Invoke sends back the key, such as "snooze", not the label.
  EXPECT_EQ(notify[5].toStringList(), (QStringList{"show", "Show", "snooze", "Snooze 10 minutes"}));
  // A map nested in the message arrives still packed as a D-Bus argument and has to be unpacked by
  // the cast.
  const QVariantMap hints = qdbus_cast<QVariantMap>(notify[6]);
  EXPECT_EQ(hints.value("sound-name").toString(), "message-new-instant");
  // -1 leaves the display time to the service.
  EXPECT_EQ(notify[7].toInt(), -1);

  // "Show" brings the window forward and ends nothing.
  Invoke("show");
  // Waits 800 ms for an exit that must not come; the next line checks that no event was added
  // either.
  EXPECT_FALSE(WaitFor([&] { return program.state() == QProcess::NotRunning; }, 800));
  EXPECT_EQ(ReadProfileString(Ini(), "Event2", "frequency", "none"), "none");

  Invoke("snooze");
  ASSERT_TRUE(WaitFor([&] { return program.state() == QProcess::NotRunning; })) << "the snooze answers the message";
  EXPECT_EQ(program.exitCode(), 0);
  ASSERT_EQ(fake.Calls("CloseNotification").size(), 1u) << "the notification is taken back";
  EXPECT_EQ(fake.Calls("CloseNotification")[0].arguments().value(0).toUInt(), kId);
  // The copy is a one-time event with the full four-line message, not the three lines shown, and
  // the wake setting of Event1. Its EventID is one above the 7 in the file.
  const std::pair<const char*, std::string> expected[] = {
      {"frequency", "0"},
      {"action", "2"},
      {"wakeup", "1"},
      {"day", "-1"},
      {"description", "Stand-up <daily>"},
      {"commandline", "Meet in room 4 & bring notes\nsecond line\nthird line\nfourth line"},
      {"EventID", "8"}};
  for (const auto& [key, value] : expected) EXPECT_EQ(ReadProfileString(Ini(), "Event2", key, "none"), value) << key;
  // Under the real clock the stored moment cannot be known beforehand, so it is compared only with
  // the faked 10:30 plus ten minutes.
  if (faked) {
    const std::pair<const char*, const char*> moment[] = {
        {"Hour", "10"}, {"Minute", "40"}, {"date", "5"}, {"month", "3"}, {"year", "1"}};
    for (const auto& [key, value] : moment) EXPECT_EQ(ReadProfileString(Ini(), "Event2", key, "none"), value) << key;
  }
  EXPECT_EQ(ReadProfileString(Ini(), "Event1", "description", ""), "Stand-up <daily>") << "the event itself stays";
}

// On a real display with a window manager: "Show" brings the minimised window back.
TEST_F(MessageNotificationTest, ShowBringsTheWindowForward) {
  for (const char* tool : {"Xvfb", "openbox", "xdotool"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  XDisplay x;
  const std::string display = x.Start();
  ASSERT_FALSE(display.empty());
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display));
  QProcess manager;
  manager.setProcessEnvironment(env);
  manager.start("openbox", {});
  auto xdotool = [&](const QStringList& arguments) {
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start("xdotool", arguments);
    tool.waitForFinished(5000);
    return tool.readAllStandardOutput().trimmed().toStdString();
  };
  // The search prints the ids of matching windows on the screen, so empty output means none is
  // visible. The anchors keep other titles that contain this text out.
  auto visible = [&] {
    return !xdotool({"search", "--onlyvisible", "--name", "^Stand-up <daily> - Message$"}).empty();
  };
  QThread::msleep(500);  // the window manager takes the screen
  RegisterService();
  StartProgram(display);
  // The first window of a program on a fresh display can take long on a loaded machine.
  ASSERT_TRUE(WaitFor([&] { return fake.Calls("Notify").size() == 1 && visible(); }, 30000));
  // Searched without the visibility filter, for the id that the minimise command needs.
  const std::string window = xdotool({"search", "--name", "^Stand-up <daily> - Message$"});
  xdotool({"windowminimize", "--sync", QString::fromStdString(window)});
  // Without this step the last check could pass on a window that had never left the screen.
  ASSERT_TRUE(WaitFor([&] { return !visible(); })) << "minimised";
  Invoke("show");
  EXPECT_TRUE(WaitFor([&] { return visible(); })) << "shown again";
  // The window manager ends while its display still runs; x is destroyed only when the test
  // returns.
  manager.terminate();
  manager.waitForFinished(5000);
}

TEST_F(MessageNotificationTest, AServiceThatReadsMarkupGetsTheTextEscaped) {
  fake.capabilities << "body-markup";
  RegisterService();
  StartProgram();
  ASSERT_TRUE(WaitFor([&] { return fake.Calls("Notify").size() == 1; }));
  // Only the "&" of the body changes, and the cut to three lines stays the same.
  EXPECT_EQ(fake.Calls("Notify")[0].arguments()[4].toString(),
            "Meet in room 4 &amp; bring notes\nsecond line\nthird line");
  EXPECT_EQ(fake.Calls("Notify")[0].arguments()[3].toString(), "Stand-up <daily>") << "the summary is plain text";
}

TEST_F(MessageNotificationTest, WithoutANotificationServiceTheWindowStaysAlone) {
  const std::string before = ReadFile(Ini());
  // RegisterService is left out on purpose: the bus answers, but nobody owns the service name.
  StartProgram();
  // Running out the 1.5 s is the expected result, and TearDown then ends the program.
  EXPECT_FALSE(program.waitForFinished(1500)) << "the window shows and waits for the user";
  EXPECT_EQ(ReadFile(Ini()), before);
}

}  // namespace
