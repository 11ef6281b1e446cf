/*
 * Finds an event again in the event file after its section may have been renumbered or edited, and
 * writes to it only once it is found. An identity records the section's number, stored id and
 * lines; EventLocator matches it against the file's present content. EventChange gathers values
 * and applies them in one change of the file, locating the event inside that change. The changes
 * being gathered form a stack through one static pointer.
 */
#include "store/event_identity.h"

#include "companions/planner/event_keys.h"
#include "core/settings.h"
#include "platform/profile.h"
#include "platform/profile_file.h"
#include "store/event_store.h"

#include <climits>
#include <unordered_map>
#include <utility>

namespace {

// Returns a reference so that callers can replace the pointer. It is null while nothing is
// gathered, and otherwise names the innermost change.
EventChange*& Gathering() {
  static EventChange* change = nullptr;
  return change;
}

// The loops over events stop at the first section that fails this test, so events must be numbered
// from 1 without a gap.
bool IsEvent(const ProfileFile& content, const std::string& section) {
  std::string_view value;
  return content.FindView(section, kFrequencyKey, &value) && ParseProfileIntView(value, kNoEvent) != kNoEvent;
}

// A missing or empty id gives -1. Several events may share that value, so callers check for an id
// of 0 or more before they match by it.
int StoredId(const ProfileFile& content, const std::string& section) {
  std::string_view value;
  return content.FindView(section, kEventIdKey, &value) && !value.empty() ? ParseProfileIntView(value, -1) : -1;
}

EventIdentity IdentifyEventIn(const ProfileFile& content, int n) {
  EventIdentity who;
  const std::string section = EventSection(n);
  if (n < 1 || !IsEvent(content, section)) return who;
  who.number = n;
  who.eventId = StoredId(content, section);
  who.lines = content.SectionLines(section, kStatusKey);
  return who;
}

}  // namespace

EventIdentity IdentifyEvent(int n) {
  EventIdentity who;
  ReadProfileFile(IniPath, [&](const ProfileFile& content) { who = IdentifyEventIn(content, n); });
  return who;
}

// Multimaps, because ids and lines can occur twice; a count of 1 is the proof that a match is
// unambiguous.
struct EventLocator::Index {
  std::unordered_multimap<int, int> byId;
  std::unordered_multimap<std::string, int> byLines;
};

EventLocator::EventLocator(const ProfileFile& content) : content_(content) {}
EventLocator::~EventLocator() = default;

// Returns the event's present number, or 0 when it is gone or ambiguous. If event 3 with id 7 has
// moved to section 2, section 3 no longer matches and byId leads to 2. If two events hold id 7,
// only lines that occur once can decide.
int EventLocator::Locate(const EventIdentity& who, EventMatch match) {
  if (who.number < 1) return 0;
  // Mostly the event is where it was.
  const std::string section = EventSection(who.number);
  if (IsEvent(content_, section)) {
    const bool sameLines = content_.SectionLines(section, kStatusKey) == who.lines;
    if (sameLines) return who.number;
    if (match == EventMatch::kSameEvent && who.eventId >= 0 && StoredId(content_, section) == who.eventId) {
      // Its id alone names it only while no other event holds the id.
      if (IndexOfAll().byId.count(who.eventId) == 1) return who.number;
    }
  }
  const Index& index = IndexOfAll();
  // Moved: found by its id when no other event holds it, else by its lines when no other
  // event has the same.
  if (match == EventMatch::kSameEvent && who.eventId >= 0 && index.byId.count(who.eventId) == 1)
    return index.byId.find(who.eventId)->second;
  if (index.byLines.count(who.lines) == 1) return index.byLines.find(who.lines)->second;
  return 0;
}

