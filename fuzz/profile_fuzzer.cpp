// The profile reader and writer, and the planner library's whole-section changes, on any bytes
// as SCHEDULE.INI.
//
// The input is the file. What is read and written is chosen from the input itself (its own
// section and key names, the system's keys, a value cut from the input), so the seeds are
// plain files. Properties checked on every input:
//  - the parsed lines give back the file byte for byte;
//  - the line parser and the reading functions' index agree on every value;
//  - a line ends at CR LF, LF or CR alone;
//  - numbers and texts come back by the platform's rules (one pair of quotes around a value
//    goes), cut to the caller's buffer; a default without its trailing blanks;
//  - a write changes the one value and keeps every other line; a removal removes only that;
//    a name that no line can hold is refused and the file stays as it was;
//  - ScheduleEvent adds a whole section with exactly the given values and changes no event
//    before it; RemoveEvent takes out exactly the event with that id and moves the rest down.
#include "companions/planner/planner_library.h"
#include "fuzz/fuzz_support.h"
#include "platform/profile.h"
#include "platform/profile_file.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Section name (lower case) -> key name (lower case) -> raw value, first section and first
// key of each name, as the platform reads them.
using View = std::map<std::string, std::map<std::string, std::string>>;

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

View ViewOf(const ProfileFile& file) {
  View view;
  std::map<std::string, std::string>* current = nullptr;
  std::string name, key, value;
  for (std::size_t i = 0; i < file.LineCount(); ++i) {
    const std::string& line = file.LineText(i);
    if (ParseSectionLine(line, &name)) {
      auto inserted = view.try_emplace(Lower(name));
      current = inserted.second ? &inserted.first->second : nullptr;
    } else if (current && ParseKeyLine(line, &key, &value, nullptr)) {
      current->emplace(Lower(key), value);
    }
  }
  return view;
}

// Whether map holds the entry's key with the entry's value.
template <typename Map>
bool SameEntry(const Map& map, const typename Map::value_type& entry) {
  auto found = map.find(entry.first);
  return found != map.end() && found->second == entry.second;
}

// A small generator of choices, seeded from the input so that a run can be replayed.
class Choices {
public:
  explicit Choices(const std::string& text) {
    for (unsigned char c : text) state_ = (state_ ^ c) * 1099511628211ull;
  }
  std::uint32_t Next(std::uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return bound == 0 ? 0 : static_cast<std::uint32_t>(state_ % bound);
  }

private:
  std::uint64_t state_ = 14695981039346656037ull;
};

// The text of a stored value, written out independently: one pair of double quotes around the
// whole value goes, then the encoded line breaks are decoded.
std::string ReferenceText(const std::string& stored) {
  std::string text = stored;
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  std::string decoded;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1D' && i + 1 < text.size() &&
        (text[i + 1] == 'r' || text[i + 1] == 'n' || text[i + 1] == '\x1D')) {
      decoded += text[i + 1] == 'r' ? '\r' : text[i + 1] == 'n' ? '\n' : '\x1D';
      ++i;
    } else {
      decoded += text[i];
    }
  }
  return decoded;
}

// The platform's number rule, written out independently: the value without one pair of
// quotes around it, then sign, leading digits, wrap at 32 bits.
int ReferenceInt(const std::string& stored, int defaultValue) {
  std::string value = stored;
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  if (value.empty()) return defaultValue;
  std::size_t i = (value[0] == '-' || value[0] == '+') ? 1 : 0;
  std::uint64_t number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    number = (number * 10 + static_cast<std::uint64_t>(value[i] - '0')) & 0xFFFFFFFFull;
  if (value[0] == '-') number = (0x100000000ull - number) & 0xFFFFFFFFull;
  return static_cast<int>(static_cast<std::uint32_t>(number));
}

// Whether a write may use the names: a section line "[name]" and a key line "name=" that read
// back as those names (anything else is refused).
bool SectionNameFits(const std::string& name) {
  return name.find_first_of(std::string("]\r\n\0", 4)) == std::string::npos;
}

bool KeyNameFits(const std::string& name) {
  const std::size_t first = name.find_first_not_of(" \t");
  if (first != std::string::npos && name[first] == '[') return false;
  return name.find_first_of(std::string("=\r\n\0", 4)) == std::string::npos;
}

