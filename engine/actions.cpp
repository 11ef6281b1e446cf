#include "engine/actions.h"

#include "platform/process.h"
#include "power/power_driver.h"
#include "store/settings.h"

#include <cstdio>
#include <cstring>

DWORD SuspendConfirmed = 0;
TimeValue* CountdownStart = nullptr;
TimeValue* CountdownEnd = nullptr;

bool FormatMessageProgramLine(char* buffer, std::size_t size, const char* programDir, int n) {
  // The line is split into words where blanks stand, so a folder with a blank in its path is
  // put in double quotes.
  const char* format = std::strchr(programDir, ' ') ? "\"%sNOTIVOX.EXE\" %d" : "%sNOTIVOX.EXE %d";
  int length = std::snprintf(buffer, size, format, programDir, n);
  if (length < 0 || static_cast<std::size_t>(length) >= size) {
    // A cut line would start some other program, or none: start nothing instead.
    buffer[0] = '\0';
    return false;
  }
  return true;
}

int PerformAction(int n, int action, int status, char* text, int catchUp) {
  if (status != 1) return 0;
  switch (action) {
    case 1:
      PowerCommand(10);
      WinExec(text, SW_SHOW);
      return 0;
    case 2:
      PowerCommand(10);
      if (FormatMessageProgramLine(text, 256, ProgramDir, n)) WinExec(text, SW_SHOW);
      return 0;
    case 3:
      if (catchUp != 0) return 0;
      PowerCommand(10);
      return 1;
    default:
      return 0;
  }
}
