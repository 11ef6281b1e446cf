// The requests the program sends to the power driver, read in order from the simulated driver's
// record, and the device table that carries them.
#include "companions/power_driver/power_driver_install.h"
#include "companions/power_driver/simulated_driver.h"
#include "core/settings.h"
#include "engine/calendar.h"
#include "engine/next_occurrence.h"
#include "platform/device.h"
#include "power/power_driver.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Record = std::vector<DriverExchange>;

// A write as the simulated driver answers it: the value comes back, no failure.
DriverExchange Wrote(DWORD selector, DWORD value) { return {DRIVER_OP_WRITE, selector, value, value, 0}; }
// A read; sent is what the block's Value word held before, answered the setting.
DriverExchange Read(DWORD selector, DWORD sent, DWORD answered) {
  // The fields are operation, function, value sent, value answered and flags. The flags are 0
  // here, so a failing read has to be written out in full.
  return {DRIVER_OP_READ, selector, sent, answered, 0};
}
// The command number takes the place of the selector, and the value comes back as it was sent.
DriverExchange Command(DWORD number, DWORD value) { return {DRIVER_OP_COMMAND, number, value, value, 0}; }

std::string Describe(const Record& record) {
  std::string text;
  char line[80];
  for (const DriverExchange& e : record) {
    // Five words of at most 10 characters ("0xFFFFFFFF") and 8 more for separators and line end
    // make 58, so 80 bytes are enough.
    std::snprintf(line, sizeof line, "0x%X 0x%X 0x%X -> 0x%X 0x%X\n", e.operation, e.function, e.valueSent,
                  e.valueAnswered, e.flagsAnswered);
    text += line;
  }
  return text;
}

// Sets an environment variable for the scope, and puts the old value back.
class EnvScope {
public:
  EnvScope(const char* name, const char* value) : name_(name) {
    // The old value is copied, because the pointer from getenv may no longer hold after setenv. An
    // empty optional means the variable was not set, which differs from set to nothing.
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value, 1);
  }
  // Scopes on the same variable undo each other in reverse order: the inner one restores the outer
  // one's value, then the outer one restores the original.
  ~EnvScope() {
    if (old_)
      setenv(name_.c_str(), old_->c_str(), 1);
    else
      unsetenv(name_.c_str());
  }

private:
  std::string name_;
  std::optional<std::string> old_;
};

class PowerDriverTest : public ::testing::Test {
protected:
  // The driver has to be registered before OpenPowerDriver, which looks it up in the device table
  // by name. The shared pointer lets the test read the record and change settings while the
  // program's code talks through the handle.
  PowerDriverTest() : driver(RegisterSimulatedPowerDriver()) {
    DriverHandle = OpenPowerDriver();
    // The order is month, day, year, hour, minute: 14 March 1997, 7:05.
    NextWakeMoment = {3, 14, 1997, 7, 5};
  }
  ~PowerDriverTest() override {
    // The handle is closed before the driver leaves the table. A test may already have set it to
    // the invalid value, in which case there is nothing to close.
    if (DriverHandle != INVALID_HANDLE_VALUE) CloseHandle(DriverHandle);
    DriverHandle = INVALID_HANDLE_VALUE;
    RegisterDeviceDriver(POWER_DRIVER_NAME, nullptr);
  }
  // The alarm as the program's own arming leaves it, with the record cleared.
  void ArmOwnAlarm() {
    // Arming also shortens NextWakeMoment.year to 97, the form in which a later disarm compares it
    // with the driver's answer.
    ArmWakeAlarm();
    driver->ClearRecord();
  }
  std::shared_ptr<SimulatedPowerDriver> driver;
};

