// The power driver's request block protocol, shared by the program's side and every driver that
// answers it. A request is one 28-byte block of seven little-endian 32-bit words, passed as both
// the input and the output buffer of DeviceIoControl with control code 1.
#pragma once

#include "platform/device.h"
#include "platform/win_types.h"

constexpr DWORD DRIVER_CONTROL_CODE = 1;
constexpr DWORD DRIVER_REQUEST_SIZE = 28;

// Operations.
constexpr DWORD DRIVER_OP_COMMAND = 0x2306;
constexpr DWORD DRIVER_OP_READ = 0x2307;
constexpr DWORD DRIVER_OP_WRITE = 0x2308;

// Settings: two ASCII letters, high byte first.
constexpr DWORD SETTING_WAKE_ARMED = 0x5741;      // "WA": 1 armed, 0 off
constexpr DWORD SETTING_WAKE_MINUTE = 0x574E;     // "WN": BCD
constexpr DWORD SETTING_WAKE_HOUR = 0x5748;       // "WH": BCD, 24-hour clock
constexpr DWORD SETTING_WAKE_DAY = 0x5744;        // "WD": BCD
constexpr DWORD SETTING_WAKE_MONTH = 0x574D;      // "WM": BCD
constexpr DWORD SETTING_WAKE_YEAR = 0x5759;       // "WY": BCD two-digit year
constexpr DWORD SETTING_WAKE_SUPPORTED = 0x5348;  // "SH": 1 when timed wake-up works
constexpr DWORD SETTING_FAST_SUSPEND = 0x4250;    // "BP": fast-suspend mode bits

// Commands.
constexpr DWORD DRIVER_CMD_SUSPEND = 3;       // suspends the computer
constexpr DWORD DRIVER_CMD_ALARM_SET = 4;     // follows the writes that arm the wake-up alarm
constexpr DWORD DRIVER_CMD_WAKE_SCREEN = 10;  // comes before an event's action: the screen wakes

// Bit 0 of the answered Flags word: the request failed.
constexpr DWORD DRIVER_FLAG_FAILED = 1;

// Two BCD digits for 0 to 99, and back; the decoding takes the whole word as the driver sends it.
constexpr DWORD ToBcd(DWORD v) { return (v / 10) * 16 + v % 10; }
constexpr DWORD FromBcd(DWORD x) { return (x / 16) * 10 + x % 16; }

// The block's words in order, independent of the host's byte order.
struct DriverWords {
  DWORD function = 0;
  DWORD reserved1 = 0;
  DWORD value = 0;
  DWORD operation = 0;
  DWORD reserved4 = 0;
  DWORD reserved5 = 0;
  DWORD flags = 0;
};

DriverWords DecodeDriverBlock(const void* block);
void EncodeDriverBlock(const DriverWords& words, void* block);

// What a driver says to one request.
struct DriverAnswer {
  DWORD value = 0;
  DWORD flags = 0;
};

// Unpacks the block and hands each request to the operation it names. The answer keeps every word
// of the request but Value and Flags. A block of the wrong size or another control code is refused
// and nothing is written.
class PowerDriverProtocol : public DeviceDriver {
public:
  BOOL Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override;

protected:
  // value: the Value word as sent (the new value for a write, whatever the block held otherwise).
  virtual DriverAnswer Command(DWORD number, DWORD value) = 0;
  virtual DriverAnswer Read(DWORD selector, DWORD value) = 0;
  virtual DriverAnswer Write(DWORD selector, DWORD value) = 0;
};
