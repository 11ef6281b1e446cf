// The planner library: the only party that adds and removes event sections of SCHEDULE.INI.
// It finds the file beside the running program.
#pragma once

#include <string>

// The fields of an event to add, each stored under the key of its name ("commandline" for
// commandText). year is the stored two-digit year; day the day of the week (-1: none).
struct PlannedEvent {
  int frequency = 0;
  int hour = 0;
  int minute = 0;
  int day = -1;
  int date = 1;
  int month = 1;
  int year = 0;
  int action = 0;
  int wakeup = 0;
  std::string commandText;
  std::string description;
};

// Appends section Event N+1 (N the number of events) with the event's fields and a fresh
// "EventID", one higher than any in the file. No "status" is written. Returns 0 when the
// section was stored, 1 when the file could not be written.
int SchedulePlannedEvent(const PlannedEvent& event);
// The same with the fields one by one, as the library has always been called.
int ScheduleEvent(int frequency, int hour, int minute, int day, int date, int month, int year, int action, int wakeup,
                  int reserved, const char* commandText, const char* description);

// The number of the section the last successful ScheduleEvent of this process stored, in the
// file as it wrote it (another writer may have added events meanwhile); 0 when it failed.
int LastScheduledEventNumber();
// The "EventID" it gave that event; 0 when it failed.
int LastScheduledEventId();

// Removes the event section whose "EventID" is id and renames every later event section one
// number down, in one write. Returns 2, changing nothing, when no event or more than one has
// that id (or the file could not be written), 0 when it was removed.
int RemoveEvent(int id, int reserved);

// The file the library works on; tests and tools may point it elsewhere. Empty: the user's
// event file, as the window's (EventFilePath).
void SetPlannerFileForTesting(const std::string& path);
std::string PlannerFile();
