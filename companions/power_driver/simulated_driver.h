// A power driver that keeps its settings in memory and records every request: for tests, and for
// runs of the real program that must not touch the computer's power state.
#pragma once

#include "companions/power_driver/driver_protocol.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// One request as sent and as answered.
struct DriverExchange {
  DWORD operation;
  DWORD function;
  DWORD valueSent;
  DWORD valueAnswered;
  DWORD flagsAnswered;
  bool operator==(const DriverExchange& other) const;
};

struct SimulatedDriverOptions {
  std::string logPath;        // one line per request appended here; empty: no log
  bool wakeSupported = true;  // what "SH" answers

  // SCHEDULE_DRIVER_LOG names the log; SCHEDULE_DRIVER_WAKE=0 answers that timed wake-up is not
  // supported.
  static SimulatedDriverOptions FromEnvironment();
};

// The simulated device. It outlives the handles opened on it, so its settings and its record go
// on across opens, as a device's would.
class SimulatedPowerDriver {
public:
  explicit SimulatedPowerDriver(SimulatedDriverOptions options = {});

  DriverAnswer Handle(const DriverWords& request);

  std::vector<DriverExchange> Record() const;
  void ClearRecord();

  DWORD Setting(DWORD selector) const;
  void SetSetting(DWORD selector, DWORD value);
  void SetWakeSupported(bool supported);
  void SetFastSuspendMode(DWORD mode);
  // Reads of this setting answer its value with the failure flag set.
  void FailReads(DWORD selector);
  // An alarm armed by somebody else: the fields as plain numbers, the year in two digits.
  void ArmForeignAlarm(DWORD minute, DWORD hour, DWORD day, DWORD month, DWORD year);

private:
  DriverAnswer Answer(const DriverWords& request);
  void Log(const DriverExchange& exchange) const;

  mutable std::mutex lock_;
  SimulatedDriverOptions options_;
  std::map<DWORD, DWORD> settings_;
  std::vector<DWORD> failingReads_;
  std::vector<DriverExchange> record_;
};

// Registers the simulated driver as "VEXALINK.VXD" and gives it to the caller, who may set its
// answers and read its record; every open reaches this one device.
std::shared_ptr<SimulatedPowerDriver> RegisterSimulatedPowerDriver(SimulatedDriverOptions options = {});
