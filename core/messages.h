// The program's private window messages and the main window's timer ids: how the layers below
// the main window ask it for what only a window can do.
#pragma once

#include "platform/win_types.h"

// Brings the list, the next moments and the wake-up alarm up to date.
constexpr UINT WM_SCHED_REFRESH = WM_USER + 100;
// The notification area icon's callback message.
constexpr UINT WM_SCHED_TRAYICON = WM_USER + 102;
// Posted when a write of SCHEDULE.INI failed; the main window tells the user once.
constexpr UINT WM_SCHED_WRITEFAILED = WM_USER + 103;
// Sent after the dispatch's last start when one of its events asked for a suspend: the main
// window hands it to the fast-suspend program or runs the countdown.
constexpr UINT WM_SCHED_SUSPEND = WM_USER + 104;
// Sent by the expiry sweep before it disables a one-time event whose moment has passed
// (wParam: the event's number); the main window tells the user.
constexpr UINT WM_SCHED_EXPIRED = WM_USER + 105;
// Posted when an event's command line was not started; the notice's text is taken with
// TakeLaunchRefusalText.
constexpr UINT WM_SCHED_LAUNCHREFUSED = WM_USER + 110;
// Posted when a started program ended with a status other than 0; the notice's text is taken
// with TakeProgramFailureText.
constexpr UINT WM_SCHED_PROGRAMFAILED = WM_USER + 126;

// Timer ids of the main window.
constexpr UINT ScheduleTick = 1;
constexpr UINT CountdownTimer = 3;
constexpr UINT ResumeTimer = 4;
constexpr UINT SuspendTimer = 5;
