#include "fuzz/walk_stubs.h"

#include "engine/actions.h"
#include "fuzz/fuzz_support.h"
#include "platform/messages.h"

#include <cstring>

namespace fuzz {

std::vector<Performed>& PerformedEvents() {
  static std::vector<Performed> performed;
  return performed;
}

}  // namespace fuzz

int PerformAction(int n, int action, int status, char* text, int catchUp) {
  // The dispatch hands over its 256-byte buffer, terminated.
  FUZZ_CHECK(std::memchr(text, '\0', 256) != nullptr);
  // The text is copied into a std::string, so the record outlives the caller's buffer.
  fuzz::PerformedEvents().push_back({n, action, status, text});
  return status == 1 && action == 3 && catchUp == 0 ? 1 : 0;
}

// The queue of due events hands over the whole stored line of an enabled event, which the real
// action refuses when it is longer than a command line may be.
int PerformActionOfLine(int n, int action, const std::string& storedLine, int catchUp) {
  fuzz::PerformedEvents().push_back({n, action, 1, storedLine});
  return action == 3 && catchUp == 0 ? 1 : 0;
}

CWnd* AfxGetMainWnd() { return nullptr; }

LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM) { return 0; }
