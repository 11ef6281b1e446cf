#include "store/event_store.h"
#include "store/event_identity.h"

#include "companions/planner/event_keys.h"
#include "core/text_library.h"

#include "core/settings.h"
#include "platform/parallel.h"
#include "platform/profile.h"
#include "platform/profile_file.h"
#include "res/resource_ids.h"

#include <algorithm>
#include <atomic>
#include <charconv>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <vector>

EventSectionName::EventSectionName(int n) {
  std::memcpy(text, "Event", 5);
  *std::to_chars(text + 5, text + sizeof text - 1, n).ptr = '\0';
}

std::string EventSection(int n) { return EventSectionName(n).text; }

int ReadEventInt(int n, const char* key, int defaultValue) {
  return static_cast<int>(GetPrivateProfileIntA(EventSectionName(n).text, key, defaultValue, IniPath));
}

namespace {

// The keys of EventNumbers in the order of the array they are read into, and their defaults.
enum NumberKey : unsigned {
  kNumberFrequency,
  kNumberStatus,
  kNumberWakeup,
  kNumberMonth,
  kNumberHour,
  kNumberMinute,
  kNumberDay,
  kNumberDate,
  kNumberYear,
  kNumberKeyEnd
};
constexpr ProfileIntKey kNumberKeys[kNumberKeyEnd] = {
    {kFrequencyKey, kNoEvent}, {kStatusKey, 1}, {kWakeupKey, 1}, {kMonthKey, 1}, {kHourKey, 0},
    {kMinuteKey, 0},           {kDayKey, 0},    {kDateKey, 0},   {kYearKey, 0}};

// The record of the numbers read for kNumberKeys and the mask of those that gave their default.
EventNumbers NumbersOf(const int (&read)[kNumberKeyEnd], std::uint32_t defaulted) {
  auto stored = [&](NumberKey key) -> std::optional<int> {
    if ((defaulted & (1u << key)) != 0) return std::nullopt;
    return read[key];
  };
  EventNumbers numbers;
  numbers.frequency = read[kNumberFrequency];
  numbers.status = read[kNumberStatus];
  numbers.wakeup = read[kNumberWakeup];
  numbers.month = read[kNumberMonth];
  numbers.hour = read[kNumberHour];
  numbers.minute = read[kNumberMinute];
  numbers.day = read[kNumberDay];
  numbers.date = stored(kNumberDate);
  numbers.year = stored(kNumberYear);
  return numbers;
}

EventNumbers NumbersRead(const char* section, const ProfileIntKeys& keys) {
  int read[kNumberKeyEnd];
  const std::uint32_t defaulted = GetPrivateProfileInts(section, keys, read, IniPath);
  return NumbersOf(read, defaulted);
}

const ProfileIntKeys& EveryNumberKey() {
  static const ProfileIntKeys keys(kNumberKeys, kNumberKeyEnd);
  return keys;
}

}  // namespace

void KeepEventNumbers() { KeepProfileInts(IniPath, EveryNumberKey()); }

EventNumbers ReadEventNumbers(int n) { return NumbersRead(EventSectionName(n).text, EveryNumberKey()); }

EventNumbers ReadEventNumbers(const std::string& section) { return NumbersRead(section.c_str(), EveryNumberKey()); }

DWORD EventKeys::Text(const char* key, const char* defaultValue, char* buffer, DWORD size) const {
  return ProfileStringIn(content_, ordinal_, key, defaultValue, buffer, size);
}

namespace {

// A reader's share of the work: a thousand events take some ten times a thread's start.
constexpr int kEventsPerReader = 1024;
std::atomic<int> readersForTesting{0};

}  // namespace

int ReadEventsAtOnce(
    const std::function<void(int reader, int n, const EventNumbers& numbers, const EventKeys& keys)>& read,
    const std::function<void(int reader, int events)>& begin) {
  ProfileReadScope walk;
  int count = 0;
  ReadProfileFile(IniPath, [&](const ProfileFile& content) {
    // Every event is a section of its own: there are at most as many events as sections. The
    // numbers are split into runs, one a reader; each run ends early at its first number with
    // no event, and the events end at the first run that did.
    const int most = static_cast<int>(std::min<std::size_t>(content.SectionCount(), INT_MAX - 1));
    const int forced = readersForTesting.load();
    const int readers = forced > 0 ? std::min(forced, kMaxEventReaders)
                                   : std::max(1, std::min({kMaxEventReaders, static_cast<int>(AvailableProcessors()),
                                                           most / kEventsPerReader}));
    const int length = most / readers + 1;
    auto runStart = [&](int reader) { return 1 + reader * length; };
    auto runEnd = [&](int reader) { return reader + 1 == readers ? most + 1 : runStart(reader + 1); };  // past it
    const ProfileIntKeys& keys = EveryNumberKey();
    int ends[kMaxEventReaders];
    if (begin)
      for (int reader = 0; reader < readers; ++reader) begin(reader, std::max(0, runEnd(reader) - runStart(reader)));
    RunAtOnce(static_cast<unsigned>(readers), static_cast<unsigned>(readers), [&](unsigned task) {
      const int reader = static_cast<int>(task);
      const int first = runStart(reader);
      const int last = runEnd(reader);
      int ordinal = -1;
      int n = first;
      for (; n < last; ++n) {
        ordinal = content.SectionOrdinal(EventSectionName(n).text, ordinal >= 0 ? ordinal + 1 : -1);
        int values[kNumberKeyEnd];
        const EventNumbers numbers = NumbersOf(values, ProfileIntsIn(content, ordinal, keys, values));
        if (numbers.frequency == kNoEvent) break;
        read(reader, n, numbers, EventKeys(content, ordinal));
      }
      ends[reader] = n;
    });
    count = most;
    for (int reader = 0; reader < readers; ++reader) {
      if (ends[reader] < runEnd(reader)) {
        count = ends[reader] - 1;
        break;
      }
    }
  });
  return count;
}

