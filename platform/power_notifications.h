// Power notifications from systemd-logind on the system bus, as WM_POWERBROADCAST messages.
//
// The program holds a "sleep" inhibitor in delay mode, so that a sleep waits for it. When
// logind announces the sleep (PrepareForSleep true) the window gets PBT_APMQUERYSUSPEND and then
// PBT_APMSUSPEND, both sent and handled before the inhibitor is let go and the sleep goes on.
// After the resume (PrepareForSleep false) it gets PBT_APMRESUMESUSPEND and the inhibitor is
// taken again.
//
// Beside it the program holds a "shutdown" inhibitor in delay mode: when logind announces a
// shut-down or reboot (PrepareForShutdown true) the shutdown handler runs, and only then is
// the lock let go. Where a session manager speaks XSMP it has asked before; where none does
// (sway and the other wlroots desktops) this is the only notice of the end.
//
// Without a system bus or without logind nothing happens: the program runs on as it would
// with no power notifications at all.
#pragma once

#include "platform/messages.h"

#include <functional>

// Starts listening for the window (again, when already started). The bus is the one of
// DBUS_SYSTEM_BUS_ADDRESS where that is set.
void StartPowerNotifications(HWND window);
// Stops listening and lets the inhibitor go.
void StopPowerNotifications();
// What a shut-down announced by logind does, run before the shutdown lock is let go; an
// empty function removes it.
void SetShutdownHandler(std::function<void()> handler);
