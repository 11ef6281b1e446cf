// The minute tick's check and the dispatch of due events.
#pragma once

#include "platform/timebase.h"
#include "platform/win_types.h"

constexpr UINT WM_SCHED_REFRESH = WM_USER + 100;
constexpr UINT WM_SCHED_TRAYICON = WM_USER + 102;

// Timer ids of the program.
constexpr UINT ScheduleTick = 1;
constexpr UINT CountdownTimer = 3;
constexpr UINT ResumeTimer = 4;
constexpr UINT SuspendTimer = 5;

// End of the stretch of time already examined; owned by the main window (allocated by its
// constructor, freed by its destructor); every replacement frees the old value first.
extern TimeValue* LastCheckTime;
// 1 while a catch-up run executes: suspend events are not performed then.
extern int CatchUpRun;

// Replaces LastCheckTime by a new value holding value.
void ReplaceLastCheckTime(TimeValue value);

// The tick's period: one second after the next full minute, s being the current second.
UINT TickPeriod(int second);

// Runs the dispatch only when NextEventMoment lies between LastCheckTime and now.
void TickScan();
// Performs every event whose moment lies in [LastCheckTime, now), writes "status" 0 for each
// due one-time event, then refreshes the main window and, when asked for, starts a suspend.
void DispatchDueEvents();
// Looks five minutes back from the current minute and dispatches.
void CatchUpMissedEvents();
