// The codes SCHEDULE.INI stores for an event, as decimal numbers: its action ("action") and
// its frequency ("frequency"). The keys are read and written as int, and the file may hold any
// number: each reader decides what a code it does not know does. These name the codes the
// program knows; being plain enums they compare with the numbers read as they are.
#pragma once

// "action": what the event does when it comes due.
enum EventAction : int {
  kRunProgram = 1,
  kShowMessage = 2,
  kSuspendComputer = 3,
  kPowerEvent = 4,  // only wakes the computer; made by the editor of a power event
};

// "frequency": when the event comes due.
enum EventFrequency : int {
  kOnce = 0,
  kHourly = 1,
  kDaily = 2,
  kWeekdays = 3,  // Monday to Friday
  kWeekly = 4,
  kMonthly = 5,
};

// The frequencies the program knows: each has a name and a rule for its next moment. An event
// with any other stored frequency keeps its line in the list and is never performed.
inline bool FrequencyHasRule(int frequency) { return frequency >= kOnce && frequency <= kMonthly; }
