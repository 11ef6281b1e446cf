// The next moment of an event, derived afresh from its rule in SCHEDULE.INI and a reference
// moment, and the two earliest coming moments that the minute tick and the wake-up alarm use.
#pragma once

#include "core/engine_state.h"
#include "core/event_codes.h"  // FrequencyHasRule
#include "engine/calendar.h"
#include "platform/profile.h"
#include "platform/timebase.h"
#include "platform/win_types.h"

#include <cstdint>
#include <string>

// The keys of one event that set its moment, as read from the file. year is the stored
// two-digit year; day is the day of the week of a weekly event.
struct EventTimeKeys {
  std::uint32_t month;
  std::uint32_t date;
  std::uint32_t year;
  std::uint32_t hour;
  std::uint32_t minute;
  std::uint32_t day;
};

// The event's keys with the defaults of the next-occurrence reader: "date" defaults to 1 for a
// one-time event and to 0 otherwise.
EventTimeKeys ReadEventTimeKeys(const std::string& section, int frequency);

// The same keys for a walk that reads them with others in one lookup (ReadEventInts): the keys
// to read, and the EventTimeKeys of their values and of the mask of those that gave their
// default.
constexpr std::size_t kEventTimeKeyCount = 6;
extern const ProfileIntKey kEventTimeKeys[kEventTimeKeyCount];
EventTimeKeys EventTimeKeysFrom(const int* values, std::uint32_t defaulted, int frequency);

// The next moment of an event with these keys counted from ref; weekday is the day of the week
// of ref's date (0 = Sunday). A one-time event gives its stored moment, also a past one. A
// frequency without a rule gives the empty moment (all fields 0), whose time value is -1.
EventMoment NextMomentFrom(int frequency, const EventTimeKeys& keys, EventMoment ref, std::uint32_t weekday);

// The same for the event in section ("Event%d"), its keys read from the file at IniPath.
EventMoment NextMomentOf(const std::string& section, int frequency, EventMoment ref, std::uint32_t weekday);

// The minute after now, to the minute, with its day of the week in *weekday. A day past the
// end of the month is judged by DaysInMonth as the last SetFebruaryLength left it.
EventMoment MinuteAfter(const SYSTEMTIME& now, std::uint32_t* weekday);

// Walks all events from the minute after now and sets the three values above. An event counts
// as enabled when "status" is exactly 1, as a wake-up event when it is enabled and "wakeup" is
// exactly 1; events whose frequency has no rule take part in neither minimum.
void ComputeNextMoments();

// The moment as a time value at second 0, fields beyond their range carried over (31 April is
// 1 May); -1 when it cannot be represented.
TimeValue MomentToTimeValue(EventMoment moment);

// The time value of NextEventMoment. It is converted when the moment changes and kept: the
// conversion reads the time zone, which the idle tick need not do every minute.
TimeValue NextEventTimeValue();
// The next NextEventTimeValue converts afresh: the time zone has changed.
void ForgetKeptTimeValue();
