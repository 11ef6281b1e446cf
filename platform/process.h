// Starting programs and finding program files.
#pragma once

#include "platform/win_types.h"

#include <functional>
#include <string>

// Starts the command line detached, without a shell: the line is split into words where
// blanks stand, double quotes group. Returns a value above 31 when the program was started,
// 2 when it could not be. The show command has no meaning on this platform.
UINT WinExec(const char* commandLine, UINT showCommand);

// Tests replace program launches: the recorder gets each command line and says whether the
// start succeeded. An empty function restores real launches.
using LaunchRecorder = std::function<bool(const std::string& commandLine)>;
void SetLaunchRecorderForTesting(LaunchRecorder recorder);

struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  char szPathName[256];
};

// With OF_EXIST: looks for the name as given, then in the program directory, then in each
// directory of PATH; found means an existing regular file. Returns 1 and the full path in
// szPathName when found, HFILE_ERROR otherwise.
HFILE OpenFile(const char* fileName, OFSTRUCT* info, UINT style);

// The full path of the running program, links resolved (/proc/self/exe). Returns the length.
DWORD GetModuleFileNameA(void* module, char* buffer, DWORD size);
// The folder of the running program with a trailing '/'. Tests may put another folder in its
// place (an empty one restores the program's own).
std::string ProgramDirectory();
void SetProgramDirectoryForTesting(const std::string& folder);
