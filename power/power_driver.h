// The program's side of the power driver: the request blocks it sends, the wake-up alarm, the
// commands, and what the power notifications do to the main window's timers.
#pragma once

#include "companions/power_driver/driver_protocol.h"
#include "platform/win_types.h"

// The opened driver, or INVALID_HANDLE_VALUE when opening failed (every request then fails
// quietly and leaves its block as it was sent).
extern HANDLE DriverHandle;
// Receives the byte count of every driver call; nothing reads it.
extern DWORD BytesReturned;

// The block exchanged with the driver: input and output buffer of every request.
struct DriverRequest {
  DWORD Function;  // command number or setting selector
  DWORD Reserved1;
  DWORD Value;      // a write's new value; a read's answer
  DWORD Operation;  // DRIVER_OP_COMMAND, DRIVER_OP_READ or DRIVER_OP_WRITE
  DWORD Reserved4;
  DWORD Reserved5;
  DWORD Flags;  // answered bit 0: the read failed
};
static_assert(sizeof(DriverRequest) == DRIVER_REQUEST_SIZE, "the driver's block is seven 32-bit words");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the driver's words are little-endian");

// The alarm's two-digit year: the year less 1900 up to 1999, less 2000 from 2000 on. The alarm's
// own rule, not StoredYear (core/stored_year.h): unsigned, and a year before 1900 keeps its last
// two digits rather than go below zero.
DWORD TwoDigitYear(DWORD year);

// Opens the driver as the start-up does: "\\.\VEXALINK.VXD", creation mode new, delete on close.
HANDLE OpenPowerDriver();

// 1 when the driver says that timed wake-up works, else 0.
int QueryWakeSupport();
// Writes NextWakeMoment into the alarm, arms it and sends command 4. NextWakeMoment.year becomes
// its two-digit year, the form DisarmOwnWakeAlarm compares against.
void ArmWakeAlarm();
// Switches the alarm off when it is armed with NextWakeMoment; an alarm holding any other moment
// was set by somebody else and stays.
void DisarmOwnWakeAlarm();
// The fast-suspend mode: any of the four lowest bits set means the fast-suspend program suspends.
DWORD QueryFastSuspend();
// Sends a command: DRIVER_CMD_SUSPEND (3) suspends, DRIVER_CMD_ALARM_SET (4) follows the
// arming of the alarm, DRIVER_CMD_WAKE_SCREEN (10) comes before an event's action.
BOOL PowerCommand(DWORD number);

// What a power notification does to the main window's timers: 1 the minute tick, 4 the catch-up
// after a resume. The handler answers result (always TRUE: the program never refuses a suspend).
struct PowerBroadcastAction {
  bool killTimer1 = false;
  bool killTimer4 = false;
  bool setTimer4 = false;
  UINT timer4Period = 3000;
  BOOL result = TRUE;
};
PowerBroadcastAction PowerBroadcastRule(WPARAM event);