TEST_F(PowerDriverTest, ArmWritesEachFieldInBcdThenArmsThenSendsCommand4InTheSameBlock) {
  ASSERT_NE(DriverHandle, INVALID_HANDLE_VALUE);
  ArmWakeAlarm();
  // In BCD each decimal digit fills four bits, so day 14 is sent as 0x14 and year 97 as 0x97. The
  // armed switch is written after the five fields, so the alarm is never on with half a moment.
  // The closing command carries 1 because that is what the last write left in the Value word.
  const Record expected = {Wrote(SETTING_WAKE_MINUTE, 0x05), Wrote(SETTING_WAKE_HOUR, 0x07),
                           Wrote(SETTING_WAKE_DAY, 0x14),    Wrote(SETTING_WAKE_MONTH, 0x03),
                           Wrote(SETTING_WAKE_YEAR, 0x97),   Wrote(SETTING_WAKE_ARMED, 1),
                           Command(DRIVER_CMD_ALARM_SET, 1)};
  EXPECT_EQ(driver->Record(), expected) << Describe(driver->Record());
  EXPECT_EQ(NextWakeMoment.year, 97u) << "the stored year becomes its two-digit form";
  EXPECT_EQ(driver->Setting(SETTING_WAKE_ARMED), 1u);
}

TEST_F(PowerDriverTest, AlarmYearIsTheTwoDigitYearInBcd) {
  const std::pair<DWORD, DWORD> cases[] = {{2000, 0x00}, {2005, 0x05}, {1999, 0x99}, {2037, 0x37}};
  for (auto [year, bcd] : cases) {
    driver->ClearRecord();
    // The full year is set again in each round, since arming cuts it to two digits.
    NextWakeMoment = {12, 31, year, 23, 59};
    ArmWakeAlarm();
    Record record = driver->Record();
    ASSERT_EQ(record.size(), 7u);
    // The seven exchanges are minute, hour, day, month, year, switch and command, so index 4 is
    // the year and index 3 the month.
    EXPECT_EQ(record[4], Wrote(SETTING_WAKE_YEAR, bcd)) << year;
    EXPECT_EQ(record[0], Wrote(SETTING_WAKE_MINUTE, 0x59)) << year;
    EXPECT_EQ(record[3], Wrote(SETTING_WAKE_MONTH, 0x12)) << year;
  }
}

// The alarm counts as the program's own only if all five fields match NextWakeMoment. That moment
// must therefore still be the one last armed when the disarm runs.
TEST_F(PowerDriverTest, DisarmReadsBackTheOwnAlarmInTheReusedBlockAndSwitchesItOff) {
  ArmOwnAlarm();
  DisarmOwnWakeAlarm();
  // Each read is sent with the Value word the previous answer left in the block.
  const Record expected = {Read(SETTING_WAKE_ARMED, 0, 1),       Read(SETTING_WAKE_MINUTE, 1, 0x05),
                           Read(SETTING_WAKE_HOUR, 0x05, 0x07),  Read(SETTING_WAKE_DAY, 0x07, 0x14),
                           Read(SETTING_WAKE_MONTH, 0x14, 0x03), Read(SETTING_WAKE_YEAR, 0x03, 0x97),
                           Wrote(SETTING_WAKE_ARMED, 0)};
  EXPECT_EQ(driver->Record(), expected) << Describe(driver->Record());
  EXPECT_EQ(driver->Setting(SETTING_WAKE_ARMED), 0u);
}

TEST_F(PowerDriverTest, AnAlarmHoldingAnyOtherMomentIsLeftArmed) {
  struct Case {
    const char* differs;
    DWORD minute, hour, day, month, year;
  };
  // Each row changes one field of 14 March 97, 7:05, so a comparison that left out a field would
  // switch off that row's alarm.
  const Case cases[] = {{"minute", 6, 7, 14, 3, 97},
                        {"hour", 5, 8, 14, 3, 97},
                        {"day", 5, 7, 15, 3, 97},
                        {"month", 5, 7, 14, 4, 97},
                        {"year", 5, 7, 14, 3, 98}};
  NextWakeMoment = {3, 14, 97, 7, 5};  // as the program's last arming left it
  for (const Case& c : cases) {
    driver->ArmForeignAlarm(c.minute, c.hour, c.day, c.month, c.year);
    driver->ClearRecord();
    DisarmOwnWakeAlarm();
    Record record = driver->Record();
    // One read for the switch and five for the fields: even a wrong minute, the first field, does
    // not cut the reading short.
    EXPECT_EQ(record.size(), 6u) << c.differs << ": six reads and no write\n" << Describe(record);
    EXPECT_EQ(driver->Setting(SETTING_WAKE_ARMED), 1u) << c.differs;
  }
}

