#include "engine/dispatch.h"

#include "companions/planner/event_keys.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/text_library.h"
#include "engine/actions.h"
#include "engine/calendar.h"
#include "engine/next_occurrence.h"
#include "engine/start_notes.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "platform/profile_file.h"
#include "res/resource_ids.h"
#include "store/event_identity.h"
#include "store/event_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Five minutes back on the wall clock are five minutes back in time, except when the clocks
// changed within them: after they went forward the moment lies in the skipped hour, ahead of
// now, and the catch-up would find nothing (not even the event that woke the computer); after
// they went back it lies an hour and five minutes back, and events performed before a
// suspend would be performed again. Then the start of the current minute less five minutes
// is taken.
TimeValue FiveMinutesInTime(TimeValue wallClockBack) {
  const TimeValue now = CurrentTimeValue();
  if (now == -1) return wallClockBack;
  const TimeValue minuteStart = now - now % 60;
  // A minute's slack: the wall clock was read a moment before now.
  if (wallClockBack <= minuteStart - 300 && wallClockBack >= minuteStart - 360) return wallClockBack;
  return minuteStart - 300;
}

}  // namespace

UINT TickPeriod(int second, int milliseconds) {
  // Counted to the millisecond: a period of whole seconds would keep each tick's lateness (the
  // time the last one took, the timer's own slack) and add the next one's to it.
  return static_cast<UINT>(61000 - 1000 * second - milliseconds);
}

namespace {
bool HasUnwrittenStatuses();
void WriteUnwrittenStatuses();
}  // namespace

void TickScan() {
  // The clock is read once: the check looks up to this moment, and the next one begins here,
  // however long the work in between takes.
  const TimeValue now = CurrentTimeValue();
  // A status that could not be written (a full disk) is tried again at every tick.
  if (HasUnwrittenStatuses()) WriteUnwrittenStatuses();
  if (NextEventMoment.month == 0 || !LastCheckTime) {
    if (LastCheckTime && now != -1) ReplaceLastCheckTime(now);
    return;
  }
  TimeValue due = NextEventTimeValue();
  // An earliest moment that already lies before the last check dispatches too: a one-time
  // event whose "status" could not be written, or a minute of the hour the clocks went back
  // over, found again by a refresh. Waiting for it to lie inside the window would stop every
  // later event until something else refreshed; the walk's own window keeps it from being
  // performed a second time.
  // The last walk of the moments counted from a minute after the window's start (a refresh
  // while a notice was open, or while a long start or dispatch ran): what came due in between
  // is not in NextEventMoment, and the dispatch looks for it.
  const TimeValue walked = NextMomentsComputedAt;
  const bool walkedPastWindowStart =
      walked != -1 && (*LastCheckTime + 59) / 60 * 60 <= walked / 60 * 60 && *LastCheckTime < now;
  if ((due != -1 && due <= now) || walkedPastWindowStart)
    DispatchDueEvents(now);
  else if (now != -1)
    ReplaceLastCheckTime(now);
}

namespace {

// The local minute of a moment as the walk's reference, with its day of the week.
EventMoment MinuteOf(TimeValue value, std::uint32_t* weekday) {
  std::tm fields = BreakTimeValue(value);
  *weekday = static_cast<std::uint32_t>(fields.tm_wday);
  return EventMoment{static_cast<std::uint32_t>(fields.tm_mon + 1), static_cast<std::uint32_t>(fields.tm_mday),
                     static_cast<std::uint32_t>(fields.tm_year + 1900), static_cast<std::uint32_t>(fields.tm_hour),
                     static_cast<std::uint32_t>(fields.tm_min)};
}

// The minute after ref, as MinuteAfter counts it from a clock reading.
EventMoment NextMinute(const EventMoment& ref, std::uint32_t weekday, std::uint32_t* nextWeekday) {
  SYSTEMTIME fields{};
  fields.wYear = static_cast<WORD>(ref.year);
  fields.wMonth = static_cast<WORD>(ref.month);
  fields.wDay = static_cast<WORD>(ref.day);
  fields.wHour = static_cast<WORD>(ref.hour);
  fields.wMinute = static_cast<WORD>(ref.minute);
  fields.wDayOfWeek = static_cast<WORD>(weekday);
  SetFebruaryLength(ref.year);
  return MinuteAfter(fields, nextWeekday);
}

// The conversions of one dispatch walk. Most events' moments lie far from the walk's window
// and need no conversion to tell that (MomentConversions: the naive seconds of local fields
// differ from their time value by less than its margin); the rest are converted, each
// distinct minute once.
class WindowConversions {
public:
  enum class Place { kBefore, kNear, kAfter };

