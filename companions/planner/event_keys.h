// The keys of an event's section in SCHEDULE.INI, as the planner library and the program write
// them; every reader and writer names them from here. Key names match without regard to case,
// so a reader finds them however the file spells them.
#pragma once

inline constexpr char kFrequencyKey[] = "frequency";
inline constexpr char kHourKey[] = "Hour";
inline constexpr char kMinuteKey[] = "Minute";
inline constexpr char kDayKey[] = "day";    // the day of the week of a weekly event
inline constexpr char kDateKey[] = "date";  // the day of the month
inline constexpr char kMonthKey[] = "month";
inline constexpr char kYearKey[] = "year";  // two digits (core/stored_year.h)
inline constexpr char kStatusKey[] = "status";
inline constexpr char kActionKey[] = "action";
inline constexpr char kWakeupKey[] = "wakeup";
inline constexpr char kCommandLineKey[] = "commandline";
inline constexpr char kDescriptionKey[] = "description";
inline constexpr char kEventIdKey[] = "EventID";      // the planner library's
inline constexpr char kSchedulerKey[] = "Scheduler";  // not 0: an event of the Scheduler's own
inline constexpr char kRunWhenMissedKey[] =
    "catchup";  // 1: performed once when its moment passed while the program was off
