// Device files: "\\.\NAME" opens the in-process driver registered under NAME.
#pragma once

#include "platform/win_types.h"

#include <functional>
#include <memory>
#include <string>

class DeviceDriver {
public:
  virtual ~DeviceDriver() = default;
  // Handles one control request; the answer goes to out. Returns TRUE on success.
  virtual BOOL Control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) = 0;
};

using DeviceFactory = std::function<std::unique_ptr<DeviceDriver>()>;
// Registers (or with an empty factory removes) the driver for a device name such as
// "VEXALINK.VXD". Names match without regard to case.
void RegisterDeviceDriver(const std::string& name, DeviceFactory factory);

HANDLE CreateFileA(const char* name, DWORD access, DWORD share, void* security, DWORD creation, DWORD flags,
                   HANDLE templateFile);
BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                     void* overlapped);
BOOL CloseHandle(HANDLE handle);
