// The scheduling engine's process-wide state, shared with the main window, the store's expiry
// sweep and the power driver's alarm.
#pragma once

#include "core/event_moment.h"
#include "platform/timebase.h"
#include "platform/win_types.h"

// Earliest next moment of the enabled events found by the last walk that found one; month 0
// until a walk has found one.
extern EventMoment NextEventMoment;
// Earliest next moment of the enabled wake-up events found by the last walk that found one;
// also the moment the wake-up alarm was last armed with.
extern EventMoment NextWakeMoment;
// 1 when the last walk found an enabled wake-up event, else 0.
extern DWORD WakePending;
// The clock when the last walk ran (-1 before the first): its moments count from the minute
// after this one.
extern TimeValue NextMomentsComputedAt;

// End of the stretch of time already examined; owned by the main window (allocated by its
// constructor, freed by its destructor); every replacement frees the old value first.
extern TimeValue* LastCheckTime;
// 1 while a catch-up run executes: suspend events are not performed then.
extern int CatchUpRun;
constexpr TimeValue kRepeatGuardSeconds = 3 * 3600;

// Replaces LastCheckTime by a new value holding value.
void ReplaceLastCheckTime(TimeValue value);
