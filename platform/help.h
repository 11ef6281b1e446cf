// The help viewer: WinHelpA shows the program's help file, an HTML user guide, in a small
// window of its own. One viewer serves the whole program.
#pragma once

#include "platform/win_types.h"
#include "platform/window.h"

#include <string>

constexpr UINT HELP_QUIT = 2;
constexpr UINT HELP_CONTENTS = 3;

// The framework's string for a help call that failed.
constexpr UINT AFX_IDP_FAILED_TO_LAUNCH_HELP = 0xF107;

// HELP_CONTENTS opens the viewer on helpFile (or brings it to the front, reloaded); FALSE when
// the file cannot be read. HELP_QUIT closes the viewer. Other commands are refused.
BOOL WinHelpA(HWND window, const char* helpFile, UINT command, DWORD data);

// The framework's help call: WinHelpA, and when that fails the message "Failed to launch
// help." (string AFX_IDP_FAILED_TO_LAUNCH_HELP where the program's string table has it).
void AfxWinHelp(HWND window, const char* helpFile, UINT command, DWORD data = 0);

// What a test can see of the viewer.
struct HelpViewerState {
  bool open;
  std::string file;   // the path it shows
  std::string title;  // its window title
  std::string text;   // the document as plain text
};
HelpViewerState HelpViewerStateForTesting();
