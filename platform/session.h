// The end of the session: the session manager's request to save and quit, and the signals
// that end the program from outside (SIGTERM, SIGHUP).
//
// A commit request sends WM_QUERYENDSESSION to the window; a FALSE answer asks the session
// manager to cancel the log-off or shut-down, where it lets the program interact with the
// user. SIGTERM and SIGHUP call the termination handler on the user-interface thread, from
// the event loop; with no handler set they end the process as they would have by default.
#pragma once

#include "platform/window.h"

#include <functional>

void StartSessionWatch(HWND window);
// Disconnects from the session manager and gives SIGTERM and SIGHUP back their former actions.
void StopSessionWatch();
// An empty function removes the handler.
void SetTerminationHandler(std::function<void()> handler);
