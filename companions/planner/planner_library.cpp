#include "companions/planner/planner_library.h"

#include "companions/planner/event_keys.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/profile_file.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string& FileOverride() {
  static std::string path;
  return path;
}

std::string Section(int n) { return "Event" + std::to_string(n); }

bool HasEvent(const ProfileFile& file, int n) {
  std::string_view value;
  if (!file.FindView(Section(n), kFrequencyKey, &value)) return false;
  // An empty frequency or one of 999 reads like a missing key and ends the events.
  return ParseProfileIntView(value, 999) != 999;
}

int CountEvents(const ProfileFile& file) {
  int n = 0;
  while (HasEvent(file, n + 1)) ++n;
  return n;
}

int EventId(const ProfileFile& file, int n) {
  std::string_view value;
  return file.FindView(Section(n), kEventIdKey, &value) ? ParseProfileIntView(value, 999) : 999;
}

void RemoveEverySection(ProfileFile& file, const std::string& section) {
  while (file.HasSection(section)) file.RemoveSection(section);
}

// One higher than any "EventID" in the file; when the highest is the largest int, the lowest
// positive id that no section holds (only then are the ids gathered).
int FreshEventId(const ProfileFile& file) {
  const std::vector<std::string> names = file.SectionNames();
  std::string_view value;
  int highest = 0;
  for (const std::string& name : names)
    if (file.FindView(name, kEventIdKey, &value)) highest = std::max(highest, ParseProfileIntView(value, 0));
  if (highest < INT_MAX) return highest + 1;
  std::set<int> ids;
  for (const std::string& name : names)
    if (file.FindView(name, kEventIdKey, &value)) ids.insert(ParseProfileIntView(value, 0));
  int id = 1;
  while (ids.count(id)) ++id;
  return id;
}

// The number n of a section named "Event" n (the name as Section(n) writes it, in any case),
// or 0.
int EventNumberOf(const std::string& name) {
  if (name.size() < 6 || name.size() > 15 || !NamesMatch(name.substr(0, 5), "Event")) return 0;
  const std::string digits = name.substr(5);
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits[0] == '0') return 0;
  long long n = std::stoll(digits);
  return n <= INT_MAX ? static_cast<int>(n) : 0;
}

int& LastScheduled() {
  static int number = 0;
  return number;
}

int& LastScheduledId() {
  static int id = 0;
  return id;
}

}  // namespace

void SetPlannerFileForTesting(const std::string& path) { FileOverride() = path; }

int LastScheduledEventNumber() { return LastScheduled(); }

int LastScheduledEventId() { return LastScheduledId(); }

std::string PlannerFile() {
  if (!FileOverride().empty()) return FileOverride();
  return EventFilePath();
}

int ScheduleEvent(int frequency, int hour, int minute, int day, int date, int month, int year, int action, int wakeup,
                  int /*reserved*/, const char* commandText, const char* description) {
  PlannedEvent event;
  event.frequency = frequency;
  event.hour = hour;
  event.minute = minute;
  event.day = day;
  event.date = date;
  event.month = month;
  event.year = year;
  event.action = action;
  event.wakeup = wakeup;
  event.commandText = commandText ? commandText : "";
  event.description = description ? description : "";
  return SchedulePlannedEvent(event);
}

int SchedulePlannedEvent(const PlannedEvent& event) {
  const std::pair<const char*, std::string> values[] = {
      {kFrequencyKey, std::to_string(event.frequency)},
      {kHourKey, std::to_string(event.hour)},
      {kMinuteKey, std::to_string(event.minute)},
      {kDayKey, std::to_string(event.day)},
      {kDateKey, std::to_string(event.date)},
      {kMonthKey, std::to_string(event.month)},
      {kYearKey, std::to_string(event.year)},
      {kActionKey, std::to_string(event.action)},
      {kWakeupKey, std::to_string(event.wakeup)},
      {kCommandLineKey, EncodeProfileValue(event.commandText)},
      {kDescriptionKey, EncodeProfileValue(event.description)},
  };
  // Through the profile layer's kept content: a write batch of the caller holds the change, and
  // a file changed by someone else since it was read gets the event as it is now.
  // The change may be made again, to the file as another writer left it: the number it gives
  // is the one of the last time it was made.
  int number = 0;
  int givenId = 0;
  LastScheduled() = 0;
  LastScheduledId() = 0;
  bool written = ChangeProfileFile(PlannerFile(), [&values, &number, &givenId](ProfileFile& file) {
    const int count = CountEvents(file);
    number = count + 1;
    const int id = FreshEventId(file);
    givenId = id;
    // A stale section of that number (behind a gap), and any copy of it, is replaced, never
    // merged into.
    const std::string section = Section(count + 1);
    RemoveEverySection(file, section);
    for (const auto& value : values) file.Set(section, value.first, value.second);
    file.Set(section, kEventIdKey, std::to_string(id));
    return true;
  });
  if (written) {
    LastScheduled() = number;
    LastScheduledId() = givenId;
  }
  return written ? 0 : 1;
}

int RemoveEvent(int id, int /*reserved*/) {
  bool written = ChangeProfileFile(PlannerFile(), [id](ProfileFile& file) {
    const int count = CountEvents(file);
    int target = 0, matches = 0;
    for (int n = 1; n <= count; ++n) {
      if (EventId(file, n) != id) continue;
      target = n;
      ++matches;
    }
    // An id that names no event, or more than one, names no event to remove.
    if (matches != 1) return false;
    // One pass over the sections: the event's section goes, every later event's section takes
    // the number one lower. Only the first section of a name is ever read; the later copies of
    // the names that move are removed with them, so that none of them comes into view under
    // the name that moves away.
    std::vector<bool> moved(static_cast<std::size_t>(count - target + 1), false);
    file.EditSections([&](std::string* name) {
      const int n = EventNumberOf(*name);
      if (n == target) return false;
      if (n <= target || n > count) return true;
      if (moved[static_cast<std::size_t>(n - target)]) return false;
      moved[static_cast<std::size_t>(n - target)] = true;
      *name = Section(n - 1);
      return true;
    });
    return true;
  });
  return written ? 0 : 2;
}
