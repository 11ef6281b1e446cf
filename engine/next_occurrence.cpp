/*
 * Turns the stored numbers of events into coming moments and keeps the earliest of them. An
 * event's numbers pass through TimeKeysOf into NextMomentFrom, which picks the rule of its
 * frequency and counts from a reference that ComputeNextMoments takes from MinuteAfter. That walk
 * leaves its results in the shared NextEventMoment, NextWakeMoment, WakePending and
 * NextMomentsComputedAt, then has NextEventTimeValue convert the earliest moment, so later calls
 * find it ready. MomentConversions is separate: it holds a map of its own for walks that compare
 * many moments.
 */
#include "engine/next_occurrence.h"

#include "companions/planner/event_keys.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/stored_year.h"
#include "platform/profile.h"
#include "store/event_list.h"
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
  EventMoment moment = NextWeekdayStep(ref, cand, weekday);
  // Monday to Thursday: today when the time has not passed, else tomorrow.
  if (weekday >= 1 && weekday <= 4) moment = NextDaily(ref, moment);
  return moment;
}

}  // namespace

// A negative number becomes a huge unsigned one here, -1 for instance 4294967295. Where such a
// field reaches the moment unchanged, as in a one-time event, MomentToTimeValue sees it beyond
// INT_MAX and gives -1.
EventTimeKeys TimeKeysOf(const EventMomentNumbers& numbers) {
  EventTimeKeys keys{};
  keys.hour = static_cast<std::uint32_t>(numbers.hour);
  keys.minute = static_cast<std::uint32_t>(numbers.minute);
  keys.date = static_cast<std::uint32_t>(numbers.date.value_or(numbers.frequency == kOnce ? 1 : 0));
  keys.month = static_cast<std::uint32_t>(numbers.month);
  keys.year = static_cast<std::uint32_t>(numbers.year.value_or(90));
  keys.day = static_cast<std::uint32_t>(numbers.day);
  return keys;
}

EventTimeKeys ReadEventTimeKeys(const std::string& section) { return TimeKeysOf(ReadEventNumbers(section)); }

EventMoment NextMomentFrom(int frequency, const EventTimeKeys& keys, EventMoment ref, std::uint32_t weekday) {
  EventMoment cand = CandidateOnReferenceDate(keys, ref);
  // Every frequency of the rows has its rule here; a code without one is a compile error
  // (every enumerator handled, no default).
  if (!FrequencyHasRule(frequency)) return EventMoment{};
  // The cast is valid only after the check above, since frequency comes from the file and may be
  // any number.
  switch (static_cast<EventFrequency>(frequency)) {
    case kOnce: return EventMoment{keys.month, keys.date, FullYearOf(keys.year), keys.hour, keys.minute};
    // The stored hour plays no part in an hourly event: the candidate is the reference's own hour
    // with the stored minute. At a reference of 14:20 and a stored 9:05, NextHourly starts from
    // 14:05.
    case kHourly: cand.hour = ref.hour; return NextHourly(ref, cand);
    case kDaily: return NextDaily(ref, cand);
    case kWeekdays: return NextWeekday(ref, cand, weekday);
    case kWeekly: return NextWeekly(ref, cand, weekday, keys.day);
    // The stored date replaces the reference's day before the rule runs, so a missing "date"
    // enters NextMonthly as day 0.
    case kMonthly: cand.day = keys.date; return NextMonthly(ref, cand);
    case kFrequencyEnd: break;
  }
  return EventMoment{};
}

EventMoment NextMomentOf(const std::string& section, int frequency, EventMoment ref, std::uint32_t weekday) {
  // Tested before the section is read, so an event without a rule costs no file access.
  if (!FrequencyHasRule(frequency)) return EventMoment{};
  return NextMomentFrom(frequency, ReadEventTimeKeys(section), ref, weekday);
}

