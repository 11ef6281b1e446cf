// Process-wide values set once by the main window's initialisation and read everywhere.
#pragma once

#include <climits>
#include <cstddef>

// Room for the longest path the system gives (PATH_MAX, 4096 bytes with its NUL) and a file
// name after it: the paths are never cut, so the store, the planner library, the help and
// the message program all use the same folder however deep it lies.
constexpr std::size_t kProgramPathSize = PATH_MAX + 16;

extern char ProgramDir[kProgramPathSize];  // the program's folder, ending in '/'
extern char IniPath[kProgramPathSize];     // the user's SCHEDULE.INI (SetProgramPaths)
extern char HelpPath[kProgramPathSize];    // SCHEDULE.HLP of the program's data folder

extern int WakeupAvailable;  // 1 when the power driver can wake the computer at a set time

// The user's date and time conventions.
extern char DateSeparator[4];
extern char TimeSeparator[4];
extern int Use24Hour;
extern int LeadingZeroTime;
extern int DateOrder;  // 0 month-day-year, 1 day-month-year, 2 year-month-day
extern int MonthFieldWidth;
extern int DayFieldWidth;
extern int YearFieldWidth;

// Sets ProgramDir, IniPath and HelpPath from a program folder (with or without a trailing
// '/'): IniPath is SCHEDULE.INI beside the program where the folder is the user's own, else in
// the user's data folder (EventFileOf, platform/program_path.h); HelpPath is SCHEDULE.HLP of
// the folder's data folder (ProgramDataFolder). A path too long for them (longer than any path
// of the system) is not cut: the three are left empty and the result is false.
bool SetProgramPaths(const char* programFolder);
