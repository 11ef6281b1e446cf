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
