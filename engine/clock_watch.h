// Changes of the wall clock and of the local time zone while the program runs: the clock set
// forward or back (by the user, by a time service), and a new zone (TZ's file or
// /etc/localtime replaced, as systemd-timedated does). The tick asks once a minute; the kernel
// also tells at once when the clock is set.
#pragma once

#include <cstdint>
#include <functional>

enum class ClockChange { None, Forward, Backward };

// How far the wall clock may move against the elapsed time between two marks before it counts
// as set: more than a time service's slewing, less than any correction a user makes.
constexpr std::int64_t kClockJumpSlackMs = 5000;

// The wall clock and the elapsed time now, as the start of the next comparison.
void MarkClock();
// The wall clock against the time elapsed since the last mark. Without an elapsed clock (tests
// that move only the wall clock) only a wall clock behind the mark counts, as set back.
ClockChange ClockChangeSinceMark();
// The wall clock as it would read now had nobody set it since the last mark (milliseconds
// since 1970); -1 without a mark or an elapsed clock.
std::int64_t UnsetClockMilliseconds();

// The time elapsed since the last mark, in milliseconds; -1 without a mark or an elapsed clock.
std::int64_t ElapsedSinceMarkMilliseconds();

// Takes note of the zone's file (TZ's file, or /etc/localtime when TZ is not set) and of TZ.
void NoteZone();
// Compares them with what was noted last: one stat. When either changed, the C library reads
// the zone again, the kept conversion of the next moment is dropped, and the answer is true.
bool ZoneChanged();

// The kernel's word that the wall clock was set (a CLOCK_REALTIME timer with
// TFD_TIMER_CANCEL_ON_SET), handed to onSet on the event loop. Stop ends it.
void StartClockSetWatch(std::function<void()> onSet);
void StopClockSetWatch();
