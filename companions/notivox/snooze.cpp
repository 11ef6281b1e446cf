/*
 * Splits the time ten minutes ahead into the fields of a one-time event and returns whether the
 * planner library stored it.
 */
#include "companions/notivox/snooze.h"

#include "companions/planner/planner_library.h"
#include "core/event_codes.h"
#include "platform/timebase.h"

#include <ctime>

bool SnoozeMessage(const std::string& text, const std::string& description, int wakeup) {
  // Adding before the split carries over midnight: 23:55 gives 00:05 on the next day's date.
  std::tm at = BreakTimeValue(CurrentTimeValue() + kSnoozeMinutes * 60);
  int year = at.tm_year + 1900;
  // 2025 is stored as 25, 1999 as 99.
  int storedYear = year >= 2000 ? year - 2000 : year - 1900;
  // As the editor stores a new one-time event: no weekday, the action "show a message".
  PlannedEvent event;
  event.frequency = kOnce;
  event.hour = at.tm_hour;
  event.minute = at.tm_min;
  event.day = -1;
  event.date = at.tm_mday;
  event.month = at.tm_mon + 1;
  event.year = storedYear;
  event.action = kShowMessage;
  event.wakeup = wakeup == 1 ? 1 : 0;
  event.commandText = text;
  event.description = description;
  return SchedulePlannedEvent(event) == 0;
}
