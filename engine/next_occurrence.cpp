/*
 * Turns an event's rule and a reference moment into its next moment: the values read from the file
 * pass through EventTimeKeysFrom into NextMomentFrom, which picks the calendar step for the
 * frequency. ComputeNextMoments does this for the walked events against one shared reference and
 * leaves the earliest enabled moment and the earliest wake-up moment in the engine's shared state.
 * NextEventTimeValue converts the former and keeps the result until the moment changes or
 * ForgetKeptTimeValue is called, so a new time zone takes effect only after that call.
 */
#include "engine/next_occurrence.h"

#include "core/event_codes.h"
#include "core/settings.h"
#include "core/stored_year.h"
#include "platform/profile.h"
#include "store/event_store.h"

#include <climits>

namespace {

// The stored two-digit year read the way every reader of the file reads it.
std::uint32_t FullYearOf(std::uint32_t storedYear) {
  return static_cast<std::uint32_t>(FullYear(static_cast<int>(storedYear)));
}

// The event's time of day on the reference's date.
EventMoment CandidateOnReferenceDate(const EventTimeKeys& keys, const EventMoment& ref) {
  return EventMoment{ref.month, ref.day, ref.year, keys.hour, keys.minute};
}

EventMoment NextWeekday(const EventMoment& ref, const EventMoment& cand, std::uint32_t weekday) {
  // Friday (5), Saturday (6) and Sunday (0) keep the result of this step.
  EventMoment moment = NextWeekdayStep(ref, cand, weekday);
  // Monday to Thursday: today when the time has not passed, else tomorrow.
  if (weekday >= 1 && weekday <= 4) moment = NextDaily(ref, moment);
  return moment;
}

}  // namespace

// "date" is read with the default of a recurring event; a one-time event's is put in by
// EventTimeKeysFrom.
const ProfileIntKey kEventTimeKeys[kEventTimeKeyCount] = {{"hour", 0},  {"minute", 0}, {"date", 0},
                                                          {"month", 1}, {"year", 90},  {"day", 0}};

// Values are taken by position, so the indexes here must follow the order of kEventTimeKeys.
EventTimeKeys EventTimeKeysFrom(const int* values, std::uint32_t defaulted, int frequency) {
  EventTimeKeys keys{};
  keys.hour = static_cast<std::uint32_t>(values[0]);
  keys.minute = static_cast<std::uint32_t>(values[1]);
  // Bit i of the mask belongs to key i, so 1u << 2 asks about "date". The table can hold only one
  // default per key, and this one depends on the frequency.
  keys.date = (defaulted & (1u << 2)) != 0 ? (frequency == kOnce ? 1u : 0u) : static_cast<std::uint32_t>(values[2]);
  keys.month = static_cast<std::uint32_t>(values[3]);
  keys.year = static_cast<std::uint32_t>(values[4]);
  keys.day = static_cast<std::uint32_t>(values[5]);
  return keys;
}

EventTimeKeys ReadEventTimeKeys(const std::string& section, int frequency) {
  int values[kEventTimeKeyCount];
  static const ProfileIntKeys keys(kEventTimeKeys, kEventTimeKeyCount);
  const std::uint32_t defaulted = GetPrivateProfileInts(section.c_str(), keys, values, IniPath);
  return EventTimeKeysFrom(values, defaulted, frequency);
}

EventMoment NextMomentFrom(int frequency, const EventTimeKeys& keys, EventMoment ref, std::uint32_t weekday) {
  EventMoment cand = CandidateOnReferenceDate(keys, ref);
  switch (frequency) {
    case kOnce: return EventMoment{keys.month, keys.date, FullYearOf(keys.year), keys.hour, keys.minute};
    // The stored hour is ignored: only the minute counts for an hourly event.
    case kHourly: cand.hour = ref.hour; return NextHourly(ref, cand);
    case kDaily: return NextDaily(ref, cand);
    case kWeekdays: return NextWeekday(ref, cand, weekday);
    case kWeekly: return NextWeekly(ref, cand, weekday, keys.day);
    case kMonthly: cand.day = keys.date; return NextMonthly(ref, cand);
    default: return EventMoment{};
  }
}

