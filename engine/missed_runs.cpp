#include "engine/missed_runs.h"

#include "companions/planner/event_keys.h"
#include "companions/planner/planner_library.h"
#include "core/event_codes.h"
#include "engine/calendar.h"
#include "engine/dispatch.h"
#include "engine/next_occurrence.h"
#include "engine/start_notes.h"
#include "store/event_identity.h"
#include "store/event_store.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr char kRunningNote[] = "running";
constexpr char kMissedNote[] = "missed";

// The event's name in the note: its "EventID", else a hash of its lines (a changed event is a
// new one, judged by when the program last ran).
std::string KeyOf(const EventIdentity& who) {
  if (who.eventId >= 0) return "id " + std::to_string(who.eventId);
  char hash[40];
  std::snprintf(hash, sizeof hash, "lines %016zx", std::hash<std::string>()(who.lines));
  return hash;
}

std::map<std::string, TimeValue> ReadMissedNote() {
  std::map<std::string, TimeValue> performed;
  for (const std::string& line : ReadStateNote(kMissedNote)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    performed[line.substr(tab + 1)] = static_cast<TimeValue>(std::atoll(line.substr(0, tab).c_str()));
  }
  return performed;
}

void SaveMissedNote(const std::map<std::string, TimeValue>& performed) {
  std::vector<std::string> lines;
  for (const auto& [key, moment] : performed) lines.push_back(std::to_string(moment) + "\t" + key);
  SaveStateNote(kMissedNote, lines);
}

// How far back the last moment of a rule can lie: a period and a day.
TimeValue LookBack(int frequency) {
  switch (frequency) {
    case kHourly: return 2 * 3600;
    case kDaily: return 2 * 86400;
    case kWeekdays: return 4 * 86400;
    case kWeekly: return 8 * 86400;
    case kMonthly: return 63 * 86400;
    default: return 0;
  }
}

}  // namespace

void StoreRunWhenMissed(int n, bool on) {
  if (on)
    WriteEventInt(n, kRunWhenMissedKey, 1);
  else if (ReadEventInt(n, kRunWhenMissedKey, 0) != 0)
    WriteEventInt(n, kRunWhenMissedKey, 0);
}

bool MarkNewEventRunWhenMissed(int n) {
  // Named by the id the planner library gave it: another writer may have moved its number.
  EventIdentity who;
  who.number = n;
  who.eventId = LastScheduledEventId();
  EventChange change(who, EventMatch::kSameEvent);
  change.Set(kRunWhenMissedKey, "1");
  return change.Apply();
}

void NoteProgramRunning(TimeValue now) {
  if (now == -1) now = CurrentTimeValue();
  if (now == -1) return;
  SaveStateNote(kRunningNote, {std::to_string(now)});
}

TimeValue ProgramLastRunning() {
  const std::vector<std::string> lines = ReadStateNote(kRunningNote);
  if (lines.empty()) return -1;
  char* end = nullptr;
  const long long value = std::strtoll(lines.front().c_str(), &end, 10);
  return end && *end == '\0' && value > 0 ? static_cast<TimeValue>(value) : -1;
}

TimeValue LastMomentBefore(int frequency, const EventTimeKeys& keys, TimeValue before) {
  if (before == -1) return -1;
  if (frequency == kOnce) {
    const std::tm now = BreakTimeValue(before);
    SetFebruaryLength(static_cast<std::uint32_t>(now.tm_year + 1900));
    const TimeValue moment = MomentToTimeValue(NextMomentFrom(frequency, keys, EventMoment{}, 0));
    return moment != -1 && moment < before ? moment : -1;
  }
  const TimeValue span = LookBack(frequency);
  if (span == 0) return -1;
  TimeValue from = before - span, last = -1;
  // Each step finds the next moment from a reference a minute after the one before; a rule
  // gives a handful in its look-back, and the count bounds a rule that would give none.
  for (int step = 0; step < 2000 && from < before; ++step) {
    const std::tm fields = BreakTimeValue(from);
    const EventMoment ref{static_cast<std::uint32_t>(fields.tm_mon + 1), static_cast<std::uint32_t>(fields.tm_mday),
                          static_cast<std::uint32_t>(fields.tm_year + 1900), static_cast<std::uint32_t>(fields.tm_hour),
                          static_cast<std::uint32_t>(fields.tm_min)};
    SetFebruaryLength(ref.year);
    const TimeValue moment =
        MomentToTimeValue(NextMomentFrom(frequency, keys, ref, static_cast<std::uint32_t>(fields.tm_wday)));
    if (moment == -1 || moment >= before) break;
    if (moment >= from) {
      last = moment;
      from = moment + 60;
    } else {
      from += 3600;
    }
  }
  return last;
}

int QueueMissedRuns(TimeValue lastRunning, TimeValue windowStart) {
  if (lastRunning == -1 || windowStart == -1 || lastRunning >= windowStart) return 0;
  std::map<std::string, TimeValue> performed = ReadMissedNote();
  std::map<std::string, TimeValue> kept;
  struct Missed {
    int n;
    TimeValue moment;
    bool oneTime;
    std::string key;
  };
  std::vector<Missed> missed;
  WalkEventNumbers([&](int n, const EventNumbers& numbers) {
    const int frequency = numbers.frequency;
    if (!FrequencyHasRule(frequency) || ReadEventInt(n, kRunWhenMissedKey, 0) != 1) return;
    const std::string key = KeyOf(IdentifyEvent(n));
    const auto before = performed.find(key);
    const TimeValue last = before == performed.end() ? -1 : before->second;
    if (last != -1) kept[key] = last;  // the note keeps the events that still ask
    if (numbers.status != 1) return;
    const TimeValue moment = LastMomentBefore(frequency, TimeKeysOf(numbers), windowStart);
    if (moment == -1 || moment <= lastRunning || moment <= last) return;
    missed.push_back(Missed{n, moment, frequency == kOnce, key});
  });
  // Noted before the starts, as a one-time event's status is written before its start: a run
  // cut during the starts loses a start rather than making one twice.
  for (const Missed& entry : missed) kept[entry.key] = entry.moment;
  if (!missed.empty() || kept.size() != performed.size()) SaveMissedNote(kept);
  int queued = 0;
  for (const Missed& entry : missed)
    if (QueueEventAction(entry.n, entry.moment, entry.oneTime)) ++queued;
  return queued;
}
