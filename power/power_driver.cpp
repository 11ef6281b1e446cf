#include "power/power_driver.h"

#include "core/engine_state.h"
#include "platform/device.h"

HANDLE DriverHandle = INVALID_HANDLE_VALUE;
DWORD BytesReturned = 0;

namespace {

// One synchronous request; the answer comes back in the same block.
BOOL Send(DriverRequest& block) {
  return DeviceIoControl(DriverHandle, DRIVER_CONTROL_CODE, &block, sizeof block, &block, sizeof block, &BytesReturned,
                         nullptr);
}

// The words not named here keep what the previous request and answer left in the block.
void ReadSetting(DriverRequest& block, DWORD selector) {
  block.Function = selector;
  block.Operation = DRIVER_OP_READ;
  Send(block);
}

void WriteSetting(DriverRequest& block, DWORD selector, DWORD value) {
  block.Function = selector;
  block.Operation = DRIVER_OP_WRITE;
  block.Value = value;
  Send(block);
}

}  // namespace

DWORD TwoDigitYear(DWORD year) {
  if (year >= 2000) return year - 2000;
  if (year >= 1900) return year - 1900;
  return year % 100;  // already two digits; never wraps below zero
}

HANDLE OpenPowerDriver() {
  return CreateFileA("\\\\.\\VEXALINK.VXD", 0, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

int QueryWakeSupport() {
  DriverRequest block{};
  block.Function = SETTING_WAKE_SUPPORTED;
  block.Operation = DRIVER_OP_READ;
  Send(block);
  return (block.Flags & DRIVER_FLAG_FAILED) == 0 && block.Value == 1 ? 1 : 0;
}

void ArmWakeAlarm() {
  DriverRequest block{};
  WriteSetting(block, SETTING_WAKE_MINUTE, ToBcd(NextWakeMoment.minute));
  WriteSetting(block, SETTING_WAKE_HOUR, ToBcd(NextWakeMoment.hour));
  WriteSetting(block, SETTING_WAKE_DAY, ToBcd(NextWakeMoment.day));
  WriteSetting(block, SETTING_WAKE_MONTH, ToBcd(NextWakeMoment.month));
  NextWakeMoment.year = TwoDigitYear(NextWakeMoment.year);
  WriteSetting(block, SETTING_WAKE_YEAR, ToBcd(NextWakeMoment.year));
  WriteSetting(block, SETTING_WAKE_ARMED, 1);
  // Command 4 goes in the same block: its Value word still holds the 1 just written.
  block.Function = DRIVER_CMD_ALARM_SET;
  block.Operation = DRIVER_OP_COMMAND;
  Send(block);
}

void DisarmOwnWakeAlarm() {
  DriverRequest block{};
  ReadSetting(block, SETTING_WAKE_ARMED);
  if (block.Value != 1) return;
  ReadSetting(block, SETTING_WAKE_MINUTE);
  DWORD minute = FromBcd(block.Value);
  ReadSetting(block, SETTING_WAKE_HOUR);
  DWORD hour = FromBcd(block.Value);
  ReadSetting(block, SETTING_WAKE_DAY);
  DWORD day = FromBcd(block.Value);
  ReadSetting(block, SETTING_WAKE_MONTH);
  DWORD month = FromBcd(block.Value);
  ReadSetting(block, SETTING_WAKE_YEAR);
  DWORD year = FromBcd(block.Value);
  if (minute == NextWakeMoment.minute && hour == NextWakeMoment.hour && day == NextWakeMoment.day &&
      month == NextWakeMoment.month && year == NextWakeMoment.year)
    WriteSetting(block, SETTING_WAKE_ARMED, 0);
}

DWORD QueryFastSuspend() {
  DriverRequest block{};
  block.Function = SETTING_FAST_SUSPEND;
  block.Operation = DRIVER_OP_READ;
  Send(block);
  return block.Value;
}

BOOL PowerCommand(DWORD number) {
  DriverRequest block{};
  block.Function = number;
  block.Operation = DRIVER_OP_COMMAND;
  return Send(block);
}

PowerBroadcastAction PowerBroadcastRule(WPARAM event) {
  PowerBroadcastAction action;
  switch (event) {
    case PBT_APMQUERYSUSPEND:
      // No tick and no pending catch-up while the computer sleeps.
      action.killTimer1 = true;
      action.killTimer4 = true;
      break;
    case PBT_APMRESUMECRITICAL:
    case PBT_APMRESUMESUSPEND:
    case PBT_APMRESUMESTANDBY:
      // The catch-up, the expiry sweep and a refresh follow three seconds later, then the tick.
      action.killTimer1 = true;
      action.setTimer4 = true;
      break;
    default: break;
  }
  return action;
}