TEST_F(PowerDriverTest, DisarmStopsAtAnAlarmThatIsOff) {
  DisarmOwnWakeAlarm();
  // The switch answers 0, so the fields are not read and nothing is written.
  EXPECT_EQ(driver->Record(), (Record{Read(SETTING_WAKE_ARMED, 0, 0)}));
  driver->SetSetting(SETTING_WAKE_ARMED, 2);
  driver->ClearRecord();
  DisarmOwnWakeAlarm();
  EXPECT_EQ(driver->Record().size(), 1u) << "only 1 means armed";
}

// The refresh brings the alarm up to date in this order.
void Refresh() {
  // This has to come first: it compares the driver's alarm with NextWakeMoment, which the walk may
  // replace. The other way round, the program would not recognise its own alarm.
  DisarmOwnWakeAlarm();
  ComputeNextMoments();
  // The check is needed because a walk without a wake-up event leaves the old NextWakeMoment in
  // place, and arming would set it again.
  if (WakePending == 1) ArmWakeAlarm();
}

TEST_F(PowerDriverTest, RefreshArmsTheEarliestWakeEventAndLaterSwitchesItOffWhenNoneIsLeft) {
  TempDir dir;
  ProgramPathsScope paths(dir.path());
  FixedClock clock(2001, 3, 5, 7, 0, 30);
  // This fixture does not fill the month table by itself, and the walk needs it.
  FillDaysInMonth();
  WriteFile(IniPath,
            "[Event1]\nfrequency=2\nhour=9\nminute=15\nstatus=1\nwakeup=1\n"
            "[Event2]\nfrequency=2\nhour=8\nminute=0\nstatus=1\nwakeup=1\n"
            "[Event3]\nfrequency=2\nhour=7\nminute=30\nstatus=1\nwakeup=0\n");
  Refresh();
  Record record = driver->Record();
  // One read that finds the alarm off, then the seven exchanges of arming. The 7:30 event is
  // earlier but does not wake, so the alarm is set for 8:00.
  ASSERT_EQ(record.size(), 8u) << Describe(record);
  EXPECT_EQ(record[0], Read(SETTING_WAKE_ARMED, 0, 0));
  const Record armed(record.begin() + 1, record.end());
  const Record expected = {Wrote(SETTING_WAKE_MINUTE, 0x00), Wrote(SETTING_WAKE_HOUR, 0x08),
                           Wrote(SETTING_WAKE_DAY, 0x05),    Wrote(SETTING_WAKE_MONTH, 0x03),
                           Wrote(SETTING_WAKE_YEAR, 0x01),   Wrote(SETTING_WAKE_ARMED, 1),
                           Command(DRIVER_CMD_ALARM_SET, 1)};
  EXPECT_EQ(armed, expected) << Describe(armed);

  // Both wake-up events disabled: the next refresh switches the alarm off and arms nothing.
  WriteFile(IniPath,
            "[Event1]\nfrequency=2\nhour=9\nminute=15\nstatus=0\nwakeup=1\n"
            "[Event2]\nfrequency=2\nhour=8\nminute=0\nstatus=0\nwakeup=1\n"
            "[Event3]\nfrequency=2\nhour=7\nminute=30\nstatus=1\nwakeup=0\n");
  driver->ClearRecord();
  Refresh();
  record = driver->Record();
  ASSERT_FALSE(record.empty());
  // Six reads and the write that switches off. The walk in the first refresh left 8:00 in
  // NextWakeMoment, so the alarm is recognised as the program's own although its event is now
  // disabled.
  EXPECT_EQ(record.size(), 7u) << Describe(record);
  EXPECT_EQ(record.back(), Wrote(SETTING_WAKE_ARMED, 0));
  EXPECT_EQ(driver->Setting(SETTING_WAKE_ARMED), 0u);
}

