#include "companions/power_driver/real_driver.h"

#include "companions/power_driver/power_driver_install.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

bool WriteWakealarm(const std::string& path, long long seconds) {
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return false;
  char text[32];
  int length = std::snprintf(text, sizeof text, "%lld\n", seconds);
  bool written = write(fd, text, length) == length;
  return close(fd) == 0 && written;
}

// The moment the RTC's alarm holds; an empty file or 0 is an alarm that is off.
std::optional<std::time_t> ReadWakealarm(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  char text[32] = {};
  ssize_t length = read(fd, text, sizeof text - 1);
  close(fd);
  if (length <= 0) return std::nullopt;
  long long seconds = std::strtoll(text, nullptr, 10);
  if (seconds <= 0) return std::nullopt;
  return static_cast<std::time_t>(seconds);
}

// Local wall-clock fields (two-digit year from 2000) to a moment; nullopt for fields that name no
// moment at all.
std::optional<std::time_t> MomentOfFields(DWORD minute, DWORD hour, DWORD day, DWORD month, DWORD year) {
  if (minute > 59 || hour > 23 || day < 1 || day > 31 || month < 1 || month > 12 || year > 99) return std::nullopt;
  std::tm fields{};
  fields.tm_year = static_cast<int>(year) + 100;
  fields.tm_mon = static_cast<int>(month) - 1;
  fields.tm_mday = static_cast<int>(day);
  fields.tm_hour = static_cast<int>(hour);
  fields.tm_min = static_cast<int>(minute);
  fields.tm_isdst = -1;
  std::time_t moment = std::mktime(&fields);
  if (moment == static_cast<std::time_t>(-1)) return std::nullopt;
  return moment;
}

bool Send(const QDBusConnection& bus, const QDBusMessage& call) { return bus.isConnected() && bus.send(call); }

// The login manager suspends; it gives the sleep inhibitors their moment first. The reply is not
// waited for: it would come while the computer goes to sleep.
bool Suspend() {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.login1", "/org/freedesktop/login1",
                                                     "org.freedesktop.login1.Manager", "Suspend");
  call << false;  // not interactive: no password prompt
  return Send(QDBusConnection::systemBus(), call);
}

// Asks the session's screen saver to take this as the user's activity, so that the screen is on
// for the event. Where the session has none, nothing answers and nothing is started for it.
void WakeScreen() {
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                                                     "org.freedesktop.ScreenSaver", "SimulateUserActivity");
  call.setAutoStartService(false);
  Send(QDBusConnection::sessionBus(), call);
}

constexpr DriverAnswer Done(DWORD value) { return {value, 0}; }
constexpr DriverAnswer Failed(DWORD value) { return {value, DRIVER_FLAG_FAILED}; }

}  // namespace

RealDriverOptions RealDriverOptions::FromEnvironment() {
  RealDriverOptions options;
  if (const char* path = std::getenv("SCHEDULE_RTC_WAKEALARM")) options.wakealarmPath = path;
  if (const char* path = std::getenv("SCHEDULE_RTC_CLASS")) options.rtcClassPath = path;
  if (const char* timer = std::getenv("SCHEDULE_ALARM_TIMER")) options.useAlarmTimer = std::string(timer) != "0";
  return options;
}

DWORD* RealPowerDriver::AlarmFields::Field(DWORD selector) {
  switch (selector) {
    case SETTING_WAKE_MINUTE: return &minute;
    case SETTING_WAKE_HOUR: return &hour;
    case SETTING_WAKE_DAY: return &day;
    case SETTING_WAKE_MONTH: return &month;
    case SETTING_WAKE_YEAR: return &year;
    default: return nullptr;
  }
}

