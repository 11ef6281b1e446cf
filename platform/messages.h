// What code without windows of its own needs to reach the main window: sending and posting it
// messages. The window layer implements these; this header brings in nothing of it.
#pragma once

#include "platform/win_types.h"

class CWnd;
using HWND = CWnd*;

// A handle that is not a live window is refused (result 0 or FALSE), as the platform does.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Queued on the event loop; delivered unless the window is gone by then.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The application's main window, for code that sends it messages or owns message boxes by it;
// null when there is none.
CWnd* AfxGetMainWnd();
