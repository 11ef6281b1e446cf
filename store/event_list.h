// The texts of the event list and of the window caption, and the split of the locale's short
// date pattern. Free of windows: the main window calls these and puts the results into its
// controls.
#pragma once

#include "store/event_store.h"  // EventNumbers

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The last caption formatted by FormatCaption.
extern char CaptionText[128];

// The 0-based line to select after a rebuild (-1: none), and the flag that keeps it through the
// refresh of a deletion.
extern int SelectedLine;
extern int KeepSelection;

// The start holds the refresh its catch-up asks for until its own refresh after the expiry
// sweep, so that the list is built once: 0 refreshes run when asked, 1 held with none asked
// for, 2 held with one asked for. A notice of the sweep runs a held refresh before it opens.
extern int RefreshHeld;

// The stored values of one event that its list line shows.
struct EventLineValues {
  int frequency;
  int month;
  int date;
  int year;
  int hour;
  int minute;
  int status;
  int day;  // weekday, read for weekly events only
  std::string description;
};

// The line of one event: description, frequency and time in three columns, each column after
// the first behind a tab and a blank. The description is shown as given.
std::string FormatEventLine(const EventLineValues& values);

// The lines of all events of SCHEDULE.INI in event-number order: line i is event i + 1.
// Empty descriptions get the placeholder text numbered 1, 2, ... afresh on every call.
std::vector<std::string> BuildEventLines();

// The walk of BuildEventLines for a reader that needs more of each event than its line:
// handle(n, numbers, line) gets each event's numbers and its line, both from one lookup of
// the section.
void WalkEventLines(const std::function<void(int n, const EventNumbers& numbers, std::string& line)>& handle);

// The caption for the current local time, left in CaptionText.
char* FormatCaption();

// Derives the date order and the three field widths from a short date pattern such as
// "dd.MM.yyyy" and the date separator. The pattern is cut to 19 characters.
void SplitShortDatePattern(const char* pattern, const char* separator, int* order, int* monthWidth, int* dayWidth,
                           int* yearWidth);

// Whether moment 1 lies before moment 2, comparing year, month, date, hour and minute in turn
// as whole numbers.
bool MomentIsEarlier(int year1, int month1, int date1, int hour1, int minute1, int year2, int month2, int date2,
                     int hour2, int minute2);