  WindowConversions(TimeValue from, TimeValue to) {
    if (from == -1 || to == -1 || from > to) return;  // every moment converted
    std::uint32_t weekday = 0;
    const std::optional<std::int64_t> low = MomentConversions::NaiveSeconds(MinuteOf(from, &weekday));
    const std::optional<std::int64_t> high = MomentConversions::NaiveSeconds(MinuteOf(to, &weekday));
    if (!low || !high) return;
    sorting_ = true;
    low_ = *low - MomentConversions::kMargin;
    high_ = *high + 60 + MomentConversions::kMargin;  // the window ends within its last minute
  }

  // kBefore: the moment is surely before the window's start; kAfter: surely at or after its
  // end, or it cannot be represented.
  Place PlaceOf(const EventMoment& moment) const {
    const std::uint32_t fields[] = {moment.year, moment.month, moment.day, moment.hour, moment.minute};
    for (std::uint32_t field : fields) {
      if (field > static_cast<std::uint32_t>(INT_MAX)) return Place::kAfter;  // converts to -1
    }
    if (!sorting_) return Place::kNear;
    const std::optional<std::int64_t> seconds = MomentConversions::NaiveSeconds(moment);
    if (!seconds) return Place::kNear;  // the conversion decides
    if (*seconds < low_) return Place::kBefore;
    if (*seconds >= high_) return Place::kAfter;
    return Place::kNear;
  }

