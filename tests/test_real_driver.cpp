// The driver that reaches the computer: its alarm through a plain file standing in for the RTC's
// wakealarm, through an alarm timer where this process may have one, and its suspend through a
// fake login manager on a private bus.
#include "companions/power_driver/power_driver_install.h"
#include "companions/power_driver/real_driver.h"
#include "engine/next_occurrence.h"
#include "platform/device.h"
#include "platform/timebase.h"
#include "power/power_driver.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace {

// One request straight to the opened driver.
DriverRequest Ask(DWORD operation, DWORD function, DWORD value = 0) {
  // Zeroed first, so fields the caller does not set go out as 0.
  DriverRequest block{};
  block.Function = function;
  block.Operation = operation;
  block.Value = value;
  // The same block is request and reply, so after the call Value and Flags hold what the driver
  // put there. The tests recognise a refusal by Flags, not by the result of this call.
  DeviceIoControl(DriverHandle, DRIVER_CONTROL_CODE, &block, sizeof block, &block, sizeof block, &BytesReturned,
                  nullptr);
  return block;
}

// The wakealarm file holds its moment as decimal seconds; the tests add the line end themselves.
std::string Seconds(TimeValue value) { return std::to_string(value); }

// The driver handle and the driver registration are global, so the fixture opens and closes them
// around each test. The wakealarm file does not exist until a test creates it, which lets a test
// start without a clock.
class RealDriverTest : public ::testing::Test {
protected:
  // The destructor body runs before the members are destroyed, so the driver is closed while its
  // folder still exists.
  ~RealDriverTest() override { Close(); }
  // Opens a driver that uses the file, not the alarm timer.
  void Open(bool useAlarmTimer = false) {
    // Lets a test call Open again after changing the files, without leaving the earlier handle
    // open.
    Close();
    RealDriverOptions options;
    options.wakealarmPath = wakealarm;
    options.useAlarmTimer = useAlarmTimer;
    RegisterRealPowerDriver(options);
    DriverHandle = OpenPowerDriver();
    ASSERT_NE(DriverHandle, INVALID_HANDLE_VALUE);
  }
  // Can be called repeatedly: the handle is reset to INVALID_HANDLE_VALUE, so it is closed only
  // once. The handle goes first, then the registration is replaced by null.
  void Close() {
    if (DriverHandle != INVALID_HANDLE_VALUE) CloseHandle(DriverHandle);
    DriverHandle = INVALID_HANDLE_VALUE;
    RegisterDeviceDriver(POWER_DRIVER_NAME, nullptr);
  }
  TempDir dir;
  // Must stay below dir, because members are initialised in order of declaration and this one uses
  // dir.
  const std::string wakealarm = dir.File("wakealarm");
};

TEST_F(RealDriverTest, WakeSupportNeedsAWritableWakealarmWhenNoAlarmTimerIsUsed) {
  Open();
  EXPECT_EQ(QueryWakeSupport(), 0) << "no wakealarm file";
  Ask(DRIVER_OP_WRITE, SETTING_WAKE_MINUTE, 0x05);
  EXPECT_EQ(Ask(DRIVER_OP_COMMAND, DRIVER_CMD_ALARM_SET).Flags & DRIVER_FLAG_FAILED, DRIVER_FLAG_FAILED)
      << "nothing to arm";
  WriteFile(wakealarm, "");
  Open();
  EXPECT_EQ(QueryWakeSupport(), 1);
  EXPECT_EQ(QueryFastSuspend(), 0u);
}