EventMoment NextMomentOf(const std::string& section, int frequency, EventMoment ref, std::uint32_t weekday) {
  // Gives the same empty moment as the default case of NextMomentFrom, but without reading the
  // file.
  if (!FrequencyHasRule(frequency)) return EventMoment{};
  return NextMomentFrom(frequency, ReadEventTimeKeys(section, frequency), ref, weekday);
}

EventMoment MinuteAfter(const SYSTEMTIME& now, std::uint32_t* weekday) {
  EventMoment ref{now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute + 1u};
  std::uint32_t dayOfWeek = now.wDayOfWeek;
  if (ref.minute == 60) {
    ref.minute = 0;
    ++ref.hour;
    if (ref.hour > 23) {
      ref.hour = 0;
      ++ref.day;
      dayOfWeek = (dayOfWeek + 1) % 7;
      // The month is tested first so that DaysInMonth is never indexed past 12. From 31 December
      // 23:59 the day becomes 32, then day 1 of month 13, then 1 January of the next year at
      // 00:00.
      if (ref.month > 12 || ref.day > DaysInMonth[ref.month]) {
        ref.day = 1;
        ++ref.month;
        if (ref.month > 12) {
          ref.month = 1;
          ++ref.year;
        }
      }
    }
  }
  *weekday = dayOfWeek;
  return ref;
}

void ComputeNextMoments() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  NextMomentsComputedAt = CurrentTimeValue();
  std::uint32_t weekday = 0;
  const EventMoment ref = MinuteAfter(now, &weekday);

  WakePending = 0;
  bool foundEvent = false;
  // One lookup of each event's section: its status, its wake-up and the keys of its moment.
  ProfileIntKey keys[2 + kEventTimeKeyCount] = {{"status", 1}, {"wakeup", 1}};
  // The moment's keys start at index 2, behind "status" and "wakeup"; hence values + 2 and
  // defaulted >> 2 below, which bring "date" back to bit 2.
  for (std::size_t i = 0; i < kEventTimeKeyCount; ++i) keys[2 + i] = kEventTimeKeys[i];
  WalkEventsReading(
      "frequency", keys, 2 + kEventTimeKeyCount, [&](int, int frequency, const int* values, std::uint32_t defaulted) {
        const int status = values[0];
        const int wakeup = values[1];
        if (!FrequencyHasRule(frequency)) return;
        const EventMoment moment =
            NextMomentFrom(frequency, EventTimeKeysFrom(values + 2, defaulted >> 2, frequency), ref, weekday);
        if (status != 1) return;
        // The first enabled event replaces whatever an earlier pass left here; only later ones are
        // compared with it. WakePending plays the same part for NextWakeMoment.
        NextEventMoment = foundEvent ? EarlierMoment(moment, NextEventMoment) : moment;
        foundEvent = true;
        if (wakeup != 1) return;
        NextWakeMoment = WakePending ? EarlierMoment(moment, NextWakeMoment) : moment;
        WakePending = 1;
      });
  // The result is dropped on purpose: the call does the conversion now, so the next caller finds
  // it kept.
  NextEventTimeValue();
}

TimeValue MomentToTimeValue(EventMoment moment) {
  const std::uint32_t fields[] = {moment.year, moment.month, moment.day, moment.hour, moment.minute};
  for (std::uint32_t field : fields) {
    // A negative number in the file arrives here as a huge unsigned one: hour=-1 is 4294967295 and
    // gives -1.
    if (field > static_cast<std::uint32_t>(INT_MAX)) return -1;  // beyond any representable moment
  }
  return MakeTimeValue(static_cast<int>(moment.year), static_cast<int>(moment.month), static_cast<int>(moment.day),
                       static_cast<int>(moment.hour), static_cast<int>(moment.minute), 0);
}

namespace {

bool KeptTimeValueValid = false;

}  // namespace

void ForgetKeptTimeValue() { KeptTimeValueValid = false; }

TimeValue NextEventTimeValue() {
  static EventMoment converted{};
  static TimeValue value = -1;
  bool& kept = KeptTimeValueValid;
  // The flag is needed besides the comparison: after a time zone change the moment is equal but
  // its time value is not.
  if (!kept || converted != NextEventMoment) {
    kept = true;
    converted = NextEventMoment;
    value = MomentToTimeValue(NextEventMoment);
  }
  return value;
}