TEST_F(PowerDriverTest, WakeSupportNeedsValue1AndNoFailureFlag) {
  EXPECT_EQ(QueryWakeSupport(), 1);
  EXPECT_EQ(driver->Record(), (Record{Read(SETTING_WAKE_SUPPORTED, 0, 1)}));
  driver->SetSetting(SETTING_WAKE_SUPPORTED, 2);
  EXPECT_EQ(QueryWakeSupport(), 0);
  driver->SetWakeSupported(false);
  EXPECT_EQ(QueryWakeSupport(), 0);
  // Support is restored first, so that only the failure flag can be the reason for the 0 below.
  driver->SetWakeSupported(true);
  driver->FailReads(SETTING_WAKE_SUPPORTED);
  driver->ClearRecord();
  EXPECT_EQ(QueryWakeSupport(), 0) << "Value 1 with Flags bit 0 set";
  EXPECT_EQ(driver->Record(), (Record{{DRIVER_OP_READ, SETTING_WAKE_SUPPORTED, 0, 1, DRIVER_FLAG_FAILED}}));
}

TEST_F(PowerDriverTest, FastSuspendGivesTheValueWordAndCommandsSendTheirNumber) {
  driver->SetFastSuspendMode(0x25);
  // The word is passed on as it comes, without BCD decoding: 0x25 stays 0x25.
  EXPECT_EQ(QueryFastSuspend(), 0x25u);
  PowerCommand(DRIVER_CMD_WAKE_SCREEN);
  PowerCommand(DRIVER_CMD_SUSPEND);
  // The commands go out with value 0, not with the 0x25 just read, so each request starts from a
  // fresh block.
  EXPECT_EQ(driver->Record(), (Record{Read(SETTING_FAST_SUSPEND, 0, 0x25), Command(DRIVER_CMD_WAKE_SCREEN, 0),
                                      Command(DRIVER_CMD_SUSPEND, 0)}));
}

TEST_F(PowerDriverTest, WithoutADriverEveryRequestIsQuiet) {
  driver->SetFastSuspendMode(1);
  // This alarm has the very moment that NextWakeMoment holds once shortened, so a disarm that did
  // reach the driver would switch it off.
  driver->ArmForeignAlarm(5, 7, 14, 3, 97);
  CloseHandle(DriverHandle);  // a closed handle and the invalid one alike
  // The list copies the closed handle's value before the loop starts to overwrite DriverHandle.
  for (HANDLE handle : {DriverHandle, INVALID_HANDLE_VALUE}) {
    DriverHandle = handle;
    NextWakeMoment = {3, 14, 1997, 7, 5};
    EXPECT_EQ(QueryWakeSupport(), 0);
    EXPECT_EQ(QueryFastSuspend(), 0u);
    EXPECT_EQ(PowerCommand(DRIVER_CMD_SUSPEND), FALSE);
    ArmWakeAlarm();
    // The year is shortened even when no request gets through, so a disarm always compares
    // two-digit years.
    EXPECT_EQ(NextWakeMoment.year, 97u);
    DisarmOwnWakeAlarm();
    EXPECT_TRUE(driver->Record().empty()) << Describe(driver->Record());
  }
  EXPECT_EQ(driver->Setting(SETTING_WAKE_ARMED), 1u);
  DriverHandle = INVALID_HANDLE_VALUE;
}

