// The walk target links the system's store and engine code alone. The pieces they call on
// above them (the actions, the main window, message boxes) are replaced here by recorders.
#pragma once

#include <string>
#include <vector>

namespace fuzz {

struct Performed {
  int n;
  int action;
  int status;
  std::string text;
};

// Every PerformAction call since the list was last cleared.
std::vector<Performed>& PerformedEvents();

}  // namespace fuzz