TEST_F(RealDriverTest, ArmClearsTheRtcFirstThenWritesTheLocalMomentInSeconds) {
  // A FIFO shows every write in turn, as the RTC sees them.
  ASSERT_EQ(mkfifo(wakealarm.c_str(), 0600), 0);
  // Opening the FIFO for reading and writing does not wait for a second party and keeps a reader
  // present, so the driver's writes neither block nor fail for lack of one. O_NONBLOCK makes the
  // read below return an error instead of hanging if nothing was written.
  int reader = open(wakealarm.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  Open();
  // The order is month, day, year, hour, minute: 15 June 2031, 07:05.
  NextWakeMoment = {6, 15, 2031, 7, 5};
  ArmWakeAlarm();
  char text[128] = {};
  ssize_t length = read(reader, text, sizeof text - 1);
  close(reader);
  ASSERT_GT(length, 0);
  // The leading 0 matters on a real clock, where the kernel refuses a new wake alarm while another
  // is still set.
  EXPECT_EQ(std::string(text), "0\n" + Seconds(MakeTimeValue(2031, 6, 15, 7, 5, 0)) + "\n");
}

TEST_F(RealDriverTest, OwnAlarmReadsBackAndIsSwitchedOff) {
  WriteFile(wakealarm, "");
  Open();
  NextWakeMoment = {6, 15, 2031, 7, 5};
  ArmWakeAlarm();
  // A plain file keeps only the last write, so the clearing 0 that the FIFO test sees is gone
  // here.
  EXPECT_EQ(ReadFile(wakealarm), Seconds(MakeTimeValue(2031, 6, 15, 7, 5, 0)) + "\n");
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_ARMED).Value, 1u);
  // Date and time fields are binary-coded decimal: day 15 reads as 0x15, and 2031 as 0x31 without
  // its century.
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_DAY).Value, 0x15u);
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_YEAR).Value, 0x31u);
  DisarmOwnWakeAlarm();
  EXPECT_EQ(ReadFile(wakealarm), "0\n");
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_ARMED).Value, 0u);
}

TEST_F(RealDriverTest, OwnAlarmOnADayTheMonthLacksIsStillRecognisedAsOwn) {
  WriteFile(wakealarm, "");
  Open();
  NextWakeMoment = {4, 31, 2031, 8, 0};  // a monthly event on the 31st, in April
  ArmWakeAlarm();
  // 31 April rolls over to 1 May, 08:00. The clock then holds 1 May while NextWakeMoment still
  // says 31 April, so a plain comparison of the fields would take the program's own alarm for a
  // foreign one.
  EXPECT_EQ(ReadFile(wakealarm), Seconds(MakeTimeValue(2031, 5, 1, 8, 0, 0)) + "\n");
  DisarmOwnWakeAlarm();
  EXPECT_EQ(ReadFile(wakealarm), "0\n");
}

TEST_F(RealDriverTest, AlarmSetByAnotherProgramReadsAsItsLocalTimeAndIsLeftAlone) {
  const std::string foreign = Seconds(MakeTimeValue(2031, 6, 15, 7, 6, 0)) + "\n";
  WriteFile(wakealarm, foreign);
  Open();
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_ARMED).Value, 1u);
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_MINUTE).Value, 0x06u);
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_HOUR).Value, 0x07u);
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_DAY).Value, 0x15u);
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_MONTH).Value, 0x06u);
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_YEAR).Value, 0x31u);
  // One minute off the alarm in the file, 07:05 against 07:06, is enough to make it foreign. The
  // year is given with two digits here, and the second half shows that 31 matches an alarm in
  // 2031.
  NextWakeMoment = {6, 15, 31, 7, 5};
  DisarmOwnWakeAlarm();
  EXPECT_EQ(ReadFile(wakealarm), foreign);

  // The same moment as ours, left by an earlier run of the program, is ours to switch off.
  NextWakeMoment = {6, 15, 31, 7, 6};
  DisarmOwnWakeAlarm();
  EXPECT_EQ(ReadFile(wakealarm), "0\n");
}