// Built at the first need and then kept, so it does not follow later writes; OwnEventId locates
// its event before it sets anything.
const EventLocator::Index& EventLocator::IndexOfAll() {
  if (index_) return *index_;
  index_ = std::make_unique<Index>();
  for (int n = 1;; ++n) {
    const std::string name = EventSection(n);
    if (!IsEvent(content_, name)) break;
    index_->byId.emplace(StoredId(content_, name), n);
    index_->byLines.emplace(content_.SectionLines(name, kStatusKey), n);
  }
  return *index_;
}

EventChange::EventChange(EventIdentity who, EventMatch match)
    : who_(std::move(who)), match_(match), outer_(Gathering()) {
  Gathering() = this;
}

// Puts back the change that was gathering before, so nested changes must end in reverse order.
EventChange::~EventChange() { Gathering() = outer_; }

void EventChange::Set(const std::string& key, const std::string& value) {
  for (auto& entry : values_)
    if (NamesMatch(entry.first, key)) {
      entry.second = value;
      return;
    }
  values_.emplace_back(key, value);
}

bool EventChange::Apply() {
  // The writes are gathered no longer once they are made.
  if (Gathering() == this) Gathering() = outer_;
  // Local copies keep [=] from capturing this, so the callback does not reach back into the
  // object's members.
  auto found = found_;
  auto number = number_;
  const EventIdentity who = who_;
  const EventMatch match = match_;
  std::vector<std::pair<std::string, std::string>> values;
  for (const auto& [key, value] : values_) values.emplace_back(key, EncodeProfileValue(value));
  return ChangeProfileFile(IniPath, [=](ProfileFile& content) {
    const int n = EventLocator(content).Locate(who, match);
    *found = n != 0;
    *number = n;
    if (n == 0) return false;
    const std::string section = EventSection(n);
    for (const auto& [key, value] : values) content.Set(section, key, value);
    return true;
  });
}

// Returns an id that this event alone holds, storing a fresh one if needed. With ids 4, 4 and 9,
// an event holding 4 gets 10; where no event has an id, the first gets 1.
int OwnEventId(const EventIdentity& who, bool* gone) {
  int id = -1;
  bool found = false;
  const bool changed = ChangeProfileFile(IniPath, [&](ProfileFile& content) {
    EventLocator locator(content);
    const int n = locator.Locate(who, EventMatch::kSameEvent);
    found = n != 0;
    if (!found) return false;
    const std::string section = EventSection(n);
    id = StoredId(content, section);
    int holders = 0, highest = 0;
    for (int event = 1;; ++event) {
      const std::string name = EventSection(event);
      if (!IsEvent(content, name)) break;
      const int held = StoredId(content, name);
      if (held == id) ++holders;
      if (held > highest) highest = held;
    }
    if (id >= 0 && holders == 1) return false;  // its own already
    if (highest < INT_MAX) {
      id = highest + 1;
    } else {
      // Every id up to the largest number is taken by some event? The lowest free one.
      std::unordered_map<int, bool> taken;
      for (int event = 1; IsEvent(content, EventSection(event)); ++event)
        taken[StoredId(content, EventSection(event))] = true;
      id = 1;
      while (taken.count(id)) ++id;
    }
    content.Set(section, kEventIdKey, std::to_string(id));
    return true;
  });
  *gone = !found;
  if (!found) return -1;
  // A fresh id that could not be written names nothing.
  if (!changed && id >= 0) {
    // Unchanged also covers an event that kept its own id. Reading the file again tells that case,
    // where the id is there, from a failed write.
    bool own = false;
    ReadProfileFile(IniPath, [&](const ProfileFile& content) {
      const int n = EventLocator(content).Locate(who, EventMatch::kSameEvent);
      own = n != 0 && StoredId(content, EventSection(n)) == id;
    });
    if (!own) return -1;
  }
  return id;
}

// Looks at the innermost change only, and compares the number recorded in its identity, not the
// one that Apply finds.
EventChange* GatheringChange(int n) {
  EventChange* change = Gathering();
  return change && change->Identity().number == n ? change : nullptr;
}
