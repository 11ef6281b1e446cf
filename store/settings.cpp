/*
 * Holds the process-wide paths and locale values, and builds both file paths from the program
 * folder once its trailing slash is in place.
 */
#include "store/settings.h"

#include <cstdio>
#include <cstring>

char ProgramDir[256] = "";
char IniPath[256] = "";
char HelpPath[256] = "";

int WakeupAvailable = 1;

char DateSeparator[4] = "/";
char TimeSeparator[4] = ":";
int Use24Hour = 0;
int LeadingZeroTime = 0;
int DateOrder = 0;
int MonthFieldWidth = 1;
int DayFieldWidth = 1;
int YearFieldWidth = 2;

void SetProgramPaths(const char* programFolder) {
  std::snprintf(ProgramDir, sizeof ProgramDir, "%s", programFolder);
  std::size_t length = std::strlen(ProgramDir);
  // Added only where slash and terminator both fit: a folder cut to 255 characters gets none.
  if ((length == 0 || ProgramDir[length - 1] != '/') && length + 1 < sizeof ProgramDir) {
    ProgramDir[length] = '/';
    ProgramDir[length + 1] = '\0';
  }
  std::snprintf(IniPath, sizeof IniPath, "%sSCHEDULE.INI", ProgramDir);
  std::snprintf(HelpPath, sizeof HelpPath, "%sSCHEDULE.HLP", ProgramDir);
}