void SetEventReadersForTesting(int readers) { readersForTesting = readers; }

int WalkEventNumbersRead(const std::function<void(int n, const EventNumbers& numbers)>& handle) {
  struct Read {
    int n;
    EventNumbers numbers;
  };
  std::vector<Read> runs[kMaxEventReaders];
  const int count = ReadEventsAtOnce(
      [&](int reader, int n, const EventNumbers& numbers, const EventKeys&) {
        runs[reader].push_back({n, numbers});
      },
      [&](int reader, int events) { runs[reader].reserve(static_cast<std::size_t>(events)); });
  for (const std::vector<Read>& run : runs) {
    for (const Read& read : run) {
      if (read.n > count) return count;
      handle(read.n, read.numbers);
    }
  }
  return count;
}

std::string ReadEventText(int n, const char* key, const char* defaultValue, int size) {
  // The usual sizes fit on the stack.
  char small[256];
  std::vector<char> large;
  const std::size_t length = static_cast<std::size_t>(size > 0 ? size : 1);
  char* buffer = small;
  if (length > sizeof small) {
    large.resize(length);
    buffer = large.data();
  }
  GetPrivateProfileStringA(EventSectionName(n).text, key, defaultValue, buffer, static_cast<DWORD>(length), IniPath);
  return buffer;
}

void WriteEventText(int n, const char* key, const char* value) {
  if (EventChange* change = GatheringChange(n)) {
    change->Set(key, value ? value : "");
    return;
  }
  WritePrivateProfileStringA(EventSection(n).c_str(), key, value, IniPath);
}

void WriteEventInt(int n, const char* key, int value) { WriteEventText(n, key, std::to_string(value).c_str()); }

std::string EventNameText(int n, const std::string& description) {
  char name[160];
  if (description.empty())
    std::snprintf(name, sizeof name, GetText(kEventNumberText), n);
  else
    std::snprintf(name, sizeof name, GetText(kEventNumberAndNameText), n, description.c_str());
  return name;
}

// One pass over the kept content, compared with the disk once as a walk's.
int CountEvents() {
  ProfileReadScope walk;
  int count = 0;
  ReadProfileFile(IniPath, [&](const ProfileFile& content) {
    for (;; ++count) {
      std::string_view value;
      const int frequency = content.FindView(EventSectionName(count + 1).text, kFrequencyKey, &value)
                                ? ParseProfileIntView(value, kNoEvent)
                                : kNoEvent;
      if (frequency == kNoEvent) break;
    }
  });
  return count;
}

namespace {

// Text id with each "%s" replaced by the next of values, in order (put in by hand: a
// translated text is never a format of its own).
std::string Filled(int id, const std::vector<std::string>& values) {
  std::string text = GetText(id);
  std::size_t at = 0;
  for (const std::string& value : values) {
    at = text.find("%s", at);
    if (at == std::string::npos) break;
    text.replace(at, 2, value);
    at += value.size();
  }
  return text;
}

// What the user changes for each reason the profile layer gives.
std::string Remedy(const std::string& reason, const std::string& file) {
  const std::string folder = file.substr(0, file.rfind('/') + 1);
  if (reason.find("not a regular file") != std::string::npos) return Filled(kReplaceByRegularFileText, {});
  if (reason.find("64 MB") != std::string::npos || reason.find("memory") != std::string::npos)
    return Filled(kMakeSmallerText, {});
  if (reason.find("unreadable") != std::string::npos) return Filled(kMakeReadableText, {file});
  if (reason.find("a link") != std::string::npos) return Filled(kMakeOwnFileText, {});
  if (reason.find("its folder") != std::string::npos) return Filled(kKeepInOwnFolderText, {folder});
  if (reason.find("belongs to") != std::string::npos) return Filled(kMakeOwnFileText, {});
  return Filled(kLetOnlyYourselfChangeText, {file});
}

}  // namespace

std::string EventFileProblem() {
  ProtectProfileFile(IniPath);
  const std::string reason = ProfileFileProblem(IniPath);
  if (reason.empty()) return std::string();
  // The reason is the profile layer's own, in English, as a system's error texts are.
  return Filled(kEventFileNotUsedText, {IniPath, reason, Remedy(reason, IniPath)});
}
