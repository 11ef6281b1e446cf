// The end of the session: the session manager's requests over XSMP, and the signals that end
// the program from outside (SIGTERM, SIGHUP, SIGINT, SIGQUIT).
//
// The layer is its own XSMP client of the session manager named by SESSION_MANAGER. A save
// that is not part of a log-off or shut-down (a checkpoint) is answered at once: it neither
// asks nor ends. A log-off or shut-down that lets the program interact with the user sends
// WM_QUERYENDSESSION to the window once the session manager grants the interaction; a FALSE
// answer asks the session manager to cancel it. A log-off or shut-down that allows no
// interaction asks nothing and cannot be refused: the program ends without a question when
// the session manager says Die, as it does on SIGTERM. The session manager is told not to
// restart the program with a saved session: the autostart entry starts it.
//
// Where no session manager speaks XSMP (the Wayland desktops), the desktop portal's monitor
// (org.freedesktop.portal.Inhibit) tells of a log-off: the window gets WM_QUERYENDSESSION,
// with the log-off held back by the portal's inhibitor while it is asked and, after a FALSE
// answer, until the session runs on; a log-off that goes on all the same ends the program
// through the termination handler. Where XSMP asks, the portal's query-end only gets its
// acknowledgement.
//
// The signals call the termination handler on the user-interface thread, from the event loop;
// with no handler set they end the process as they would have by default. SIGHUP, SIGINT and
// SIGQUIT that the program's starter ignores (nohup, a background job of a shell script) stay
// ignored.
#pragma once

#include "platform/messages.h"

#include <functional>

// Called in main() before the QApplication exists: keeps the toolkit's own session client
// from connecting (it cannot tell a checkpoint from a log-off and quits the program at any
// Die), so that this layer's client is the program's only one. Programs that the scheduler
// starts still see SESSION_MANAGER once the watch has started.
void DetachToolkitFromSession();

void StartSessionWatch(HWND window);
// Disconnects from the session manager and gives the signals back their former actions.
void StopSessionWatch();
// An empty function removes the handler.
void SetTerminationHandler(std::function<void()> handler);
// Whether the watch is connected to a session manager (for tests and diagnostics).
bool SessionManagerConnected();
