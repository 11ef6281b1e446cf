#include "core/settings.h"

#include "platform/program_path.h"

#include <cstring>
#include <string>

char ProgramDir[kProgramPathSize] = "";
char IniPath[kProgramPathSize] = "";
char HelpPath[kProgramPathSize] = "";

int WakeupAvailable = 1;

char DateSeparator[4] = "/";
char TimeSeparator[4] = ":";
int Use24Hour = 0;
int LeadingZeroTime = 0;
int DateOrder = 0;
int MonthFieldWidth = 1;
int DayFieldWidth = 1;
int YearFieldWidth = 2;

bool SetProgramPaths(const char* programFolder) {
  std::string folder = programFolder ? programFolder : "";
  if (folder.empty() || folder.back() != '/') folder += '/';
  // The events beside the program where its folder is the user's own, else in the user's
  // data folder; the help in the program's folder or the installation's share folder.
  const std::string ini = EventFileOf(folder);
  const std::string help = ProgramDataFolder(folder) + "SCHEDULE.HLP";
  // A cut path would name another file, or a folder above the program's.
  if (ini.size() >= sizeof IniPath || help.size() >= sizeof HelpPath) {
    ProgramDir[0] = IniPath[0] = HelpPath[0] = '\0';
    return false;
  }
  std::memcpy(ProgramDir, folder.c_str(), folder.size() + 1);
  std::memcpy(IniPath, ini.c_str(), ini.size() + 1);
  std::memcpy(HelpPath, help.c_str(), help.size() + 1);
  return true;
}