  TimeValue Convert(const EventMoment& moment) { return conversions_.Convert(moment); }

private:
  MomentConversions conversions_;
  bool sorting_ = false;
  std::int64_t low_ = 0;
  std::int64_t high_ = 0;
};

// One due event's action, waiting for its turn. The action finds its event by what identifies
// it, wherever the event is in the file when its turn comes, and reads what it needs then.
struct PendingAction {
  EventIdentity who;
  TimeValue due;
  int catchUp;
  bool oneTime;
  std::string description;  // for the note of a start that was cut
};

std::deque<PendingAction>& Pending() {
  static std::deque<PendingAction> queue;
  return queue;
}

// Counts the changes of the queue.
unsigned long QueueChanges = 0;

bool SuspendAsked = false;
bool DrainPosted = false;
TimeValue CatchUpStart = -1;
// A slice of the queue: the event loop gets its turn between two slices. The statuses of a
// slice's one-time events are written in one write right before its starts, so a crash loses
// at most the starts of one slice and never performs an event twice.
constexpr std::int64_t kSliceMilliseconds = 15;
constexpr std::size_t kSliceEvents = 16;

void PostDrain() {
  if (DrainPosted || !QCoreApplication::instance()) return;
  DrainPosted = true;
  QTimer::singleShot(0, QCoreApplication::instance(), [] {
    DrainPosted = false;
    PerformPendingActions();
  });
}

// The moments performed, by event, so that a clock set back passes over exactly those.
struct Performed {
  std::string key;
  TimeValue due;
  bool operator<(const Performed& other) const { return due != other.due ? due < other.due : key < other.key; }
};

std::set<Performed>& PerformedMoments() {
  static std::set<Performed> moments;
  return moments;
}

std::string PerformedKey(const EventIdentity& who) {
  return who.eventId >= 0 ? "id " + std::to_string(who.eventId) : "lines " + who.lines;
}

bool WasPerformed(const EventIdentity& who, TimeValue due) {
  return PerformedMoments().count(Performed{PerformedKey(who), due}) != 0;
}

void NotePerformed(const EventIdentity& who, TimeValue due) {
  std::set<Performed>& moments = PerformedMoments();
  moments.insert(Performed{PerformedKey(who), due});
  // What lies further back than a set-back that is passed over is of no use.
  const TimeValue now = CurrentTimeValue();
  while (!moments.empty() && now != -1 && moments.begin()->due < now - 2 * kRepeatGuardSeconds)
    moments.erase(moments.begin());
}

// What an action needs, read when its turn comes.
struct Turn {
  int n = 0;
  int action = 0;
  bool perform = false;
  std::string commandLine;
};

// The slice's events found in the file as it is, their "status" read again (an event disabled
// while it waited is not performed) and, for each one-time event, written 0 in one write of
// the file before any of them is started. *unwritten: the write of those statuses failed.
std::vector<Turn> TakeTurns(const std::vector<PendingAction>& slice, bool* unwritten) {
  auto turns = std::make_shared<std::vector<Turn>>(slice.size());
  auto changed = std::make_shared<bool>(false);
  auto events = std::make_shared<std::vector<std::pair<EventIdentity, bool>>>();
  for (const PendingAction& pending : slice) events->emplace_back(pending.who, pending.oneTime);
  const bool written = ChangeProfileFile(IniPath, [events, turns, changed](ProfileFile& content) {
    EventLocator locator(content);
    *changed = false;
    for (std::size_t i = 0; i < events->size(); ++i) {
      Turn& turn = (*turns)[i];
      turn = Turn{};
      turn.n = locator.Locate((*events)[i].first, EventMatch::kSameEvent);
      if (turn.n == 0) continue;  // gone, or not to be told apart from another event
      const std::string section = EventSection(turn.n);
      std::string_view value;
      const int status = content.FindView(section, kStatusKey, &value) ? ParseProfileIntView(value, 1) : 1;
      if (status != 1) continue;
      turn.action = content.FindView(section, kActionKey, &value) ? ParseProfileIntView(value, 0) : 0;
      if (content.FindView(section, kCommandLineKey, &value)) turn.commandLine = DecodeProfileValue(std::string(value));
      turn.perform = true;
      if ((*events)[i].second) {
        content.Set(section, kStatusKey, "0");
        *changed = true;
      }
    }
    return *changed;
  });
  *unwritten = *changed && !written;
  return *turns;
}

// The one-time events performed whose "status" could not be written: written again at every
// tick, every dispatch and the end, and kept in a note meanwhile, so that a start soon after
// knows of their runs.
struct Unwritten {
  EventIdentity who;
  TimeValue due;
};

std::vector<Unwritten>& UnwrittenStatuses() {
  static std::vector<Unwritten> unwritten;
  return unwritten;
}

void SaveUnwritten() {
  std::vector<std::string> lines;
  for (const Unwritten& entry : UnwrittenStatuses())
    lines.push_back(std::to_string(entry.due) + "\t" + std::to_string(entry.who.number) + "\t" +
                    std::to_string(entry.who.eventId) + "\t" + EscapeNoteField(entry.who.lines));
  SaveUnwrittenStatuses(lines);
}

bool HasUnwrittenStatuses() { return !UnwrittenStatuses().empty(); }

void KeepUnwrittenStatus(const EventIdentity& who, TimeValue due) {
  UnwrittenStatuses().push_back(Unwritten{who, due});
  SaveUnwritten();
}

// Writes the statuses kept; an event that is gone by then needs none.
void WriteUnwrittenStatuses() {
  std::vector<Unwritten>& unwritten = UnwrittenStatuses();
  if (unwritten.empty()) return;
  std::vector<Unwritten> left;
  for (const Unwritten& entry : unwritten) {
    EventChange change(entry.who, EventMatch::kSameEvent);
    change.Set(kStatusKey, "0");
    if (!change.Apply() && change.Found()) left.push_back(entry);
  }
  unwritten = std::move(left);
  SaveUnwritten();
}

std::string NameOf(const PendingAction& pending) { return EventNameText(pending.who.number, pending.description); }

}  // namespace