TEST_F(RealDriverTest, FieldsThatNameNoMomentArmNothing) {
  WriteFile(wakealarm, "");
  Open();
  // Only the minute is wrong: 0x60 reads as minute 60, while the other fields name 07:00 hours on
  // 15 June 2031. The failure can therefore only come from the minute.
  const DWORD fields[][2] = {{SETTING_WAKE_MINUTE, 0x60},
                             {SETTING_WAKE_HOUR, 0x07},
                             {SETTING_WAKE_DAY, 0x15},
                             {SETTING_WAKE_MONTH, 0x06},
                             {SETTING_WAKE_YEAR, 0x31}};
  for (const auto& field : fields) Ask(DRIVER_OP_WRITE, field[0], field[1]);
  Ask(DRIVER_OP_WRITE, SETTING_WAKE_ARMED, 1);
  EXPECT_EQ(Ask(DRIVER_OP_COMMAND, DRIVER_CMD_ALARM_SET, 1).Flags, DRIVER_FLAG_FAILED) << "minute 60";
  // Still empty, so the refusal came before even the clearing 0 was written.
  EXPECT_EQ(ReadFile(wakealarm), "");
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_MINUTE).Value, 0x60u) << "an unarmed alarm reads as written";
  EXPECT_EQ(Ask(DRIVER_OP_WRITE, SETTING_WAKE_SUPPORTED, 1).Flags, DRIVER_FLAG_FAILED) << "read-only";
}

TEST_F(RealDriverTest, AlarmTimerIsArmedAndSwitchedOffWherePermitted) {
  // The kernel grants this clock only to processes with the wake alarm capability, so an ordinary
  // test run usually skips here.
  int probe = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
  if (probe < 0) GTEST_SKIP() << "this process may not use CLOCK_REALTIME_ALARM";
  close(probe);
  Open(true);  // no wakealarm file: no clock that could wake the computer, timer or not
  EXPECT_EQ(QueryWakeSupport(), 0);
  WriteFile(wakealarm, "");
  Open(true);
  EXPECT_EQ(QueryWakeSupport(), 1);
  NextWakeMoment = {6, 15, 2031, 7, 5};
  ArmWakeAlarm();
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_ARMED).Value, 1u);
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_HOUR).Value, 0x07u);
  DisarmOwnWakeAlarm();
  EXPECT_EQ(Ask(DRIVER_OP_READ, SETTING_WAKE_ARMED).Value, 0u);
  EXPECT_EQ(ReadFile(wakealarm), "") << "the timer never touches the RTC file";
}

// Wake-up is offered only where a real-time clock with a wake alarm exists: a machine without
// one (a virtual machine, a container) gets an alarm timer made without complaint, which wakes
// nothing. The clocks are looked for in the class folder, as in /sys/class/rtc.
TEST_F(RealDriverTest, WakeSupportNeedsAWakeCapableClockInTheClassFolder) {
  const std::string rtc = dir.File("rtc");
  struct Case {
    const char* what;
    std::vector<std::string> files;  // under the class folder
    bool useTimer;
    int supported;
    std::string chosen;  // the wakealarm file armed through, for the file's way
  };
  // The fifth case fixes the choice among several clocks: rtc0 has no wake alarm, and rtc2 must
  // win over rtc10. Sorted as text, rtc10 would come first, so the numbers have to be compared as
  // numbers.
  const Case cases[] = {
      {"no clock at all", {}, true, 0, ""},
      {"a clock without a wake alarm", {"rtc0/name"}, true, 0, ""},
      {"a clock with one, timer", {"rtc0/name", "rtc0/wakealarm"}, true, 1, ""},
      {"a clock with one, file", {"rtc0/wakealarm"}, false, 1, "rtc0/wakealarm"},
      {"the first wake-capable one", {"rtc0/name", "rtc10/wakealarm", "rtc2/wakealarm"}, false, 1, "rtc2/wakealarm"},
      {"other entries are not clocks", {"power/wakealarm"}, false, 0, ""},
  };
  const bool timerPossible = [] {
    int probe = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC);
    if (probe >= 0) close(probe);
    return probe >= 0;
  }();
  for (const Case& c : cases) {
    // Without the capability, a timer case that expects support cannot succeed. The timer cases
    // that expect 0 still run, as they hold either way.
    if (c.useTimer && !timerPossible && c.supported == 1) continue;
    // Starts from an empty class folder, or clocks of the previous case would still be found.
    std::filesystem::remove_all(rtc);
    std::filesystem::create_directories(rtc);
    for (const std::string& file : c.files) {
      std::filesystem::create_directories(std::filesystem::path(rtc + "/" + file).parent_path());
      WriteFile(rtc + "/" + file, "");
    }
    Close();
    // Open is not used because it sets wakealarmPath; here only the class folder is given, so the
    // driver has to find the clock itself.
    RealDriverOptions options;
    options.rtcClassPath = rtc;
    options.useAlarmTimer = c.useTimer;
    RegisterRealPowerDriver(options);
    DriverHandle = OpenPowerDriver();
    ASSERT_NE(DriverHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(QueryWakeSupport(), c.supported) << c.what;
    if (!c.chosen.empty()) {
      NextWakeMoment = {6, 15, 2031, 7, 5};
      ArmWakeAlarm();
      EXPECT_EQ(ReadFile(rtc + "/" + c.chosen), Seconds(MakeTimeValue(2031, 6, 15, 7, 5, 0)) + "\n") << c.what;
    }
  }
}

