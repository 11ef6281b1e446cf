// Process-wide values set once by the main window's initialisation and read everywhere.
#pragma once

extern char ProgramDir[256];  // the program's folder, ending in '/'
extern char IniPath[256];     // ProgramDir + "SCHEDULE.INI"
extern char HelpPath[256];    // ProgramDir + "SCHEDULE.HLP"

extern int WakeupAvailable;   // 1 when the power driver can wake the computer at a set time

// The user's date and time conventions.
extern char DateSeparator[4];
extern char TimeSeparator[4];
extern int Use24Hour;
extern int LeadingZeroTime;
extern int DateOrder;         // 0 month-day-year, 1 day-month-year, 2 year-month-day
extern int MonthFieldWidth;
extern int DayFieldWidth;
extern int YearFieldWidth;

// Sets ProgramDir, IniPath and HelpPath from a program folder (with or without a trailing
// '/'). Paths longer than the buffers are cut.
void SetProgramPaths(const char* programFolder);