const char* const kSystemKeys[] = {"frequency",   "Hour",        "Minute",  "day",       "date",
                                   "month",       "year",        "status",  "action",    "wakeup",
                                   "commandline", "description", "EventID", "Scheduler", "sDate"};

// A name the file can hold as it is: a section line "[name]" or a key line "name=" reads it
// back unchanged.
bool PlainSectionName(const std::string& name) {
  if (name.empty() || name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t')
    return false;
  return name.find_first_of(std::string("[]\r\n\0", 5)) == std::string::npos;
}

bool PlainKeyName(const std::string& name) {
  if (!PlainSectionName(name)) return false;
  return name.front() != ';' && name.find('=') == std::string::npos;
}

// A value that reads back as written: no NUL (the functions take C strings) and no blanks at
// either end (blanks around values are ignored).
bool PlainValue(const std::string& value) {
  if (value.find('\0') != std::string::npos) return false;
  return value.empty() ||
         (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' && value.back() != '\t');
}

std::string WithoutNul(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), '\0'), text.end());
  return text;
}

// Names to look up: some of the file's own sections and keys, and the system's.
struct Names {
  std::vector<std::string> sections;
  std::vector<std::string> keys;
};

Names NamesToTry(const ProfileFile& file, const View& view) {
  Names names;
  std::vector<std::string> sections = file.SectionNames();
  for (std::size_t i = 0; i < sections.size() && i < 6; ++i) names.sections.push_back(WithoutNul(sections[i]));
  for (const char* extra : {"Event1", "EVENT2", "Event3", "intl", "Event]2", "Event\r2"})
    names.sections.push_back(extra);
  for (const char* key : kSystemKeys) names.keys.push_back(key);
  // Names no line can hold: a write with them is refused.
  for (const char* refused : {"[Event2]", " [Event1", "status=0", "line\nbreak", "cr\ralone"})
    names.keys.push_back(refused);
  int taken = 0;
  for (const auto& section : view)
    for (const auto& key : section.second)
      if (taken++ < 8) names.keys.push_back(WithoutNul(key.first));
  return names;
}

void CheckReads(const std::string& path, const ProfileFile& file, const Names& names, Choices& choices) {
  static const DWORD kSizes[] = {0, 1, 2, 3, 4, 17, 100, 256};
  // A sample of the pairs: every lookup costs a pass over the file's lines.
  for (int pair = 0; pair < 24; ++pair) {
    const std::string& section = names.sections[choices.Next(static_cast<std::uint32_t>(names.sections.size()))];
    const std::string& key = names.keys[choices.Next(static_cast<std::uint32_t>(names.keys.size()))];
    std::string raw;
    bool found = file.Find(section, key, &raw);
    std::string read = ReadProfileString(path, section, key, "\x01missing");
    FUZZ_CHECK(found ? read == ReferenceText(raw) : read == "\x01missing");

    int number = static_cast<int>(GetPrivateProfileIntA(section.c_str(), key.c_str(), 77, path.c_str()));
    FUZZ_CHECK(number == (found ? ReferenceInt(raw, 77) : 77));

    // The buffer is exactly the size passed, so a byte written past it is caught.
    DWORD size = kSizes[choices.Next(sizeof kSizes / sizeof kSizes[0])];
    std::unique_ptr<char[]> buffer(new char[size == 0 ? 1 : size]);
    buffer[0] = '\x7f';
    // The default is given back without its trailing blanks.
    const char* defaultValue = choices.Next(2) ? "dflt" : "dflt \t ";
    DWORD length = GetPrivateProfileStringA(section.c_str(), key.c_str(), defaultValue,
                                            size == 0 ? nullptr : buffer.get(), size, path.c_str());
    if (size == 0) {
      FUZZ_CHECK(length == 0);
      continue;
    }
    std::string expected = found ? ReferenceText(raw) : "dflt";
    FUZZ_CHECK(length < size && std::strlen(buffer.get()) == length);
    FUZZ_CHECK(expected.compare(0, length, buffer.get(), length) == 0);
  }
}

