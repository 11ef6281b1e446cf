// The power driver that reaches the computer: its alarm settings set a real wake-up alarm, command
// 3 suspends through the login manager, command 10 wakes the screen.
#pragma once

#include "companions/power_driver/driver_protocol.h"

#include <ctime>
#include <optional>
#include <string>

struct RealDriverOptions {
  // The real-time clocks; one with a "wakealarm" file can wake the computer.
  std::string rtcClassPath = "/sys/class/rtc";
  // The wakealarm file used; empty: that of the first wake-capable clock under rtcClassPath.
  std::string wakealarmPath;
  bool useAlarmTimer = true;  // try a CLOCK_REALTIME_ALARM timer before the RTC file

  // SCHEDULE_RTC_WAKEALARM names the wakealarm file (the wake-capable clock); SCHEDULE_RTC_CLASS
  // another folder of clocks; SCHEDULE_ALARM_TIMER=0 keeps the driver off the alarm timer, so
  // that it goes to the file.
  static RealDriverOptions FromEnvironment();
};

// How the driver asks the session to suspend (command 3) and to wake the screen (command 10). A
// driver without them refuses command 3 and leaves the screen as it is.
struct SessionPowerCalls {
  bool (*suspend)() = nullptr;  // true when the suspend was asked for
  void (*wakeScreen)() = nullptr;
};

// The wakealarm file of the first real-time clock under classPath (rtc0 before rtc1) that has
// one; empty when none has.
std::string FindWakeAlarmFile(const std::string& classPath);

class RealPowerDriver : public PowerDriverProtocol {
public:
  enum class AlarmKind { None, Timer, Rtc };

  // Wake-up is offered only where a wake-capable real-time clock exists: an alarm timer alone
  // (virtual machines, containers) is made without complaint but wakes nothing.
  RealPowerDriver(RealDriverOptions options, SessionPowerCalls session);
  ~RealPowerDriver() override;
  RealPowerDriver(const RealPowerDriver&) = delete;
  RealPowerDriver& operator=(const RealPowerDriver&) = delete;

protected:
  DriverAnswer Command(DWORD number, DWORD value) override;
  DriverAnswer Read(DWORD selector, DWORD value) override;
  DriverAnswer Write(DWORD selector, DWORD value) override;

private:
  // The alarm fields in the order minute, hour, day, month, year, as BCD words.
  struct AlarmFields {
    DWORD minute = 0, hour = 0, day = 0, month = 0, year = 0;
    DWORD* Field(DWORD selector);
  };

  bool ArmAlarm();
  bool DisarmAlarm();
  std::optional<std::time_t> ArmedMoment() const;
  AlarmFields FieldsOfArmedAlarm(std::time_t moment) const;

  RealDriverOptions options_;
  SessionPowerCalls session_;
  AlarmKind kind_ = AlarmKind::None;
  int timerFd_ = -1;
  AlarmFields written_;                 // what the last writes set, for the next command 4
  AlarmFields armedFields_;             // the fields that our own alarm was armed with
  std::optional<std::time_t> armedAt_;  // the moment of our own alarm
};

// The driver with the session's calls over the D-Bus: the login manager suspends, the session's
// screen saver wakes the screen.
void RegisterRealPowerDriver(RealDriverOptions options);
// The driver with the given calls. With none, a program that only asks whether the computer can
// be woken (the command line) links no D-Bus: the calls above are then left out of its link.
void RegisterRealPowerDriver(RealDriverOptions options, SessionPowerCalls session);
