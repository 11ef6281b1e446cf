// The events in SCHEDULE.INI (the file at IniPath): section "Event%d" for event N = 1, 2, ...
// up to the first number whose section has no "frequency" key. The profile layer keeps the
// parsed file; each walk compares it with the disk once, at its start, so a change by the
// planner library or another process is seen by the next walk.
#pragma once

#include "core/stored_year.h"  // FullYear, which every reader of a stored year uses
#include "platform/profile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

// No record type holds an event's values: each reader reads the keys it needs, each with a
// default of its own, and a section that lacks a key behaves as that reader has it. A missing
// "year" is 1 (2001) for the check before a one-time event is enabled again (the main window's
// toggle and the command line), 90 (1990, long passed) for the next moments, the dispatch and
// the expiry sweep, 0 (2000) for the list's line, and today's year for the editor. One set of
// defaults would change what such a section does in all but one of them.

constexpr int kNoEvent = 999;  // the "frequency" default that ends a walk

// "Event%d" with n.
std::string EventSection(int n);

// One integer key of event n, with the reader's own default.
int ReadEventInt(int n, const char* key, int defaultValue);
// One text key of event n, cut to size - 1 bytes (never inside a UTF-8 character).
std::string ReadEventText(int n, const char* key, const char* defaultValue, int size);
// Several integer keys of event n in one lookup (GetPrivateProfileInts): values[i] of keys[i];
// returns the mask of the keys that gave their default.
std::uint32_t ReadEventInts(int n, const ProfileIntKeys& keys, int* values);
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

// The same walk for a reader of several integer keys of every event: each event's frequency and
// keys are read in one lookup of its section. handle(n, frequency, values, defaulted) is given
// values[i] of keys[i] and the mask of the keys that gave their default (ReadEventInts).
template <typename Handler>
int WalkEventsReading(const char* frequencyKey, const ProfileIntKey* keys, std::size_t count, Handler handle) {
  ProfileIntKey all[kMaxProfileInts];
  all[0] = {frequencyKey, kNoEvent};
  if (count > kMaxProfileInts - 1) count = kMaxProfileInts - 1;
  for (std::size_t i = 0; i < count; ++i) all[i + 1] = keys[i];
  const ProfileIntKeys ready(all, count + 1);
  int values[kMaxProfileInts];
  ProfileReadScope walk;
  int n = 1;
  for (;; ++n) {
    const std::uint32_t defaulted = ReadEventInts(n, ready, values);
    if (values[0] == kNoEvent) break;
    handle(n, values[0], static_cast<const int*>(values + 1), defaulted >> 1);
  }
  return n - 1;
}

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