std::string FindWakeAlarmFile(const std::string& classPath) {
  std::vector<std::string> clocks;
  if (DIR* folder = opendir(classPath.c_str())) {
    while (dirent* entry = readdir(folder))
      if (std::strncmp(entry->d_name, "rtc", 3) == 0) clocks.push_back(entry->d_name);
    closedir(folder);
  }
  // rtc2 before rtc10.
  std::sort(clocks.begin(), clocks.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  for (const std::string& clock : clocks) {
    const std::string file = classPath + "/" + clock + "/wakealarm";
    struct stat info {};
    if (stat(file.c_str(), &info) == 0 && S_ISREG(info.st_mode)) return file;
  }
  return "";
}

RealPowerDriver::RealPowerDriver(RealDriverOptions options, SessionPowerCalls session)
    : options_(std::move(options)), session_(session) {
  if (options_.wakealarmPath.empty()) options_.wakealarmPath = FindWakeAlarmFile(options_.rtcClassPath);
  // Without a real-time clock that has a wake alarm nothing can wake the computer.
  if (options_.wakealarmPath.empty() || access(options_.wakealarmPath.c_str(), F_OK) != 0) return;
  // A timer on the alarm clock wakes the computer from suspend; it needs CAP_WAKE_ALARM. It is
  // held as long as the driver is open, which is as long as the program runs.
  if (options_.useAlarmTimer) timerFd_ = timerfd_create(CLOCK_REALTIME_ALARM, TFD_CLOEXEC | TFD_NONBLOCK);
  if (timerFd_ >= 0)
    kind_ = AlarmKind::Timer;
  else if (access(options_.wakealarmPath.c_str(), W_OK) == 0)
    kind_ = AlarmKind::Rtc;
}

RealPowerDriver::~RealPowerDriver() {
  if (timerFd_ >= 0) close(timerFd_);
}

DriverAnswer RealPowerDriver::Command(DWORD number, DWORD value) {
  switch (number) {
    case DRIVER_CMD_ALARM_SET: return ArmAlarm() ? Done(value) : Failed(value);
    case DRIVER_CMD_SUSPEND: return session_.suspend && session_.suspend() ? Done(value) : Failed(value);
    case DRIVER_CMD_WAKE_SCREEN:
      if (session_.wakeScreen) session_.wakeScreen();
      return Done(value);
    default: return Failed(value);
  }
}

DriverAnswer RealPowerDriver::Read(DWORD selector, DWORD) {
  switch (selector) {
    case SETTING_WAKE_SUPPORTED: return Done(kind_ == AlarmKind::None ? 0 : 1);
    case SETTING_FAST_SUSPEND: return Done(0);
    case SETTING_WAKE_ARMED: return Done(ArmedMoment() ? 1 : 0);
    default: break;
  }
  std::optional<std::time_t> armed = ArmedMoment();
  AlarmFields fields = armed ? FieldsOfArmedAlarm(*armed) : written_;
  DWORD* field = fields.Field(selector);
  return field ? Done(*field) : Failed(0);
}

DriverAnswer RealPowerDriver::Write(DWORD selector, DWORD value) {
  if (DWORD* field = written_.Field(selector)) {
    *field = value;
    return Done(value);
  }
  if (selector != SETTING_WAKE_ARMED) return Failed(value);
  // Command 4 arms the alarm with the fields written before it; the 1 only says that it will.
  if (value == 1) return Done(value);
  if (value == 0) return DisarmAlarm() ? Done(value) : Failed(value);
  return Failed(value);
}

bool RealPowerDriver::ArmAlarm() {
  std::optional<std::time_t> moment =
      MomentOfFields(FromBcd(written_.minute), FromBcd(written_.hour), FromBcd(written_.day), FromBcd(written_.month),
                     FromBcd(written_.year));
  if (!moment) return false;
  bool armed = false;
  if (kind_ == AlarmKind::Timer) {
    itimerspec when{};
    when.it_value.tv_sec = *moment;
    armed = timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
  } else if (kind_ == AlarmKind::Rtc) {
    // An armed RTC refuses a new alarm until the old one is cleared.
    WriteWakealarm(options_.wakealarmPath, 0);
    armed = WriteWakealarm(options_.wakealarmPath, static_cast<long long>(*moment));
  }
  if (!armed) return false;
  armedAt_ = moment;
  armedFields_ = written_;
  return true;
}

bool RealPowerDriver::DisarmAlarm() {
  armedAt_.reset();
  if (kind_ == AlarmKind::Timer) {
    itimerspec off{};
    return timerfd_settime(timerFd_, 0, &off, nullptr) == 0;
  }
  if (kind_ == AlarmKind::Rtc) return WriteWakealarm(options_.wakealarmPath, 0);
  return false;
}

std::optional<std::time_t> RealPowerDriver::ArmedMoment() const {
  if (kind_ == AlarmKind::Rtc) return ReadWakealarm(options_.wakealarmPath);
  if (kind_ == AlarmKind::Timer && armedAt_) {
    itimerspec left{};
    // A timer that has gone off counts as off.
    if (timerfd_gettime(timerFd_, &left) == 0 && (left.it_value.tv_sec != 0 || left.it_value.tv_nsec != 0))
      return armedAt_;
  }
  return std::nullopt;
}

// Our own alarm reads back as it was written, also where the clock turned the fields into another
// moment (31 April is 1 May, an hour skipped by daylight saving); any other alarm reads as the
// local time it holds.
RealPowerDriver::AlarmFields RealPowerDriver::FieldsOfArmedAlarm(std::time_t moment) const {
  if (armedAt_ && *armedAt_ == moment) return armedFields_;
  std::tm local{};
  localtime_r(&moment, &local);
  AlarmFields fields;
  fields.minute = ToBcd(static_cast<DWORD>(local.tm_min));
  fields.hour = ToBcd(static_cast<DWORD>(local.tm_hour));
  fields.day = ToBcd(static_cast<DWORD>(local.tm_mday));
  fields.month = ToBcd(static_cast<DWORD>(local.tm_mon + 1));
  fields.year = ToBcd(static_cast<DWORD>(local.tm_year % 100));
  return fields;
}

void RegisterRealPowerDriver(RealDriverOptions options) {
  RegisterRealPowerDriver(std::move(options), SessionPowerCalls{Suspend, WakeScreen});
}

void RegisterRealPowerDriver(RealDriverOptions options, SessionPowerCalls session) {
  RegisterDeviceDriver(POWER_DRIVER_NAME, [options, session]() -> std::unique_ptr<DeviceDriver> {
    return std::make_unique<RealPowerDriver>(options, session);
  });
}
