/*
 * Answers power driver requests from settings held in memory, without reaching the computer. A
 * handle packs its command, read or write into one request and passes it to the shared device,
 * which answers it, records the exchange and, where a log path is set, appends it to that file.
 * One mutex guards settings, failing reads and record, so a test can change or inspect the device
 * between requests.
 */
#include "companions/power_driver/simulated_driver.h"

#include "companions/power_driver/power_driver_install.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// The selectors that a request may read. The constructor gives each a starting value, so the
// fields of an alarm not yet set read as 0.
constexpr DWORD kSettingSelectors[] = {SETTING_WAKE_ARMED,     SETTING_WAKE_MINUTE, SETTING_WAKE_HOUR,
                                       SETTING_WAKE_DAY,       SETTING_WAKE_MONTH,  SETTING_WAKE_YEAR,
                                       SETTING_WAKE_SUPPORTED, SETTING_FAST_SUSPEND};

bool IsSetting(DWORD selector) {
  return std::find(std::begin(kSettingSelectors), std::end(kSettingSelectors), selector) != std::end(kSettingSelectors);
}

// A request to write wake support or the fast suspend mode fails; SetSetting can still change
// them.
bool IsWritable(DWORD selector) {
  return IsSetting(selector) && selector != SETTING_WAKE_SUPPORTED && selector != SETTING_FAST_SUSPEND;
}

// What a handle opened on the simulated device talks to.
class SimulatedDeviceHandle : public PowerDriverProtocol {
public:
  explicit SimulatedDeviceHandle(std::shared_ptr<SimulatedPowerDriver> device) : device_(std::move(device)) {}

protected:
  DriverAnswer Command(DWORD number, DWORD value) override { return Forward(DRIVER_OP_COMMAND, number, value); }
  DriverAnswer Read(DWORD selector, DWORD value) override { return Forward(DRIVER_OP_READ, selector, value); }
  DriverAnswer Write(DWORD selector, DWORD value) override { return Forward(DRIVER_OP_WRITE, selector, value); }

private:
  DriverAnswer Forward(DWORD operation, DWORD function, DWORD value) {
    DriverWords request;
    request.operation = operation;
    request.function = function;
    request.value = value;
    return device_->Handle(request);
  }

  // Shared ownership keeps the device alive while a handle is open, even if the other owners let
  // go of it.
  std::shared_ptr<SimulatedPowerDriver> device_;
};

}  // namespace

bool DriverExchange::operator==(const DriverExchange& other) const {
  return operation == other.operation && function == other.function && valueSent == other.valueSent &&
         valueAnswered == other.valueAnswered && flagsAnswered == other.flagsAnswered;
}

SimulatedDriverOptions SimulatedDriverOptions::FromEnvironment() {
  SimulatedDriverOptions options;
  if (const char* log = std::getenv("SCHEDULE_DRIVER_LOG")) options.logPath = log;
  // Just the exact text "0" turns wake support off; "no" or an empty value leaves it on.
  if (const char* wake = std::getenv("SCHEDULE_DRIVER_WAKE")) options.wakeSupported = std::string(wake) != "0";
  return options;
}

SimulatedPowerDriver::SimulatedPowerDriver(SimulatedDriverOptions options) : options_(std::move(options)) {
  for (DWORD selector : kSettingSelectors) settings_[selector] = 0;
  settings_[SETTING_WAKE_SUPPORTED] = options_.wakeSupported ? 1 : 0;
}

// Answer and record form one step under the lock, so the record and the log keep the order in
// which the settings changed. Answer and Log rely on this lock; std::mutex is not recursive, so
// neither may call a method that locks.
DriverAnswer SimulatedPowerDriver::Handle(const DriverWords& request) {
  std::lock_guard<std::mutex> guard(lock_);
  DriverAnswer answer = Answer(request);
  DriverExchange exchange{request.operation, request.function, request.value, answer.value, answer.flags};
  record_.push_back(exchange);
  Log(exchange);
  return answer;
}