// One change through WritePrivateProfileStringA, and what it may and may not change.
void CheckOneWrite(const std::string& path, const std::string& text, const Names& names, Choices& choices) {
  const ProfileFile before(text);
  const View viewBefore = ViewOf(before);
  std::string section = choices.Next(4) == 0 ? "New Section" : names.sections[choices.Next(names.sections.size())];
  std::string key = names.keys[choices.Next(names.keys.size())];
  std::size_t from = choices.Next(static_cast<std::uint32_t>(text.size() + 1));
  std::string value = WithoutNul(text.substr(from, choices.Next(40)));
  const std::uint32_t kind = choices.Next(8);  // 0: remove the section, 1: remove the key, else set

  BOOL written = WritePrivateProfileStringA(section.c_str(), kind == 0 ? nullptr : key.c_str(),
                                            kind == 1 ? nullptr : value.c_str(), path.c_str());
  const bool fits = SectionNameFits(section) && (kind == 0 || KeyNameFits(key));
  FUZZ_CHECK(written == (fits ? TRUE : FALSE));
  const ProfileFile after = ProfileFile::Load(path);
  if (!fits) {
    // Refused: the file is as it was.
    FUZZ_CHECK(after.Text() == text);
    return;
  }
  const View viewAfter = ViewOf(after);
  // Every other section reads as before.
  for (const auto& entry : viewBefore)
    if (entry.first != Lower(section)) FUZZ_CHECK(SameEntry(viewAfter, entry));

  const bool plainNames = PlainSectionName(section) && PlainKeyName(key);
  if (kind == 0) {
    FUZZ_CHECK(after.LineCount() <= before.LineCount());
    return;
  }
  std::string stored;
  bool found = after.Find(section, key, &stored);
  if (kind == 1) {
    // Only the one line goes; a duplicate key behind it now counts.
    FUZZ_CHECK(after.LineCount() + (before.Find(section, key, &stored) ? 1 : 0) == before.LineCount());
    return;
  }
  if (plainNames && PlainValue(value)) {
    FUZZ_CHECK(found);
    FUZZ_CHECK(ReferenceText(stored) == value);
    FUZZ_CHECK(ReadProfileString(path, section, key, "\x01missing") == value);
  }
  // The other keys of the section read as before.
  auto sectionBefore = viewBefore.find(Lower(section));
  auto sectionAfter = viewAfter.find(Lower(section));
  if (plainNames && sectionBefore != viewBefore.end()) {
    FUZZ_CHECK(sectionAfter != viewAfter.end());
    for (const auto& entry : sectionBefore->second)
      if (entry.first != Lower(key)) FUZZ_CHECK(SameEntry(sectionAfter->second, entry));
  }
  // At most one line changed, or one key line or a section line and its key line added.
  std::size_t added = after.LineCount() - before.LineCount();
  FUZZ_CHECK(after.LineCount() >= before.LineCount() && added <= 2);
  std::size_t changed = 0;
  for (std::size_t i = 0, j = 0; i < before.LineCount(); ++i, ++j) {
    while (j < after.LineCount() && before.LineText(i) != after.LineText(j) && j - i < added) ++j;
    if (j >= after.LineCount() || before.LineText(i) != after.LineText(j)) ++changed;
  }
  FUZZ_CHECK(changed <= 1);
}

// The events as the platform's walk sees them: Event1, Event2, ... while "frequency" is there
// and is not 999.
std::vector<std::map<std::string, std::string>> Events(const View& view) {
  std::vector<std::map<std::string, std::string>> events;
  for (int n = 1;; ++n) {
    auto section = view.find("event" + std::to_string(n));
    if (section == view.end()) break;
    auto frequency = section->second.find("frequency");
    if (frequency == section->second.end() || ReferenceInt(frequency->second, 999) == 999) break;
    events.push_back(section->second);
  }
  return events;
}

