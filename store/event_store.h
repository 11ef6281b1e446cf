// The events in SCHEDULE.INI (the file at IniPath): section "Event%d" for event N = 1, 2, ...
// up to the first number whose section has no "frequency" key. The profile layer keeps the
// parsed file; each walk compares it with the disk once, at its start, so a change by the
// planner library or another process is seen by the next walk.
#pragma once

#include "core/stored_year.h"  // FullYear, which every reader of a stored year uses
#include "platform/profile.h"
#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// EventNumbers holds an event's integer keys as stored. Each reader gives a missing key the
// default it has always had, and for "date" and "year" those differ: a missing "year" is 1
// (2001) for the check before a one-time event is enabled again (the main window's toggle and
// the command line), 90 (1990, long passed) for the next moments, the dispatch and the expiry
// sweep, 0 (2000) for the list's line, and today's year for the editor. So those two stay "not
// stored" in the record, and each reader puts in its own default; one set of defaults would
// change what such a section does in all but one of them.

constexpr int kNoEvent = 999;  // the "frequency" default that ends a walk

// "Event%d" with n.
std::string EventSection(int n);
// The same in a buffer of the caller's, for the walks, which name a section at every read.
struct EventSectionName {
  explicit EventSectionName(int n);
  char text[24];
};

// One integer key of event n, with the reader's own default.
int ReadEventInt(int n, const char* key, int defaultValue);
// One text key of event n, cut to size - 1 bytes (never inside a UTF-8 character).
std::string ReadEventText(int n, const char* key, const char* defaultValue, int size);
// Writes one key of event n.
void WriteEventText(int n, const char* key, const char* value);
void WriteEventInt(int n, const char* key, int value);

// The walk: calls handle(n) for n = 1, 2, ... while section n has a frequency other than 999
// under the given key name ("frequency" or "Frequency"), passing the frequency read.
// Returns the number of events.
template <typename Handler>
int WalkEvents(const char* frequencyKey, Handler handle) {
  ProfileReadScope walk;
  int n = 1;
  for (;; ++n) {
    int frequency = ReadEventInt(n, frequencyKey, kNoEvent);
    if (frequency == kNoEvent) break;
    handle(n, frequency);
  }
  return n - 1;
}

// The integer keys of one event that set its moment, read in one lookup of its section. The
// members without a choice of default have the one every reader gives them; "date" and "year"
// are empty where the section has no such key or an empty value (see above).
struct EventMomentNumbers {
  int frequency = kNoEvent;
  int month = 1;
  int hour = 0;
  int minute = 0;
  int day = 0;  // the day of the week of a weekly event, 0 = Sunday
  std::optional<int> date;
  std::optional<int> year;  // as stored: two digits, see FullYear
};

// Those and the event's other integer keys.
struct EventNumbers : EventMomentNumbers {
  int status = 1;  // enabled only when exactly 1
  int wakeup = 1;  // a wake-up event only when exactly 1
};

// The numbers of event n; frequency is kNoEvent where there is no such event.
EventNumbers ReadEventNumbers(int n);
// The same for a section read by its name from the file at IniPath.
EventNumbers ReadEventNumbers(const std::string& section);

// The numbers of a large file's events read at once for the walk that follows (KeepProfileInts).
void KeepEventNumbers();

// The walk of WalkEvents for a reader of the numbers of every event: handle(n, numbers) with
// each event's numbers, all read in one lookup of its section. Every walk reads the same set of
// keys: the profile layer keeps a walk's numbers for the next walks of the same content (the
// start's catch-up, its expiry sweep and its refresh, one after the other). Returns the number
// of events.
template <typename Handler>
int WalkEventNumbers(Handler handle) {
  ProfileReadScope walk;
  KeepEventNumbers();
  int n = 1;
  for (;; ++n) {
    const EventNumbers numbers = ReadEventNumbers(n);
    if (numbers.frequency == kNoEvent) break;
    handle(n, numbers);
  }
  return n - 1;
}

// For walks that only read, a large file's events read on several threads at once. Each
// reader (0 to kMaxEventReaders - 1) reads a run of event numbers on one thread, the calling
// thread among them: read(reader, n, numbers, keys) is called for each event of its run, in
// event order, with the event's numbers and keys to read its other keys with. It may also be
// called for numbers past the last event (a run behind a gap in the numbers): their n is greater
// than the number of events returned, and the caller leaves them out. read must not call the
// profile functions (it is called while the file's content is held for it); it may throw, and
// the walk then ends with that exception. Returns the number of events, as WalkEventNumbers.
constexpr int kMaxEventReaders = 8;
class EventKeys {
public:
  // Key of the event's section, as GetPrivateProfileStringA gives it.
  DWORD Text(const char* key, const char* defaultValue, char* buffer, DWORD size) const;

private:
  friend int ReadEventsAtOnce(
      const std::function<void(int reader, int n, const EventNumbers& numbers, const EventKeys& keys)>& read,
      const std::function<void(int reader, int events)>& begin);
  EventKeys(const ProfileFile& content, int ordinal) : content_(content), ordinal_(ordinal) {}
  const ProfileFile& content_;
  int ordinal_;
};
// begin, when given, is called for each reader before any read, on the calling thread, with
// the length of its run: the reader makes its room there, since its own thread should not ask
// the heap for memory (see RunAtOnce).
int ReadEventsAtOnce(
    const std::function<void(int reader, int n, const EventNumbers& numbers, const EventKeys& keys)>& read,
    const std::function<void(int reader, int events)>& begin = {});
// Tests: readers > 0 reads with that many readers (at most kMaxEventReaders) whatever the size of
// the file; 0 chooses by the size again.
void SetEventReadersForTesting(int readers);

// The walk of WalkEventNumbers for readers that change nothing while it runs: the numbers of
// every event are read first (ReadEventsAtOnce), then handle(n, numbers) is called for each
// event in order. Returns the number of events.
int WalkEventNumbersRead(const std::function<void(int n, const EventNumbers& numbers)>& handle);

// How the notices name event n: "event 3, \"Backup\"", or "event 3" without a description.
std::string EventNameText(int n, const std::string& description);

// The number of events.
int CountEvents();

// Marks the event file as one whose commands are run (see ProtectProfileFile) and tells why it
// is not used, in sentences for the user naming the file and what to change; empty when it is
// used.
std::string EventFileProblem();

// Sets "status" of event n to the decimal text of value.
void WriteEventStatus(int n, int value);

// Disables every enabled one-time event whose moment (to the minute) lies before the current
// minute, each after its notice has been closed, in event-number order. With before (seconds
// since 1970, not -1): before that moment's minute instead, the start of what is still to be
// checked, so that an event due meanwhile is performed rather than told as expired.
// waiting(n): event n is due and waits for its turn to be performed; it is left alone.
void ExpirePastEvents(long long before = -1, const std::function<bool(int n)>& waiting = {});
