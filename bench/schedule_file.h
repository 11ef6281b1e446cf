// Generated SCHEDULE.INI files for the benchmarks: sections as the planner library writes them
// (and as the editor and the status writes leave them), a realistic mix of frequencies,
// actions, wake-up flags, disabled events and message texts. The same shape always gives the
// same bytes.
#pragma once

#include <bitset>
#include <string>

struct ScheduleShape {
  int count = 0;
  // No generated event falls on these minutes of any hour, so a run at one of them finds
  // nothing due and nothing expired.
  std::bitset<60> quietMinutes;
  // 1-based number of one enabled daily program event at dueHour:dueMinute; 0 for none.
  int dueEvent = 0;
  int dueHour = 0;
  int dueMinute = 0;
};

std::string GenerateSchedule(const ScheduleShape& shape);

// The minutes from first to last (wrapping past 59) marked quiet.
std::bitset<60> QuietMinutes(int first, int last);

// A shape for a run of the real program starting now: nothing due in the catch-up that looks
// five minutes back, nothing in the next minutesAhead minutes (at most 50), no one-time event
// in the past.
ScheduleShape QuietShapeAroundNow(int count, int minutesAhead = 8);

// Writes text to path; false when it could not be written.
bool WriteTextFile(const std::string& path, const std::string& text);
