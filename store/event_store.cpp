#include "store/event_store.h"

#include "platform/profile.h"
#include "store/settings.h"

#include <cstdio>
#include <vector>

std::string EventSection(int n) {
  char section[32];
  std::snprintf(section, sizeof section, "Event%d", n);
  return section;
}

int ReadEventInt(int n, const char* key, int defaultValue) {
  return static_cast<int>(GetPrivateProfileIntA(EventSection(n).c_str(), key, defaultValue, IniPath));
}

std::string ReadEventText(int n, const char* key, const char* defaultValue, int size) {
  std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 1));
  GetPrivateProfileStringA(EventSection(n).c_str(), key, defaultValue, buffer.data(),
                           static_cast<DWORD>(buffer.size()), IniPath);
  return buffer.data();
}

void WriteEventText(int n, const char* key, const char* value) {
  WritePrivateProfileStringA(EventSection(n).c_str(), key, value, IniPath);
}

void WriteEventInt(int n, const char* key, int value) {
  WriteEventText(n, key, std::to_string(value).c_str());
}

int CountEvents() {
  return WalkEvents("frequency", [](int, int) {});
}

// A damaged year near the end of the int range wraps, as the platform's arithmetic does,
// rather than overflow.
int FullYear(int storedYear) {
  return static_cast<int>(static_cast<unsigned>(storedYear) + (storedYear <= 79 ? 2000u : 1900u));
}
