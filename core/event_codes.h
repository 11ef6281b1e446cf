// The codes SCHEDULE.INI stores for an event, as decimal numbers: its action ("action") and
// its frequency ("frequency"). The keys are read and written as int, and the file may hold any
// number: each reader decides what a code it does not know does. These name the codes the
// program knows; being plain enums they compare with the numbers read as they are.
//
// Everything the program knows of a code is its row below: its name, its command-line name,
// the editor's fields or control it uses. A code without its row fails to compile.
#pragma once

#include "res/resource_ids.h"

#include <cstddef>

// "action": what the event does when it comes due.
enum EventAction : int {
  kRunProgram = 1,
  kShowMessage = 2,
  kSuspendComputer = 3,
  kPowerEvent = 4,  // only wakes the computer; made by the editor of a power event
  kActionEnd,       // not a code: one past the last
};

// "frequency": when the event comes due.
enum EventFrequency : int {
  kOnce = 0,
  kHourly = 1,
  kDaily = 2,
  kWeekdays = 3,  // Monday to Friday
  kWeekly = 4,
  kMonthly = 5,
  kFrequencyEnd,  // not a code: one past the last
};

// The editor's fields of the moment that a frequency uses.
enum ScheduleField : unsigned {
  kHourField = 1u << 0,
  kMinuteField = 1u << 1,
  kAmPmField = 1u << 2,
  kWeekdayField = 1u << 3,
  kDayField = 1u << 4,  // the day of the month
  kMonthField = 1u << 5,
  kYearField = 1u << 6,
};

struct FrequencyRow {
  EventFrequency code;
  int nameText;             // its name in the list and the editor
  const char* commandName;  // its name on the command line (--frequency)
  unsigned fields;          // ScheduleField: the fields its moment is made of
};

constexpr unsigned kTimeOfDay = kHourField | kMinuteField | kAmPmField;
inline constexpr FrequencyRow kFrequencyRows[] = {
    {kOnce, kOnceText, "once", kTimeOfDay | kDayField | kMonthField | kYearField},
    {kHourly, kHourlyText, "hourly", kMinuteField},
    {kDaily, kDailyText, "daily", kTimeOfDay},
    {kWeekdays, kWeekdaysText, "weekdays", kTimeOfDay},
    {kWeekly, kWeeklyText, "weekly", kTimeOfDay | kWeekdayField},
    {kMonthly, kMonthlyText, "monthly", kTimeOfDay | kDayField},
};
constexpr int kFrequencyCount = static_cast<int>(sizeof kFrequencyRows / sizeof kFrequencyRows[0]);

// Whether an event of an action wakes the computer for its moment ("wakeup").
enum class Waking { kAsChosen, kAlways, kNever };

// The editor's field for an action's "commandline".
enum class ActionField { kNone, kCommandLine, kMessage };

struct ActionRow {
  EventAction code;
  int nameText;             // its name: the editor's button, a new event's description
  const char* commandName;  // its name on the command line (--action)
  int buttonId;             // the editor's radio button of a program event; 0: the power event's editor
  Waking wakes;
  ActionField field;   // what its "commandline" holds, and so where the editor shows it
  int fieldLabelText;  // the label above that field; 0 for none
};

inline constexpr ActionRow kActionRows[] = {
    {kRunProgram, kRunProgramText, "program", kActionProgramId, Waking::kAsChosen, ActionField::kCommandLine,
     kCommandLineLabelText},
    {kShowMessage, kShowMessageText, "message", kActionMessageId, Waking::kAsChosen, ActionField::kMessage,
     kMessageLabelText},
    {kSuspendComputer, kSuspendComputerText, "suspend", kActionSuspendId, Waking::kNever, ActionField::kNone, 0},
    {kPowerEvent, kNewPowerEventText, "power", 0, Waking::kAlways, ActionField::kNone, 0},
};
constexpr int kActionCount = static_cast<int>(sizeof kActionRows / sizeof kActionRows[0]);

namespace event_codes_check {
constexpr bool FrequencyRowsInCodeOrder() {
  for (int i = 0; i < kFrequencyCount; ++i)
    if (kFrequencyRows[i].code != i) return false;
  return true;
}
constexpr bool ActionRowsInCodeOrder() {
  for (int i = 0; i < kActionCount; ++i)
    if (kActionRows[i].code != kRunProgram + i) return false;
  return true;
}
// Each button is in the block of the action buttons and belongs to one action.
constexpr bool ActionButtonsInTheirBlock() {
  for (int i = 0; i < kActionCount; ++i) {
    const int id = kActionRows[i].buttonId;
    if (id == 0) continue;
    if (id < kFirstActionButtonId || id > kLastActionButtonId) return false;
    for (int j = 0; j < i; ++j)
      if (kActionRows[j].buttonId == id) return false;
  }
  return true;
}
}  // namespace event_codes_check
static_assert(kFrequencyCount == kFrequencyEnd, "every frequency code needs its row in kFrequencyRows");
static_assert(event_codes_check::FrequencyRowsInCodeOrder(), "kFrequencyRows is in the order of the codes");
static_assert(kActionCount == kActionEnd - kRunProgram, "every action code needs its row in kActionRows");
static_assert(event_codes_check::ActionRowsInCodeOrder(), "kActionRows is in the order of the codes");
static_assert(event_codes_check::ActionButtonsInTheirBlock(),
              "an action's button has an id of its own from kFirstActionButtonId to kLastActionButtonId");

// The frequencies the program knows: each has a name and a rule for its next moment. An event
// with any other stored frequency keeps its line in the list and is never performed.
inline bool FrequencyHasRule(int frequency) { return frequency >= kOnce && frequency < kFrequencyEnd; }

// The row of a code; nullptr for a code the program does not know.
inline const FrequencyRow* FrequencyRowOf(int frequency) {
  return FrequencyHasRule(frequency) ? &kFrequencyRows[frequency] : nullptr;
}
inline const ActionRow* ActionRowOf(int action) {
  return action >= kRunProgram && action < kActionEnd ? &kActionRows[action - kRunProgram] : nullptr;
}
