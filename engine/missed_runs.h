// "Run once when missed": an event that carries the key below is performed once at start-up
// or after a resume when its last moment passed while the program did not run (the computer
// was off or asleep), after the usual catch-up of the last five minutes. Two notes of the state
// folder keep what that needs outside SCHEDULE.INI: the last moment the program ran (written
// at every tick), and the moment each such event was last performed so, by what identifies
// it ("EventID", else its lines), so that it is never performed twice.
#pragma once

#include "companions/planner/event_keys.h"  // kRunWhenMissedKey: 1 asks for the missed run
#include "platform/timebase.h"

// The editor's and the command line's writes of the key: on sets it to 1; off sets 0 where it
// is set, and leaves an event without it so.
void StoreRunWhenMissed(int n, bool on);
// The same for the event the planner library has just added as event n, found by its
// "EventID" in case another writer moved it meanwhile. False when it could not be written.
bool MarkNewEventRunWhenMissed(int n);

// Records that the program runs at now (the clock when -1).
void NoteProgramRunning(TimeValue now = -1);
// The moment the note holds: when the program last ran; -1 when no run was recorded (the
// first start: then nothing is performed as missed).
TimeValue ProgramLastRunning();

// The last moment of an event's rule before before (-1: none within its period), by the
// frequency and the moment's keys as the walk reads them.
struct EventTimeKeys;
TimeValue LastMomentBefore(int frequency, const EventTimeKeys& keys, TimeValue before);

// Queues each enabled event with the key whose last moment before windowStart (where the usual
// catch-up began) lies after lastRunning and after the moment it was last performed so, and
// notes it as performed before it is started. Returns how many were queued; the caller starts
// the queue.
int QueueMissedRuns(TimeValue lastRunning, TimeValue windowStart);
