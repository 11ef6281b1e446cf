// The unit suites run without the window layer. The store and the engine reach the main window
// only through these three functions; here they answer as when no main window exists: no
// window, and a message to it is not delivered.
#include "platform/messages.h"

CWnd* AfxGetMainWnd() { return nullptr; }

LRESULT SendMessageA(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL PostMessageA(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