EventMoment MinuteAfter(const SYSTEMTIME& now, std::uint32_t* weekday) {
  EventMoment ref{now.wMonth, now.wDay, now.wYear, now.wHour, now.wMinute + 1u};
  std::uint32_t dayOfWeek = now.wDayOfWeek;
  // The carry runs from minute to hour, day, month and year. Wednesday 31 December 23:59 gives
  // minute 60, then hour 24, then day 32, and ends as 1 January 00:00 of the next year with
  // weekday 4. The weekday moves on with the day alone, modulo 7, so that Saturday (6) turns into
  // Sunday (0).
  if (ref.minute == 60) {
    ref.minute = 0;
    ++ref.hour;
    if (ref.hour > 23) {
      ref.hour = 0;
      ++ref.day;
      dayOfWeek = (dayOfWeek + 1) % 7;
      // The month is tested first, so that a month beyond 12 never indexes DaysInMonth.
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

void ComputeNextMoments(std::vector<std::string>* lines) {
  if (!lines) {
    // An empty function tells the other overload that no lines are wanted, and it then walks the
    // numbers alone.
    ComputeNextMoments(std::function<void(std::string&)>());
    return;
  }
  lines->clear();
  ComputeNextMoments([lines](std::string& line) { lines->push_back(std::move(line)); });
}

void ComputeNextMoments(const std::function<void(std::string& line)>& takeLine) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  NextMomentsComputedAt = CurrentTimeValue();
  std::uint32_t weekday = 0;
  const EventMoment ref = MinuteAfter(now, &weekday);

  // Cleared before the walk, so NextWakeMoment counts only if this walk meets a wake-up event; the
  // moment itself is not reset.
  WakePending = 0;
  bool foundEvent = false;
  auto take = [&](const EventNumbers& numbers) {
    if (!FrequencyHasRule(numbers.frequency)) return;
    const EventMoment moment = NextMomentFrom(numbers.frequency, TimeKeysOf(numbers), ref, weekday);
    if (numbers.status != 1) return;
    // The first enabled event replaces the value outright. Taking the minimum at once would let a
    // moment left by an earlier walk, by now past, win over every coming one.
    NextEventMoment = foundEvent ? EarlierMoment(moment, NextEventMoment) : moment;
    foundEvent = true;
    if (numbers.wakeup != 1) return;
    NextWakeMoment = WakePending ? EarlierMoment(moment, NextWakeMoment) : moment;
    WakePending = 1;
  };
  if (takeLine) {
    WalkEventLines([&](int, const EventNumbers& numbers, std::string& line) {
      take(numbers);
      takeLine(line);
    });
  } else {
    WalkEventNumbers([&](int, const EventNumbers& numbers) { take(numbers); });
  }
  NextEventTimeValue();
}

TimeValue MomentToTimeValue(EventMoment moment) {
  const std::uint32_t fields[] = {moment.year, moment.month, moment.day, moment.hour, moment.minute};
  for (std::uint32_t field : fields) {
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
  // The flag forces a conversion at the first call and after ForgetKeptTimeValue, when the moment
  // may be unchanged but its time value is not.
  if (!kept || converted != NextEventMoment) {
    kept = true;
    converted = NextEventMoment;
    value = MomentToTimeValue(NextEventMoment);
  }
  return value;
}

namespace {

// Days from 1 January 1970 to the first day of month (1 to 12) of year, by the Gregorian
// calendar.
std::int64_t DaysToMonthStart(std::int64_t year, std::int64_t month) {
  // Years are counted from March, so the leap day falls at the end and the month lengths before it
  // never shift. 1 January 1970 thus belongs to year 1969: era 4, year 369 of the era, day 306.
  // That is 584388 + 134685 + 92 - 3 + 306 = 719468 days, and the subtraction below makes it 0.
  year -= month <= 2 ? 1 : 0;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const std::int64_t yearOfEra = year - era * 400;
  // Five months from March have 153 days, and the rounding spreads them as 31, 30, 31, 30, 31:
  // April gives 155 / 5 = 31, May 308 / 5 = 61.
  const std::int64_t dayOfYear = (153 * ((month + 9) % 12) + 2) / 5;  // counted from 1 March
  return era * 146097 + yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear - 719468;
}

}  // namespace

std::optional<std::int64_t> MomentConversions::NaiveSeconds(const EventMoment& moment) {
  const std::uint32_t fields[] = {moment.year, moment.month, moment.day, moment.hour, moment.minute};
  for (std::uint32_t field : fields) {
    if (field > static_cast<std::uint32_t>(INT_MAX)) return std::nullopt;
  }
  // The months carry into the year first, as mktime carries them; every other field is at
  // most INT_MAX, so nothing overflows.
  std::int64_t months = static_cast<std::int64_t>(moment.month) - 1;  // month 0 is December before
  // The month is unsigned, so -1 is the only negative value possible. Month 14 of 2023 gives
  // months 13, carry 1 and remainder 1, which is February 2024.
  const std::int64_t carry = months >= 0 ? months / 12 : -1;
  months -= carry * 12;
  const std::int64_t year = static_cast<std::int64_t>(moment.year) + carry;
  if (year < 1 || year > 9999) return std::nullopt;
  // Day, hour and minute need no range check, as plain arithmetic carries them: hour 25 is one
  // o'clock on the following day.
  return (DaysToMonthStart(year, months + 1) + static_cast<std::int64_t>(moment.day) - 1) * 86400 +
         static_cast<std::int64_t>(moment.hour) * 3600 + static_cast<std::int64_t>(moment.minute) * 60;
}

TimeValue MomentConversions::Convert(const EventMoment& moment) {
  const Key key{moment.year, moment.month, moment.day, moment.hour, moment.minute};
  // A failed conversion (-1) is kept like any other. Entries are not dropped and
  // ForgetKeptTimeValue does not reach them, so an object should not outlive a change of time
  // zone.
  auto found = converted_.find(key);
  if (found != converted_.end()) return found->second;
  const TimeValue value = MomentToTimeValue(moment);
  converted_.emplace(key, value);
  return value;
}

// refValue and refNaive must describe the same moment. With a margin of three days, a moment four
// days before ref is refused and one four days after is accepted by arithmetic alone, while one a
// day away is converted. Without refNaive every moment is converted.
bool MomentConversions::AtOrAfter(const EventMoment& moment, TimeValue refValue, std::optional<std::int64_t> refNaive) {
  if (refNaive) {
    const std::optional<std::int64_t> naive = NaiveSeconds(moment);
    if (naive && *naive < *refNaive - kMargin) return false;
    // A year up to 9999 always converts.
    if (naive && *naive >= *refNaive + kMargin) return true;
  }
  const TimeValue value = Convert(moment);
  // The test for -1 comes first because a refValue of -1 would otherwise accept a moment that
  // cannot be represented.
  return value != -1 && value >= refValue;
}