DriverAnswer SimulatedPowerDriver::Answer(const DriverWords& request) {
  switch (request.operation) {
    case DRIVER_OP_COMMAND:
      // Every command is taken; the alarm is already armed by its settings, and the simulated
      // computer neither sleeps nor has a screen to wake.
      return {request.value, 0};
    case DRIVER_OP_READ: {
      // Refused before the lookup below, where operator[] would add an entry for an unknown
      // selector.
      if (!IsSetting(request.function)) return {0, DRIVER_FLAG_FAILED};
      bool failing = std::find(failingReads_.begin(), failingReads_.end(), request.function) != failingReads_.end();
      return {settings_[request.function], failing ? DRIVER_FLAG_FAILED : 0};
    }
    case DRIVER_OP_WRITE:
      if (!IsWritable(request.function)) return {request.value, DRIVER_FLAG_FAILED};
      // Stored as sent, with no check of range or BCD form.
      settings_[request.function] = request.value;
      return {request.value, 0};
    default: return {request.value, DRIVER_FLAG_FAILED};
  }
}

void SimulatedPowerDriver::Log(const DriverExchange& exchange) const {
  if (options_.logPath.empty()) return;
  // Opened for every line, so that a reader sees each request as soon as it is made.
  std::FILE* log = std::fopen(options_.logPath.c_str(), "a");
  // A log that cannot be opened leaves the answer and the record as they are.
  if (!log) return;
  // Unpadded hexadecimal: a value of 10 is written as 0xA.
  std::fprintf(log, "0x%X 0x%X 0x%X 0x%X 0x%X\n", exchange.operation, exchange.function, exchange.valueSent,
               exchange.valueAnswered, exchange.flagsAnswered);
  std::fclose(log);
}

std::vector<DriverExchange> SimulatedPowerDriver::Record() const {
  std::lock_guard<std::mutex> guard(lock_);
  return record_;
}

void SimulatedPowerDriver::ClearRecord() {
  std::lock_guard<std::mutex> guard(lock_);
  record_.clear();
}

DWORD SimulatedPowerDriver::Setting(DWORD selector) const {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = settings_.find(selector);
  return found == settings_.end() ? 0 : found->second;
}

// Skips the IsWritable check and the record. A selector outside kSettingSelectors is stored, but
// reading it through Handle still fails.
void SimulatedPowerDriver::SetSetting(DWORD selector, DWORD value) {
  std::lock_guard<std::mutex> guard(lock_);
  settings_[selector] = value;
}

void SimulatedPowerDriver::SetWakeSupported(bool supported) { SetSetting(SETTING_WAKE_SUPPORTED, supported ? 1 : 0); }

void SimulatedPowerDriver::SetFastSuspendMode(DWORD mode) { SetSetting(SETTING_FAST_SUSPEND, mode); }

void SimulatedPowerDriver::FailReads(DWORD selector) {
  std::lock_guard<std::mutex> guard(lock_);
  failingReads_.push_back(selector);
}

// Converts to the BCD form in which the fields are read, so minute 45 is stored as 0x45. One lock
// covers all six settings, so no request sees a half-set alarm.
void SimulatedPowerDriver::ArmForeignAlarm(DWORD minute, DWORD hour, DWORD day, DWORD month, DWORD year) {
  std::lock_guard<std::mutex> guard(lock_);
  settings_[SETTING_WAKE_MINUTE] = ToBcd(minute);
  settings_[SETTING_WAKE_HOUR] = ToBcd(hour);
  settings_[SETTING_WAKE_DAY] = ToBcd(day);
  settings_[SETTING_WAKE_MONTH] = ToBcd(month);
  settings_[SETTING_WAKE_YEAR] = ToBcd(year);
  settings_[SETTING_WAKE_ARMED] = 1;
}

std::shared_ptr<SimulatedPowerDriver> RegisterSimulatedPowerDriver(SimulatedDriverOptions options) {
  auto device = std::make_shared<SimulatedPowerDriver>(std::move(options));
  // The factory holds its own pointer to the device, so the device lives on even if the caller
  // drops the returned one.
  RegisterDeviceDriver(POWER_DRIVER_NAME, [device]() -> std::unique_ptr<DeviceDriver> {
    return std::make_unique<SimulatedDeviceHandle>(device);
  });
  return device;
}