void LoadUnwrittenStatuses() {
  for (const std::string& line : ReadUnwrittenStatuses()) {
    std::istringstream fields(line);
    Unwritten entry;
    std::string due, number, id, lines;
    if (!std::getline(fields, due, '\t') || !std::getline(fields, number, '\t') || !std::getline(fields, id, '\t'))
      continue;
    std::getline(fields, lines);
    entry.due = static_cast<TimeValue>(std::atoll(due.c_str()));
    entry.who.number = std::atoi(number.c_str());
    entry.who.eventId = std::atoi(id.c_str());
    entry.who.lines = UnescapeNoteField(lines);
    UnwrittenStatuses().push_back(entry);
    PerformedMoments().insert(Performed{PerformedKey(entry.who), entry.due});
  }
}

void PerformPendingActions() {
  QElapsedTimer clock;
  clock.start();
  std::deque<PendingAction>& queue = Pending();
  while (!queue.empty()) {
    std::vector<PendingAction> slice;
    while (!queue.empty() && slice.size() < kSliceEvents) {
      slice.push_back(std::move(queue.front()));
      queue.pop_front();
      ++QueueChanges;
    }
    std::vector<std::string> names;
    for (const PendingAction& pending : slice) names.push_back(NameOf(pending));
    NoteStartsUnderWay(names);
    bool unwritten = false;
    const std::vector<Turn> turns = TakeTurns(slice, &unwritten);
    for (std::size_t i = 0; i < slice.size(); ++i) {
      if (!turns[i].perform) continue;
      // A one-time event whose status could not be written is performed all the same (the
      // failed write is told); it is noted as performed, so that the catch-up of a start soon
      // after does not perform it again, and its status is written when the file can be.
      if (unwritten && slice[i].oneTime) KeepUnwrittenStatus(slice[i].who, slice[i].due);
      NotePerformed(slice[i].who, slice[i].due);
      if (PerformActionOfLine(turns[i].n, turns[i].action, turns[i].commandLine, slice[i].catchUp)) SuspendAsked = true;
    }
    NoteStartsDone();
    // Without an event loop (a tool that walks the file alone) the queue is emptied at once.
    if (!queue.empty() && clock.elapsed() >= kSliceMilliseconds && QCoreApplication::instance()) {
      PostDrain();
      return;
    }
  }
  // A suspend comes after every program of the walks that asked for it has been started.
  if (SuspendAsked) {
    SuspendAsked = false;
    SendMessageA(AfxGetMainWnd(), WM_SCHED_SUSPEND, 0, 0);
  }
}

std::size_t PendingActionCount() { return Pending().size(); }

bool EventIsQueued(int n) {
  if (Pending().empty()) return false;
  // The keys of the queue, made again when the queue changed.
  static std::set<std::string> keys;
  static unsigned long kept = ~0ul;
  if (kept != QueueChanges) {
    keys.clear();
    for (const PendingAction& pending : Pending()) keys.insert(PerformedKey(pending.who));
    kept = QueueChanges;
  }
  return keys.count(PerformedKey(IdentifyEvent(n))) != 0;
}

void DropPendingActions() {
  // A queued event's status is written only right before its start: one that never got its
  // turn is as it was, and the next start's catch-up performs it or tells it as expired.
  Pending().clear();
  ++QueueChanges;
  SuspendAsked = false;
  WriteUnwrittenStatuses();
}

void ForgetPerformedMoments() { PerformedMoments().clear(); }