// The login manager's Suspend, recorded.
class FakeLogin1 : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false leaves the message unhandled, and Qt answers the caller with an error.
    if (message.interface() != "org.freedesktop.login1.Manager" || message.member() != "Suspend") return false;
    {
      // The lock protects calls, which Calls copies out under the same lock. The scope ends before
      // the reply is sent, so it is not held during the send.
      std::lock_guard<std::mutex> guard(lock);
      calls.push_back(message.arguments());
    }
    connection.send(message.createReply());
    return true;
  }
  QList<QVariantList> Calls() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }

private:
  std::mutex lock;
  QList<QVariantList> calls;
};

TEST_F(RealDriverTest, SuspendAsksTheLoginManagerWithoutInteraction) {
  const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
  if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon";
  QProcess bus;
  const QString address = QString::fromStdString("unix:path=" + dir.File("system_bus"));
  // With --nofork the daemon stays this process's child and can be stopped at the end. The
  // --session configuration lets an ordinary user own the login manager's name, which the system
  // configuration would not.
  bus.start(daemon, {"--session", "--nofork", "--print-address", "--address=" + address});
  ASSERT_TRUE(bus.waitForReadyRead(10000)) << "the private bus did not start";
  // The printed line shows that the bus is up and gives the full address to connect to.
  const QString listening = QString::fromUtf8(bus.readLine()).trimmed();
  // Has to come before the driver first connects to the system bus, because Qt keeps that
  // connection once it is made.
  setenv("DBUS_SYSTEM_BUS_ADDRESS", listening.toUtf8().constData(), 1);

  FakeLogin1 login1;
  {
    QDBusConnection service = QDBusConnection::connectToBus(listening, "fake-login1");
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerService("org.freedesktop.login1"));
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/login1", &login1));

    Open();
    EXPECT_EQ(PowerCommand(DRIVER_CMD_SUSPEND), TRUE);
    QElapsedTimer waited;
    waited.start();
    // PowerCommand may return before the message reaches the fake, so events are processed until a
    // call is recorded or five seconds pass.
    while (login1.Calls().isEmpty() && waited.elapsed() < 5000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const QList<QVariantList> calls = login1.Calls();
    ASSERT_EQ(calls.size(), 1);
    ASSERT_EQ(calls[0].size(), 1);
    // The single argument of Suspend says whether the login manager may ask the user for
    // authorisation; false forbids the question.
    EXPECT_EQ(calls[0][0], QVariant(false));

    // Waking the screen goes to the session bus; where nothing answers there, it is no failure.
    EXPECT_EQ(Ask(DRIVER_OP_COMMAND, DRIVER_CMD_WAKE_SCREEN).Flags, 0u);
    service.unregisterObject("/org/freedesktop/login1");
  }
  // Comes after the inner scope, so the service object is gone before its connection is closed,
  // and before the daemon is stopped.
  QDBusConnection::disconnectFromBus("fake-login1");
  bus.terminate();
  bus.waitForFinished(5000);
}

}  // namespace
