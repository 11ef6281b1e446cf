// Power notifications from a fake login manager on a private bus: the delay locks, the suspend
// and resume messages in order, the sleep lock let go for the sleep and taken again after it,
// and a shut-down: the handler runs while the shutdown lock is still held.
#include "platform/power_notifications.h"
#include "platform/window.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// The names under which logind is reached on the system bus. The fake has to own exactly these on
// the private bus for its locks and signals to be found.
const char kService[] = "org.freedesktop.login1";
const char kPath[] = "/org/freedesktop/login1";
const char kInterface[] = "org.freedesktop.login1.Manager";

// Runs the event loop until the condition holds or five seconds have passed.
bool WaitFor(const std::function<bool()>& condition) {
  QElapsedTimer waited;
  waited.start();
  while (!condition() && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  // Asked once more after the loop, so a condition that came true in the last round of events
  // still counts.
  return condition();
}

// For showing that something does not happen: there is no condition to wait for, so the full time
// is always spent.
void RunEventsFor(int milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// True once every copy of the pipe's write end is closed.
bool WriteEndClosed(int readEnd) {
  pollfd entry{readEnd, POLLIN, 0};
  // With a timeout of 0 this only looks. An open write end without data gives 0, and so does a
  // negative descriptor, which poll ignores; both read as not closed.
  if (poll(&entry, 1, 0) <= 0) return false;
  char byte;
  // A result of 0 is end of file, which a pipe reports once no writer is left. A waiting byte
  // would give 1.
  return read(readEnd, &byte, 1) == 0;
}

// Answers Inhibit with the write end of a fresh pipe and keeps the read end, so a test can see
// when the program lets its lock go.
class FakeLogin1 : public QDBusVirtualObject {
public:
  ~FakeLogin1() override {
    for (int fd : readEnds) close(fd);
  }
  QString introspect(const QString&) const override { return {}; }
  // Whatever is not an Inhibit call on the manager interface is declined with false, as is a call
  // for which no pipe could be made.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.interface() != kInterface || message.member() != "Inhibit") return false;
    int ends[2];
    // Close-on-exec keeps a child process from inheriting a write end, which would make a released
    // lock look held. Non-blocking keeps the later read from hanging.
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    {
      // Both lists grow under one lock, so entry i of one always belongs to entry i of the other.
      // ReadEnd depends on that.
      std::lock_guard<std::mutex> guard(lock);
      calls.push_back(message.arguments());
      readEnds.push_back(ends[0]);
    }
    // The descriptor object duplicates the write end. Once the fake's own copy is closed below,
    // end of file depends on the program letting go.
    connection.send(message.createReply(QVariant::fromValue(QDBusUnixFileDescriptor(ends[1]))));
    close(ends[1]);  // the reply holds its own copy
    return true;
  }
  // The Inhibit calls for one kind of lock ("sleep", "shutdown").
  std::vector<QVariantList> Calls(const QString& what = "sleep") {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<QVariantList> of;
    for (const QVariantList& call : calls)
      if (!call.isEmpty() && call[0].toString() == what) of.push_back(call);
    return of;
  }
  // The read end of the n-th lock of that kind.
  int ReadEnd(std::size_t n, const QString& what = "sleep") {
    std::lock_guard<std::mutex> guard(lock);
    // n is counted down only on calls of the wanted kind, because the decrement comes last in the
    // condition. For sleep, shutdown, sleep, asking for sleep lock 1 returns the third entry.
    // Without a match the result is -1.
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (!calls[i].isEmpty() && calls[i][0].toString() == what && n-- == 0) return readEnds.at(i);
    return -1;
  }

private:
  // Guards both lists, since requests may be answered on another thread than the one running the
  // test.
  std::mutex lock;
  std::vector<QVariantList> calls;
  std::vector<int> readEnds;
};

// Records the event codes of power messages in the order they arrive and answers TRUE, which for a
// suspend query means consent. Other messages go to the base class.
class PowerWindow : public CWnd {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_POWERBROADCAST) return CWnd::WindowProc(message, wParam, lParam);
    events.push_back(wParam);
    return TRUE;
  }
  std::vector<WPARAM> events;
};

