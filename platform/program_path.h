// Where the running program lies: its file and its folder, taken once as it is loaded.
#pragma once

#include "platform/win_types.h"

#include <string>

// The full path of the running program, links resolved (/proc/self/exe), as it was when the
// program was loaded: an update that replaces the file while the program runs changes nothing
// here. Cut to size - 1 bytes; returns the length copied.
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);
// The folder of the running program with a trailing '/', from the same path taken at load
// time, never cut. Tests may put another folder in its place (an empty one restores the
// program's own).
std::string ProgramDirectory();
void SetProgramDirectoryForTesting(const std::string& folder);

// Where the user's events live. Beside the program where its folder is the user's own: owned
// by the user, writable by the user and by nobody else (the per-user installation, the build
// folder, a copy on a stick). A folder of the user's own that the user may not write, or that
// others may, keeps the events there only when SCHEDULE.INI is there already, so that the
// user's events are never hidden; the store then says what stops the writes. Any other folder
// (a system-wide installation, below /usr, or someone else's) gives the user's data folder:
// $XDG_DATA_HOME/scheduler/, by default ~/.local/share/scheduler/. Ends in '/'.
std::string EventFileFolder(const std::string& programFolder);
// EventFileFolder of the program folder, followed by "SCHEDULE.INI". A file in the user's
// data folder is made there, empty, with mode 0600 in a folder of mode 0700, the first time it
// is asked for: the events are nobody else's to read.
std::string EventFileOf(const std::string& programFolder);
// EventFileOf the running program's folder: the one file of the window, the command line, the
// planner library and the message program.
std::string EventFilePath();
// The user's data folder for the program ($XDG_DATA_HOME/scheduler/ or
// ~/.local/share/scheduler/), ending in '/'; empty when the user has no home.
std::string UserEventFolder();

// The folder of the help file and the translations: the program's folder where it holds
// SCHEDULE.HLP (the build folder, a copy on a stick), else the installation's share folder
// beside it (PREFIX/share/scheduler/ for PREFIX/lib/scheduler/) where that holds it, else the
// program's folder. Ends in '/'.
std::string ProgramDataFolder(const std::string& programFolder);
std::string ProgramDataDirectory();