TEST_F(PowerDriverTest, DeviceNamesMatchWithoutCaseAndOtherPathsFail) {
  HANDLE lower = CreateFileA("\\\\.\\vexalink.vxd", 0, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(lower, INVALID_HANDLE_VALUE);
  EXPECT_NE(lower, DriverHandle) << "every open has its own handle";
  EXPECT_TRUE(CloseHandle(lower));
  EXPECT_FALSE(CloseHandle(lower)) << "a handle closes once";
  // In turn: an unknown device, the name without its prefix, the prefix without a name, a slash
  // path, and a different prefix.
  for (const char* path : {"\\\\.\\OTHER.VXD", "VEXALINK.VXD", "\\\\.\\", "/dev/VEXALINK.VXD", "\\\\?\\VEXALINK.VXD"})
    EXPECT_EQ(CreateFileA(path, 0, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE) << path;
  EXPECT_EQ(CreateFileA(nullptr, 0, 0, nullptr, CREATE_NEW, 0, nullptr), INVALID_HANDLE_VALUE);
}

TEST_F(PowerDriverTest, AFailedCallLeavesTheBuffersUntouched) {
  unsigned char block[DRIVER_REQUEST_SIZE];
  // The fill byte and the 77 make any write by a refused call visible.
  std::memset(block, 0xAB, sizeof block);
  DWORD returned = 77;
  EXPECT_FALSE(DeviceIoControl(INVALID_HANDLE_VALUE, DRIVER_CONTROL_CODE, block, sizeof block, block, sizeof block,
                               &returned, nullptr));
  // The driver refuses blocks of another size and other control codes without writing either.
  EXPECT_FALSE(DeviceIoControl(DriverHandle, DRIVER_CONTROL_CODE, block, sizeof block - 1, block, sizeof block - 1,
                               &returned, nullptr));
  EXPECT_FALSE(DeviceIoControl(DriverHandle, 2, block, sizeof block, block, sizeof block, &returned, nullptr));
  for (unsigned char byte : block) ASSERT_EQ(byte, 0xAB);
  EXPECT_EQ(returned, 77u);
  // Refused calls do not enter the record either.
  EXPECT_TRUE(driver->Record().empty());
}

TEST_F(PowerDriverTest, BlockWordsAreLittleEndianInOrder) {
  // The function is the first word, the value the third (byte 8) and the operation the fourth
  // (byte 12). Low bytes come first, so 0x5748 lies in memory as 48 57, and the write operation as
  // 08 23.
  DriverRequest request{0x5748, 0, 0x07, DRIVER_OP_WRITE, 0, 0, 0};
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&request);
  EXPECT_EQ(bytes[0], 0x48);
  EXPECT_EQ(bytes[1], 0x57);
  EXPECT_EQ(bytes[8], 0x07);
  EXPECT_EQ(bytes[12], 0x08);
  EXPECT_EQ(bytes[13], 0x23);
  DriverWords words = DecodeDriverBlock(&request);
  EXPECT_EQ(words.function, 0x5748u);
  EXPECT_EQ(words.operation, DRIVER_OP_WRITE);
}

TEST(PowerDriverBcd, EncodesAndDecodesTwoDigits) {
  for (DWORD v = 0; v < 100; ++v) EXPECT_EQ(FromBcd(ToBcd(v)), v);
  EXPECT_EQ(ToBcd(45), 0x45u);
  EXPECT_EQ(FromBcd(0x97), 97u);
  // The high digit counts ten and the low one is added unchecked: 1 * 10 + 10 = 20.
  EXPECT_EQ(FromBcd(0x1A), 20u) << "a digit above 9 is taken as it comes";
  EXPECT_EQ(TwoDigitYear(1997), 97u);
  EXPECT_EQ(TwoDigitYear(2000), 0u);
  // 1900 and 2000 both give 0, so the century cannot be recovered from the alarm.
  EXPECT_EQ(TwoDigitYear(1900), 0u);
}

// The variables must be set before InstallPowerDriver, which chooses and configures the driver
// from them. The alarm is armed although wake support was answered with 0: ArmWakeAlarm does not
// ask, so that decision lies with its caller.
TEST(PowerDriverInstall, SimulatedDriverLogsEveryRequestAndAnswersWithoutWakeSupport) {
  TempDir dir;
  const std::string log = dir.File("driver.log");
  EnvScope kind("SCHEDULE_DRIVER", "simulated");
  EnvScope logPath("SCHEDULE_DRIVER_LOG", log.c_str());
  EnvScope wake("SCHEDULE_DRIVER_WAKE", "0");
  InstallPowerDriver();
  DriverHandle = OpenPowerDriver();
  ASSERT_NE(DriverHandle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(QueryWakeSupport(), 0);
  NextWakeMoment = {3, 14, 1997, 7, 5};
  ArmWakeAlarm();
  PowerCommand(DRIVER_CMD_WAKE_SCREEN);
  CloseHandle(DriverHandle);
  DriverHandle = INVALID_HANDLE_VALUE;
  // Each line holds operation, function, value sent, value answered and flags, in the order of the
  // calls: the support query, the seven exchanges of arming, then the screen command.
  EXPECT_EQ(ReadFile(log),
            "0x2307 0x5348 0x0 0x0 0x0\n"
            "0x2308 0x574E 0x5 0x5 0x0\n"
            "0x2308 0x5748 0x7 0x7 0x0\n"
            "0x2308 0x5744 0x14 0x14 0x0\n"
            "0x2308 0x574D 0x3 0x3 0x0\n"
            "0x2308 0x5759 0x97 0x97 0x0\n"
            "0x2308 0x5741 0x1 0x1 0x0\n"
            "0x2306 0x4 0x1 0x1 0x0\n"
            "0x2306 0xA 0x0 0x0 0x0\n");
  // The device table outlives the test, so the driver is taken out again.
  RegisterDeviceDriver(POWER_DRIVER_NAME, nullptr);
}

TEST(PowerDriverInstall, NoneLeavesTheDriverUnopenable) {
  EnvScope kind("SCHEDULE_DRIVER", "simulated");
  InstallPowerDriver();
  HANDLE handle = OpenPowerDriver();
  EXPECT_NE(handle, INVALID_HANDLE_VALUE);
  CloseHandle(handle);
  EnvScope none("SCHEDULE_DRIVER", "none");
  // The first installation left a driver in the table, so this shows that "none" removes it and
  // does not merely add nothing.
  InstallPowerDriver();
  EXPECT_EQ(OpenPowerDriver(), INVALID_HANDLE_VALUE);
}

TEST(PowerBroadcast, SuspendQueryStopsBothTimersAndResumesStartTheCatchUp) {
  struct Case {
    WPARAM event;
    bool kill1, kill4, set4;
  };
  // The suspend query stops both timers and starts none. The three resume events stop timer 1 and
  // start timer 4. The remaining events, including the unknown number 99, touch no timer.
  const Case cases[] = {{PBT_APMQUERYSUSPEND, true, true, false},
                        {PBT_APMRESUMECRITICAL, true, false, true},
                        {PBT_APMRESUMESUSPEND, true, false, true},
                        {PBT_APMRESUMESTANDBY, true, false, true},
                        {PBT_APMSUSPEND, false, false, false},
                        {PBT_APMPOWERSTATUSCHANGE, false, false, false},
                        {PBT_APMQUERYSUSPENDFAILED, false, false, false},
                        {99, false, false, false}};
  for (const Case& c : cases) {
    PowerBroadcastAction action = PowerBroadcastRule(c.event);
    EXPECT_EQ(action.killTimer1, c.kill1) << c.event;
    EXPECT_EQ(action.killTimer4, c.kill4) << c.event;
    EXPECT_EQ(action.setTimer4, c.set4) << c.event;
    // The period is filled in even when timer 4 is not to be started, so a caller must go by
    // setTimer4 and not by the period.
    EXPECT_EQ(action.timer4Period, 3000u);
    // For the suspend query TRUE is the answer that grants the request.
    EXPECT_EQ(action.result, TRUE) << c.event;
  }
}

}  // namespace