// One private bus for the whole suite: the system bus address is taken once per process.
class PowerNotificationsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    // Each early return leaves busAddress empty, and SetUp then skips the tests instead of failing
    // them.
    if (daemon.isEmpty()) return;
    folder = new TempDir;
    bus = new QProcess;
    const QString address = QString::fromStdString("unix:path=" + folder->File("system_bus"));
    // Without forking, the daemon stays the direct child of this process, so it can be terminated
    // at the end. The printed address also tells that it is ready.
    bus->start(daemon, {"--session", "--nofork", "--print-address", "--address=" + address});
    if (!bus->waitForReadyRead(10000)) return;
    busAddress = QString::fromUtf8(bus->readLine()).trimmed();
    setenv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.toUtf8().constData(), 1);
  }
  static void TearDownTestSuite() {
    if (bus) {
      // The daemon is stopped before its folder is deleted, because its socket lies in there.
      bus->terminate();
      bus->waitForFinished(5000);
    }
    delete bus;
    delete folder;
    bus = nullptr;
    folder = nullptr;
  }

  void SetUp() override {
    if (busAddress.isEmpty()) GTEST_SKIP() << "no dbus-daemon for a private bus";
    ASSERT_TRUE(window.Create("power"));
  }
  void TearDown() override {
    // Stopped first, as the notifications hold a pointer to the window destroyed below. The
    // handler is dropped next, because it refers to local variables of a test body that has
    // already ended.
    StopPowerNotifications();
    SetShutdownHandler(nullptr);
    // Not every test registers the fake, and a skipped one never gets that far. The object must
    // leave the bus before login1 is destroyed with the fixture.
    if (registered) {
      QDBusConnection service(kServiceConnection);
      service.unregisterObject(kPath);
      service.unregisterService(kService);
    }
    // Frees the connection name, so the next test can open a new connection under it.
    QDBusConnection::disconnectFromBus(kServiceConnection);
    window.DestroyWindow();
  }

  void RegisterFakeLogin1() {
    // The fake gets a connection of its own, so it meets the program as a separate peer on the
    // bus.
    QDBusConnection service = QDBusConnection::connectToBus(busAddress, kServiceConnection);
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerService(kService));
    ASSERT_TRUE(service.registerVirtualObject(kPath, &login1));
    registered = true;
  }
  // True announces the coming sleep and false the return from it.
  void EmitPrepareForSleep(bool goingToSleep) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "PrepareForSleep");
    signal << goingToSleep;
    ASSERT_TRUE(QDBusConnection(kServiceConnection).send(signal));
  }
  void EmitPrepareForShutdown(bool goingDown) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, "PrepareForShutdown");
    signal << goingDown;
    ASSERT_TRUE(QDBusConnection(kServiceConnection).send(signal));
  }

  static constexpr const char* kServiceConnection = "fake-login1";
  static inline TempDir* folder = nullptr;
  static inline QProcess* bus = nullptr;
  static inline QString busAddress;
  FakeLogin1 login1;
  bool registered = false;
  PowerWindow window;
};

