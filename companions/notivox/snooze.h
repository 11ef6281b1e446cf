// Snooze: the message of an event comes again ten minutes later, as a one-time message event
// that the planner library adds to SCHEDULE.INI; the running scheduler sees it through its
// watch of the file.
#pragma once

#include <string>

constexpr int kSnoozeMinutes = 10;

// Adds a one-time message event at the minute ten minutes from now, with the given message
// text and description and the wake-up choice of the event it repeats. Returns true when the
// planner library stored it.
bool SnoozeMessage(const std::string& text, const std::string& description, int wakeup);
