// The device table: drivers registered by name, opened through "\\.\NAME" paths. Each open
// makes a driver object of its own, which lives until its handle is closed.
#include "platform/device.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <mutex>

namespace {

constexpr char kDevicePrefix[] = "\\\\.\\";

struct DeviceTable {
  std::mutex lock;
  std::map<std::string, DeviceFactory> factories;                // by upper-case name
  std::map<std::uintptr_t, std::shared_ptr<DeviceDriver>> open;  // by handle value
  std::uintptr_t nextHandle = 0x1000;
};

DeviceTable& Table() {
  static DeviceTable table;
  return table;
}

std::string UpperCase(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name;
}

std::uintptr_t HandleKey(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

std::shared_ptr<DeviceDriver> OpenDriver(HANDLE handle) {
  DeviceTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto found = table.open.find(HandleKey(handle));
  return found == table.open.end() ? nullptr : found->second;
}

}  // namespace

void RegisterDeviceDriver(const std::string& name, DeviceFactory factory) {
  DeviceTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  if (factory)
    table.factories[UpperCase(name)] = std::move(factory);
  else
    table.factories.erase(UpperCase(name));
}

HANDLE CreateFileA(const char* name, DWORD, DWORD, void*, DWORD, DWORD, HANDLE) {
  if (!name) return INVALID_HANDLE_VALUE;
  std::string path(name);
  const std::string prefix(kDevicePrefix);
  if (path.compare(0, prefix.size(), prefix) != 0) return INVALID_HANDLE_VALUE;

  DeviceFactory factory;
  {
    DeviceTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.factories.find(UpperCase(path.substr(prefix.size())));
    if (found == table.factories.end()) return INVALID_HANDLE_VALUE;
    factory = found->second;
  }
  // The factory runs outside the lock: a driver may take its time to start.
  std::shared_ptr<DeviceDriver> driver = factory();
  if (!driver) return INVALID_HANDLE_VALUE;

  DeviceTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  std::uintptr_t key = table.nextHandle++;
  table.open[key] = std::move(driver);
  return reinterpret_cast<HANDLE>(key);
}

BOOL DeviceIoControl(HANDLE device, DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned,
                     void*) {
  std::shared_ptr<DeviceDriver> driver = OpenDriver(device);
  if (!driver) return FALSE;  // nothing is written: the caller's buffers stay as they were
  return driver->Control(code, in, inSize, out, outSize, returned);
}

BOOL CloseHandle(HANDLE handle) {
  std::shared_ptr<DeviceDriver> driver;
  {
    DeviceTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.open.find(HandleKey(handle));
    if (found == table.open.end()) return FALSE;
    driver = std::move(found->second);
    table.open.erase(found);
  }
  return TRUE;  // the driver goes here, outside the lock
}
