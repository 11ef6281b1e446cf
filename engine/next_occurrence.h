// The next moment of an event, derived afresh from its rule in SCHEDULE.INI and a reference
// moment, and the two earliest coming moments that the minute tick and the wake-up alarm use.
#pragma once

#include "core/engine_state.h"
#include "core/event_codes.h"  // FrequencyHasRule
#include "engine/calendar.h"
#include "platform/profile.h"
#include "platform/timebase.h"
#include "platform/win_types.h"
#include "store/event_store.h"  // EventNumbers

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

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

// The keys of an event's moment from its numbers, with the next moments' defaults: a missing
// "date" is 1 for a one-time event and 0 otherwise, a missing "year" 90.
EventTimeKeys TimeKeysOf(const EventMomentNumbers& numbers);
// The same, read from the section ("Event%d") in the file at IniPath.
EventTimeKeys ReadEventTimeKeys(const std::string& section);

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
//
// With lines, the walk also leaves there the list's lines (BuildEventLines): a refresh reads
// each event's section once for both.
void ComputeNextMoments(std::vector<std::string>* lines = nullptr);
// The same, giving each of the list's lines to takeLine in event order as the walk comes to it,
// for a reader that puts them straight into a list (it may move the text away).
void ComputeNextMoments(const std::function<void(std::string& line)>& takeLine);

// The moment as a time value at second 0, fields beyond their range carried over (31 April is
// 1 May); -1 when it cannot be represented.
TimeValue MomentToTimeValue(EventMoment moment);

// The time value of NextEventMoment. It is converted when the moment changes and kept: the
// conversion reads the time zone, which the idle tick need not do every minute.
TimeValue NextEventTimeValue();
// The next NextEventTimeValue converts afresh: the time zone has changed.
void ForgetKeptTimeValue();

// Many moments turned into time values, each distinct minute converted once. The conversion
// of local fields reads the time zone (a stat of its file at every call when TZ is unset) and,
// around daylight-saving changes, converts up to three times; a walk over many events meets
// the same few moments again and again, and most of them lie so far from the moment they are
// compared with that no conversion is needed to tell the order.
class MomentConversions {
public:
  // Local fields as seconds since 1970 counted as if they were universal time, fields beyond
  // their range carried over as the conversion carries them (31 April is 1 May). None where
  // the conversion might fail on more than the range of time values: a field beyond INT_MAX, a
  // year (after the carry) outside 1 to 9999.
  static std::optional<std::int64_t> NaiveSeconds(const EventMoment& moment);

  // A moment's time value is its naive seconds less an offset of its zone, and two offsets of
  // a zone differ by less than 50 hours (a TZ string allows at most 24:59:59 on either side of
  // universal time; real zones differ by about a day at most): moments whose naive seconds lie
  // this far apart have time values in the same order.
  static constexpr std::int64_t kMargin = 3 * 86400;

  // MomentToTimeValue(moment), converted at the first call for its minute only.
  TimeValue Convert(const EventMoment& moment);

  // Whether moment's time value is not -1 and at least that of ref (refValue, its time value,
  // and refNaive, its naive seconds, as given). Converts moment only when it lies within
  // kMargin of ref.
  bool AtOrAfter(const EventMoment& moment, TimeValue refValue, std::optional<std::int64_t> refNaive);

  // The distinct minutes converted so far.
  std::size_t Converted() const { return converted_.size(); }

private:
  struct Key {
    std::uint32_t year, month, day, hour, minute;
    bool operator==(const Key& other) const {
      return year == other.year && month == other.month && day == other.day && hour == other.hour &&
             minute == other.minute;
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      std::uint64_t h = key.year;
      for (std::uint32_t field : {key.month, key.day, key.hour, key.minute}) h = h * 1000003u ^ field;
      return static_cast<std::size_t>(h ^ (h >> 29));
    }
  };
  std::unordered_map<Key, TimeValue, KeyHash> converted_;
};