void DispatchDueEvents(TimeValue now) {
  if (now == -1) now = CurrentTimeValue();
  TimeValue lastCheck = LastCheckTime ? *LastCheckTime : now;
  std::uint32_t weekday = 0;
  const EventMoment ref = MinuteOf(lastCheck, &weekday);
  std::uint32_t nextWeekday = 0;
  const EventMoment nextRef = NextMinute(ref, weekday, &nextWeekday);
  // What comes due from now on belongs to the next check, also while this one is at work.
  if (now != -1) ReplaceLastCheckTime(now);
  WriteUnwrittenStatuses();

  {
    WindowConversions conversions(lastCheck, now);
    using Place = WindowConversions::Place;
    WalkEventNumbers([&](int n, const EventNumbers& numbers) {
      const int frequency = numbers.frequency;
      if (!FrequencyHasRule(frequency)) return;
      const EventTimeKeys keys = TimeKeysOf(numbers);
      const EventMoment moment = NextMomentFrom(frequency, keys, ref, weekday);
      // A moment surely at or after the window's end is not due; a one-time event's moment
      // surely before its start neither.
      const Place place = conversions.PlaceOf(moment);
      if (place == Place::kAfter || (place == Place::kBefore && frequency == kOnce)) return;
      TimeValue due = conversions.Convert(moment);
      // A recurring event at the reference minute itself, before the window's start (the
      // previous check performed it there), comes next at its following moment, which a tick
      // that came late may find inside the window.
      if (frequency != kOnce && due != -1 && due < lastCheck) {
        const EventMoment following = NextMomentFrom(frequency, keys, nextRef, nextWeekday);
        if (conversions.PlaceOf(following) != Place::kNear) return;
        due = conversions.Convert(following);
      }
      // A moment that cannot be represented (-1) is never due.
      if (due == -1 || due < lastCheck || due >= now) return;
      // A disabled event is not performed; one disabled while it waits is not either.
      if (numbers.status != 1) return;
      PendingAction pending{};
      pending.who = IdentifyEvent(n);
      if (pending.who.number == 0) return;
      // Performed before the clock was set back to before this moment.
      if (WasPerformed(pending.who, due)) return;
      pending.due = due;
      pending.catchUp = CatchUpRun;
      pending.oneTime = frequency == kOnce;
      pending.description = ReadEventText(n, kDescriptionKey, "", 64);
      Pending().push_back(std::move(pending));
      ++QueueChanges;
    });
  }

  SendMessageA(AfxGetMainWnd(), WM_SCHED_REFRESH, 0, 0);
  // The programs start in order, a slice at a time, the rest from the event loop.
  PerformPendingActions();
}

void CatchUpMissedEvents() {
  const TimeValue now = CurrentTimeValue();
  SYSTEMTIME clock;
  GetLocalTime(&clock);
  int year = clock.wYear, month = clock.wMonth, day = clock.wDay, hour = clock.wHour, minute = clock.wMinute;
  SetFebruaryLength(static_cast<std::uint32_t>(year));
  for (int step = 0; step < 5; ++step) {
    if (minute > 0) {
      --minute;
      continue;
    }
    minute = 59;
    if (hour > 0) {
      --hour;
      continue;
    }
    hour = 23;
    if (--day == 0) {
      if (--month == 0) {
        month = 12;
        --year;
        day = 31;
      } else {
        day = static_cast<int>(DaysInMonth[month]);
      }
    }
  }
  TimeValue from = FiveMinutesInTime(MakeTimeValue(year, month, day, hour, minute, 0));
  // After a short suspend the five minutes reach back before the last tick's check, and what
  // lies before that check has been performed already.
  if (LastCheckTime && *LastCheckTime > from && *LastCheckTime <= now) from = *LastCheckTime;
  ReplaceLastCheckTime(from);
  CatchUpStart = from;
  DispatchDueEvents(now);
}

TimeValue CatchUpWindowStart() { return CatchUpStart; }

bool QueueEventAction(int n, TimeValue due, bool oneTime) {
  PendingAction pending{};
  pending.who = IdentifyEvent(n);
  if (pending.who.number == 0) return false;
  pending.due = due;
  pending.catchUp = CatchUpRun;
  pending.oneTime = oneTime;
  pending.description = ReadEventText(n, "description", "", 64);
  Pending().push_back(std::move(pending));
  ++QueueChanges;
  return true;
}
