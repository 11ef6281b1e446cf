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
// Performs every event whose moment lies in [LastCheckTime, now) (now: the clock when -1) and
// is enabled, and that was not performed at that moment before the clock was set back; then
// refreshes the main window. LastCheckTime becomes now before anything is performed, so that
// what comes due while the actions run falls to the next check. The actions are queued in the
// walk's order and started a slice (at most 16, about 15 ms) at a time, the rest from the event
// loop; each queued event is found by what identifies it when its turn comes, performed only
// while it is still enabled, and a one-time event's "status" is written 0 right before its
// slice starts. A suspend asked for follows the last of them.
void DispatchDueEvents(TimeValue now = -1);
// Looks five minutes back from the current minute (never before LastCheckTime when that is
// not ahead of now) and dispatches up to now.
void CatchUpMissedEvents();
// Where the last catch-up began looking (-1 before the first): what lies before it was not
// caught up.
TimeValue CatchUpWindowStart();
// Queues event n's action for its moment due, behind what waits, as the walk queues a due
// event (one-time events get "status" 0 right before their start); false when there is no
// event n. The caller starts the queue (PerformPendingActions).
bool QueueEventAction(int n, TimeValue due, bool oneTime);

// Starts the queued actions for one slice; called by the event loop while some are left.
void PerformPendingActions();
// Queued actions not started yet.
std::size_t PendingActionCount();
// Whether event n waits in the queue: its moment has come and it is to be performed, so it is
// no expired event.
bool EventIsQueued(int n);
// The program ends: the queue is emptied (a queued event's status was not written; the next
// start's catch-up sees it as it was), and statuses that could not be written are tried again.
void DropPendingActions();
// After a set-back beyond the stretch passed over, the moments come due again as they come.
void ForgetPerformedMoments();
// Reads the note of the one-time events a run before performed without writing their status:
// their runs are known, and their statuses are written at the next dispatch.
void LoadUnwrittenStatuses();
