#include "companions/notivox/snooze.h"

#include "companions/planner/planner_library.h"
#include "platform/timebase.h"

#include <ctime>

bool SnoozeMessage(const std::string& text, const std::string& description, int wakeup) {
  std::tm at = BreakTimeValue(CurrentTimeValue() + kSnoozeMinutes * 60);
  int year = at.tm_year + 1900;
  int storedYear = year >= 2000 ? year - 2000 : year - 1900;
  // As the editor stores a new one-time event: no weekday, the action "show a message".
  return ScheduleEvent(0, at.tm_hour, at.tm_min, -1, at.tm_mday, at.tm_mon + 1, storedYear, 2, wakeup == 1 ? 1 : 0, 0,
                       text.c_str(), description.c_str()) == 0;
}