void CheckPlanner(const std::string& path, Choices& choices) {
  SetPlannerFileForTesting(path);
  const auto eventsBefore = Events(ViewOf(ProfileFile::Load(path)));

  // An event of every value the editor can send, texts with line breaks and quotes among them.
  const int values[9] = {
      static_cast<int>(choices.Next(6)),     static_cast<int>(choices.Next(24)),     static_cast<int>(choices.Next(60)),
      static_cast<int>(choices.Next(8)) - 1, static_cast<int>(choices.Next(31)) + 1, static_cast<int>(choices.Next(13)),
      static_cast<int>(choices.Next(100)),   static_cast<int>(choices.Next(4)) + 1,  static_cast<int>(choices.Next(2))};
  const char* const commands[] = {"run\r\nthis", "C:\\TOOL.EXE", "\"/opt/my tool/run\"", "\"/opt/x\" --all"};
  const char* const descriptions[] = {"",
                                      "event \x1D"
                                      "n",
                                      "\"Stand-up\"", "\""};
  const std::string command = commands[choices.Next(4)];
  const std::string description = descriptions[choices.Next(4)];
  int result = ScheduleEvent(values[0], values[1], values[2], values[3], values[4], values[5], values[6], values[7],
                             values[8], 0, command.c_str(), description.c_str());
  FUZZ_CHECK(result == 0);
  const auto eventsAdded = Events(ViewOf(ProfileFile::Load(path)));
  FUZZ_CHECK(eventsAdded.size() > eventsBefore.size());
  for (std::size_t i = 0; i < eventsBefore.size(); ++i) FUZZ_CHECK(eventsAdded[i] == eventsBefore[i]);
  const auto& added = eventsAdded[eventsBefore.size()];
  const char* const keys[9] = {"frequency", "hour", "minute", "day", "date", "month", "year", "action", "wakeup"};
  FUZZ_CHECK(added.size() == 12);
  for (int i = 0; i < 9; ++i) FUZZ_CHECK(added.count(keys[i]) && added.at(keys[i]) == std::to_string(values[i]));
  FUZZ_CHECK(ReferenceText(added.at("commandline")) == command);
  FUZZ_CHECK(ReferenceText(added.at("description")) == description);
  // The new id is one no event had.
  const std::string newId = added.at("eventid");
  for (const auto& event : eventsBefore)
    if (event.count("eventid")) FUZZ_CHECK(ReferenceInt(event.at("eventid"), 0) != ReferenceInt(newId, 0));

  // Remove one of the events by its id: RemoveEvent removes the one event that holds that id,
  // and refuses, changing nothing, an id that more than one event holds.
  const std::size_t victim = choices.Next(static_cast<std::uint32_t>(eventsAdded.size()));
  auto idOf = [](const std::map<std::string, std::string>& event) {
    auto id = event.find("eventid");
    return id == event.end() ? 999 : ReferenceInt(id->second, 999);
  };
  const int id = idOf(eventsAdded[victim]);
  std::size_t holders = 0;
  for (const auto& event : eventsAdded) holders += idOf(event) == id ? 1 : 0;
  const std::string textAdded = ProfileFile::Load(path).Text();
  result = RemoveEvent(id, 0);
  if (holders != 1) {
    FUZZ_CHECK(result == 2);
    FUZZ_CHECK(ProfileFile::Load(path).Text() == textAdded);
    return;
  }
  FUZZ_CHECK(result == 0);
  const auto eventsAfter = Events(ViewOf(ProfileFile::Load(path)));
  FUZZ_CHECK(eventsAfter.size() + 1 == eventsAdded.size());
  for (std::size_t i = 0; i < victim; ++i) FUZZ_CHECK(eventsAfter[i] == eventsAdded[i]);
  for (std::size_t i = victim + 1; i < eventsAdded.size(); ++i) FUZZ_CHECK(eventsAfter[i - 1] == eventsAdded[i]);
}

void CheckValueCoding(const std::string& text, Choices& choices) {
  std::string value = text.substr(choices.Next(static_cast<std::uint32_t>(text.size() + 1)), 64);
  std::string encoded = EncodeProfileValue(value);
  FUZZ_CHECK(encoded.find_first_of("\r\n") == std::string::npos);
  FUZZ_CHECK(DecodeProfileValue(encoded) == value);
  FUZZ_CHECK(ReferenceText(encoded) == value);
  FUZZ_CHECK(ParseProfileInt(value, 5) == ReferenceInt(value, 5));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = fuzz::ScratchFolder() + "/SCHEDULE.INI";
  Choices choices(text);

  const ProfileFile parsed(text);
  FUZZ_CHECK(parsed.Text() == text);
  // A line ends at CR LF, LF or CR alone: no line's text holds either.
  for (std::size_t i = 0; i < parsed.LineCount(); ++i)
    FUZZ_CHECK(parsed.LineText(i).find_first_of("\r\n") == std::string::npos);
  CheckValueCoding(text, choices);

  fuzz::ReplaceFile(path, text);
  const Names names = NamesToTry(parsed, ViewOf(parsed));
  CheckReads(path, parsed, names, choices);
  CheckOneWrite(path, text, names, choices);

  fuzz::ReplaceFile(path, text);
  CheckPlanner(path, choices);
  return 0;
}
