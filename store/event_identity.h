// How a change names its event. An event's number moves when an event before it is removed,
// and the file has many writers (the window, the command line, the message program's Snooze,
// other programs, a text editor), so a change made some time after the event was read, by
// the editor's OK, the Delete question, the queue of due events or a command, names the event
// by what identifies it and finds it again in the file as it is when the change is written.
#pragma once

#include <memory>
#include <string>
#include <vector>

class ProfileFile;

// What names one event: the number it had when it was read, its "EventID" (-1 for none), and
// the lines of its section as read, "status" left out (the key the program's own status
// writes change).
struct EventIdentity {
  int number = 0;
  int eventId = -1;
  std::string lines;
};

// Event n as the file holds it now; number 0 when there is no event n.
EventIdentity IdentifyEvent(int n);

enum class EventMatch {
  kSameEvent,  // the event with its "EventID"; without one, the event whose lines are as read
  kSameLines,  // that event, and only while its lines are still as read (nobody changed it)
};

// Finds events of one content, each in a lookup or two; an index of all events is made the
// first time an event is not at its old number.
class EventLocator {
public:
  explicit EventLocator(const ProfileFile& content);
  ~EventLocator();
  // The number the event has now; 0 when it is gone, changed (kSameLines), or cannot be told
  // apart from another event.
  int Locate(const EventIdentity& who, EventMatch match);

private:
  struct Index;
  const Index& IndexOfAll();
  const ProfileFile& content_;
  std::unique_ptr<Index> index_;
};

// Changes of one event, gathered and made in one change of the file to the event who names,
// wherever it is in the file when the change is written (under the write lock). While it
// lives, the store's writes to event who.number (WriteEventText, WriteEventInt,
// WriteEventStatus) are gathered by it instead of being written.
class EventChange {
public:
  EventChange(EventIdentity who, EventMatch match);
  ~EventChange();
  EventChange(const EventChange&) = delete;
  EventChange& operator=(const EventChange&) = delete;

  void Set(const std::string& key, const std::string& value);
  // Makes the gathered changes, at once or in the open write batch. False when the event was
  // not found (nothing of it is written) or the write failed. Inside a batch Found() tells,
  // after the batch's commit, whether the event was found when the file was written.
  bool Apply();
  bool Found() const { return *found_; }
  const EventIdentity& Identity() const { return who_; }
  int Number() const { return *number_; }

private:
  EventIdentity who_;
  EventMatch match_;
  std::vector<std::pair<std::string, std::string>> values_;
  std::shared_ptr<bool> found_ = std::make_shared<bool>(false);
  std::shared_ptr<int> number_ = std::make_shared<int>(0);
  EventChange* outer_;
};

// The change that gathers the writes to event n, or nullptr.
EventChange* GatheringChange(int n);

// The "EventID" of the event who names, wherever it is in the file now, when no other event
// holds it; otherwise the event first gets a fresh one, one higher than any (hand-written files
// have none, or copy sections ids and all), in one change under the write lock. -1 when the
// event is gone (*gone is set) or the id could not be written.
int OwnEventId(const EventIdentity& who, bool* gone);
