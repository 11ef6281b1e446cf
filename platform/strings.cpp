// The program's string table.
#include "platform/strings.h"

#include <cstring>
#include <map>
#include <string>

namespace {

// Built on first use, so a registration made during static initialisation finds a finished table.
std::map<UINT, std::string>& Table() {
  static std::map<UINT, std::string> table;
  return table;
}

}  // namespace

// Registering an id again replaces its text; a null text is stored as an empty string.
void RegisterProgramString(UINT id, const char* text) { Table()[id] = text ? text : ""; }

int LoadStringA(UINT id, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = '\0';
  auto it = Table().find(id);
  if (it == Table().end()) return 0;
  const std::string& text = it->second;
  // One byte stays free for the terminator: with size 4, "Hello" becomes "Hel" and 3 is returned.
  int length = static_cast<int>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(size - 1)));
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(length));
  buffer[length] = '\0';
  return length;
}
