#include "companions/planner/planner_library.h"

#include "platform/process.h"
#include "platform/profile.h"
#include "platform/profile_file.h"

#include <algorithm>
#include <climits>
#include <set>
#include <string>

namespace {

std::string& FileOverride() {
  static std::string path;
  return path;
}

std::string Section(int n) { return "Event" + std::to_string(n); }

bool HasEvent(const ProfileFile& file, int n) {
  std::string value;
  if (!file.Find(Section(n), "frequency", &value)) return false;
  // An empty frequency or one of 999 reads like a missing key and ends the events.
  return ParseProfileInt(value, 999) != 999;
}

int CountEvents(const ProfileFile& file) {
  int n = 0;
  while (HasEvent(file, n + 1)) ++n;
  return n;
}

int EventId(const ProfileFile& file, int n) {
  std::string value;
  return file.Find(Section(n), "EventID", &value) ? ParseProfileInt(value, 999) : 999;
}

void RemoveEverySection(ProfileFile& file, const std::string& section) {
  while (file.HasSection(section)) file.RemoveSection(section);
}

// One higher than any "EventID" in the file; when the highest is the largest int, the lowest
// positive id that no section holds.
int FreshEventId(const ProfileFile& file) {
  std::set<int> ids;
  for (const std::string& name : file.SectionNames()) {
    std::string value;
    if (file.Find(name, "EventID", &value)) ids.insert(ParseProfileInt(value, 0));
  }
  int highest = ids.empty() ? 0 : std::max(0, *ids.rbegin());
  if (highest < INT_MAX) return highest + 1;
  int id = 1;
  while (ids.count(id)) ++id;
  return id;
}

}  // namespace

void SetPlannerFileForTesting(const std::string& path) { FileOverride() = path; }

std::string PlannerFile() {
  if (!FileOverride().empty()) return FileOverride();
  return ProgramDirectory() + "SCHEDULE.INI";
}

int ScheduleEvent(int frequency, int hour, int minute, int day, int date, int month, int year, int action,
                  int wakeup, int /*reserved*/, const char* commandText, const char* description) {
  std::string path = PlannerFile();
  ProfileFile file = ProfileFile::Load(path);
  int count = CountEvents(file);
  const int id = FreshEventId(file);
  // A stale section of that number (behind a gap), and any copy of it, is replaced, never
  // merged into.
  std::string section = Section(count + 1);
  RemoveEverySection(file, section);
  const std::pair<const char*, std::string> values[] = {
      {"frequency", std::to_string(frequency)},
      {"Hour", std::to_string(hour)},
      {"Minute", std::to_string(minute)},
      {"day", std::to_string(day)},
      {"date", std::to_string(date)},
      {"month", std::to_string(month)},
      {"year", std::to_string(year)},
      {"action", std::to_string(action)},
      {"wakeup", std::to_string(wakeup)},
      {"commandline", EncodeProfileValue(commandText ? commandText : "")},
      {"description", EncodeProfileValue(description ? description : "")},
      {"EventID", std::to_string(id)},
  };
  for (const auto& value : values) file.Set(section, value.first, value.second);
  return file.Save(path) ? 0 : 1;
}

int RemoveEvent(int id, int /*reserved*/) {
  std::string path = PlannerFile();
  ProfileFile file = ProfileFile::Load(path);
  int count = CountEvents(file);
  int target = 0;
  for (int n = 1; n <= count && target == 0; ++n)
    if (EventId(file, n) == id) target = n;
  if (target == 0) return 2;
  // Only the first section of a name is ever read. The later copies of the names that move are
  // removed with them, so that none of them comes into view under the name that moves away.
  RemoveEverySection(file, Section(target));
  for (int n = target + 1; n <= count; ++n) {
    file.RenameSection(Section(n), Section(n - 1));
    RemoveEverySection(file, Section(n));
  }
  return file.Save(path) ? 0 : 2;
}
