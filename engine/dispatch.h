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
// After the clock was set back by at most kRepeatGuardSeconds: the check the old clock had
// reached. Moments before it were performed already and are passed over until the clock
// reaches it again; -1 otherwise.
extern TimeValue PerformedUntil;
constexpr TimeValue kRepeatGuardSeconds = 3 * 3600;

// Replaces LastCheckTime by a new value holding value.
void ReplaceLastCheckTime(TimeValue value);

// The tick's period: one second after the next full minute, s being the current second.
UINT TickPeriod(int second);

// Reads the clock once and runs the dispatch up to that moment when NextEventMoment has come;
// otherwise LastCheckTime becomes that moment.
void TickScan();
// Performs every event whose moment lies in [LastCheckTime, now) (now: the clock when -1),
// writes "status" 0 for each due one-time event (all of them in one write of the file), then
// refreshes the main window. LastCheckTime becomes now before anything is performed, so that
// what comes due while the actions run falls to the next check. The actions are queued in
// the walk's order and started a slice of about 15 ms at a time, the rest from the event loop;
// a suspend asked for follows the last of them.
void DispatchDueEvents(TimeValue now = -1);
// Looks five minutes back from the current minute (never before LastCheckTime when that is
// not ahead of now) and dispatches up to now.
void CatchUpMissedEvents();

// Starts the queued actions for one slice; called by the event loop while some are left.
void PerformPendingActions();
// Queued actions not started yet.
std::size_t PendingActionCount();
// The program ends: the queue is emptied, and a one-time event that never got its turn is
// enabled again in the file.
void DropPendingActions();
