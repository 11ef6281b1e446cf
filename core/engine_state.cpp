/*
 * Defines the engine's shared moments and flags; replacing the last check time, null at first,
 * frees the old value.
 */
#include "core/engine_state.h"

EventMoment NextEventMoment{};
EventMoment NextWakeMoment{};
DWORD WakePending = 0;
TimeValue NextMomentsComputedAt = -1;

TimeValue* LastCheckTime = nullptr;
int CatchUpRun = 0;

void ReplaceLastCheckTime(TimeValue value) {
  delete LastCheckTime;
  LastCheckTime = new TimeValue(value);
}
