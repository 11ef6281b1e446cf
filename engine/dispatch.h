// The minute tick's check and the dispatch of due events.
#pragma once

#include "core/engine_state.h"
#include "core/messages.h"
#include "platform/timebase.h"
#include "platform/win_types.h"

// The tick's period: one second after the next full minute, the clock standing at second
// (0 to 59) and milliseconds (0 to 999) of its minute.
UINT TickPeriod(int second, int milliseconds = 0);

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