TEST_F(PowerNotificationsTest, SleepAndResumeReachTheWindowAroundTheDelayLock) {
  RegisterFakeLogin1();
  StartPowerNotifications(&window);

  // Inhibit carries four texts: what is held, who holds it, why, and the mode.
  ASSERT_TRUE(WaitFor([&] { return login1.Calls().size() == 1; }));
  const QVariantList inhibit = login1.Calls()[0];
  ASSERT_EQ(inhibit.size(), 4);
  EXPECT_EQ(inhibit[0].toString(), "sleep");
  EXPECT_EQ(inhibit[1].toString(), "Scheduler");
  EXPECT_FALSE(inhibit[2].toString().isEmpty()) << "the reason logind shows";
  EXPECT_EQ(inhibit[3].toString(), "delay");
  // Leaves time for a lock that is wrongly released straight away to show up as closed.
  RunEventsFor(200);
  EXPECT_FALSE(WriteEndClosed(login1.ReadEnd(0))) << "the lock is kept until the sleep";
  EXPECT_TRUE(window.events.empty());

  EmitPrepareForSleep(true);
  ASSERT_TRUE(WaitFor([&] { return window.events.size() == 2; }));
  // One signal produces two messages, the query first and the suspend after it.
  EXPECT_EQ(window.events, (std::vector<WPARAM>{PBT_APMQUERYSUSPEND, PBT_APMSUSPEND}));
  EXPECT_TRUE(WaitFor([&] { return WriteEndClosed(login1.ReadEnd(0)); })) << "the sleep may go on";
  RunEventsFor(100);
  EXPECT_EQ(login1.Calls().size(), 1u) << "no new lock while asleep";

  EmitPrepareForSleep(false);
  ASSERT_TRUE(WaitFor([&] { return window.events.size() == 3; }));
  EXPECT_EQ(window.events.back(), PBT_APMRESUMESUSPEND);
  ASSERT_TRUE(WaitFor([&] { return login1.Calls().size() == 2; })) << "the lock is taken again";
  EXPECT_EQ(login1.Calls()[1][3].toString(), "delay");
  RunEventsFor(100);
  EXPECT_FALSE(WriteEndClosed(login1.ReadEnd(1)));

  // A second resume notice takes no second lock while one is held.
  EmitPrepareForSleep(false);
  // The fourth event proves that the notice was handled, so the unchanged number of locks is not
  // just a matter of timing.
  ASSERT_TRUE(WaitFor([&] { return window.events.size() == 4; }));
  RunEventsFor(100);
  EXPECT_EQ(login1.Calls().size(), 2u);

  StopPowerNotifications();
  EXPECT_TRUE(WaitFor([&] { return WriteEndClosed(login1.ReadEnd(1)); })) << "stopping lets the lock go";
  // Sent while the fake is still on the bus, so silence can only come from the stop.
  EmitPrepareForSleep(true);
  RunEventsFor(200);
  EXPECT_EQ(window.events.size(), 4u) << "nothing after the stop";
}

TEST_F(PowerNotificationsTest, AShutdownRunsTheHandlerBeforeItsLockGoes) {
  RegisterFakeLogin1();
  int handled = 0;
  // Starts as false, so the check further down passes only if the handler ran and found the pipe
  // still open.
  bool lockHeldDuringHandler = false;
  SetShutdownHandler([&] {
    ++handled;
    lockHeldDuringHandler = !WriteEndClosed(login1.ReadEnd(0, "shutdown"));
  });
  StartPowerNotifications(&window);

  // Waits for both locks together, so the test does not depend on which is requested first.
  ASSERT_TRUE(WaitFor([&] { return login1.Calls("shutdown").size() == 1 && login1.Calls("sleep").size() == 1; }));
  const QVariantList inhibit = login1.Calls("shutdown")[0];
  EXPECT_EQ(inhibit[1].toString(), "Scheduler");
  EXPECT_FALSE(inhibit[2].toString().isEmpty());
  EXPECT_EQ(inhibit[3].toString(), "delay") << "a delay lock: the shut-down waits, it is not refused";
  RunEventsFor(200);
  EXPECT_FALSE(WriteEndClosed(login1.ReadEnd(0, "shutdown")));

  EmitPrepareForShutdown(true);
  ASSERT_TRUE(WaitFor([&] { return handled == 1; }));
  EXPECT_TRUE(lockHeldDuringHandler) << "the shut-down waits for the handler";
  EXPECT_TRUE(WaitFor([&] { return WriteEndClosed(login1.ReadEnd(0, "shutdown")); })) << "then it may go on";
  EXPECT_TRUE(window.events.empty()) << "a shut-down is no suspend";
  EXPECT_FALSE(WriteEndClosed(login1.ReadEnd(0, "sleep"))) << "the sleep lock stays";

  // Called off: the lock is taken again.
  EmitPrepareForShutdown(false);
  ASSERT_TRUE(WaitFor([&] { return login1.Calls("shutdown").size() == 2; }));
  // Calling the shut-down off renews the lock but must not run the handler again.
  EXPECT_EQ(handled, 1);
}

TEST_F(PowerNotificationsTest, WithoutTheLoginManagerNothingHappens) {
  // The bus is running but nobody owns the login manager's name, so the start must cope with
  // requests that cannot be answered.
  StartPowerNotifications(&window);
  RunEventsFor(300);
  EXPECT_TRUE(window.events.empty());
  StopPowerNotifications();
  StopPowerNotifications();  // stopping twice is harmless
}

}  // namespace
