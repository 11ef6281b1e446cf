/*
 * Builds the text of an event file of any size for the benchmarks, the same for the same shape.
 * Each event's fields come from a hash of its number and a purpose number, so no random state is
 * kept and an event does not depend on those before it. The shape can keep events out of a range
 * of minutes and can make one event due at a set time. Building the text and writing it to disk
 * are separate steps.
 */
#include "bench/schedule_file.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <vector>

namespace {

// A fixed pseudo-random number per event and purpose, so every run reads the same file.
std::uint32_t Pick(int event, int purpose, std::uint32_t range) {
  // Unsigned arithmetic wraps by definition, so the result is the same on every run. Changing a
  // constant or a purpose number changes the generated files and makes figures hard to compare
  // with earlier ones.
  std::uint64_t x = static_cast<std::uint64_t>(event) * 0x9E3779B97F4A7C15ull + static_cast<std::uint64_t>(purpose);
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  // The result lies in 0 to range - 1; range must not be zero.
  return static_cast<std::uint32_t>(x % range);
}

// Weights in percent: once, hourly, daily, weekdays, weekly, monthly.
int PickFrequency(int event) {
  static const int weights[] = {20, 5, 30, 15, 20, 10};
  // The roll walks down the weights: 47 less 20 is 27, less 5 is 22, and 22 is below 30, so the
  // event is daily (2).
  int roll = static_cast<int>(Pick(event, 1, 100));
  for (int frequency = 0; frequency < 6; ++frequency) {
    if (roll < weights[frequency]) return frequency;
    roll -= weights[frequency];
  }
  // Not reached while the weights add up to 100.
  return 2;
}

// Program 60 %, message 30 %, suspend 5 %, power event 5 %.
int PickAction(int event) {
  int roll = static_cast<int>(Pick(event, 2, 100));
  if (roll < 60) return 1;
  if (roll < 90) return 2;
  return roll < 95 ? 3 : 4;
}

// Picks among the minutes that are not quiet, so the draw never has to be repeated.
int PickMinute(int event, const std::bitset<60>& quiet) {
  std::vector<int> allowed;
  for (int minute = 0; minute < 60; ++minute)
    if (!quiet[static_cast<std::size_t>(minute)]) allowed.push_back(minute);
  // Also keeps Pick from dividing by an empty range.
  if (allowed.empty()) return 0;
  return allowed[Pick(event, 3, static_cast<std::uint32_t>(allowed.size()))];
}

// Section draws from 5 programs, 5 messages and 12 descriptions by literal numbers; a change to
// the length of a list needs the same change there.
const char* const kPrograms[] = {
    "/usr/bin/rsync -a --delete /home/anna/Documents /media/backup/documents",
    "/usr/local/bin/fetch-mail --account work --quiet",
    "\"/opt/Photo Tools/bin/sync-album\" --album \"Holiday 2023\"",
    "/usr/bin/updatedb",
    "/home/anna/bin/report.sh weekly",
};

const char* const kMessages[] = {
    "Call the dentist about Thursday's appointment",
    "Team meeting in room 4.12\x1Dn\x1DnBring the quarterly figures",
    "Take the bins out",
    "Pay the electricity bill before the end of the month",
    "Stand up and stretch",
};

const char* const kDescriptions[] = {"Back up documents", "Fetch mail", "Sync photo album", "Update file index",
                                     "Weekly report",     "Dentist",    "Team meeting",     "Bins",
                                     "Electricity bill",  "Stretch",    "Night suspend",    "Wake for backup"};

std::string Line(const char* key, const std::string& value) { return std::string(key) + "=" + value + "\n"; }
std::string Line(const char* key, int value) { return Line(key, std::to_string(value)); }

// Each field draws with its own purpose number so that the fields vary apart from one another.
std::string Section(int n, const ScheduleShape& shape) {
  int frequency = PickFrequency(n);
  int action = PickAction(n);
  int hour = static_cast<int>(Pick(n, 4, 24));
  int minute = PickMinute(n, shape.quietMinutes);
  int status = Pick(n, 5, 10) == 0 ? 0 : 1;  // one event in ten disabled
  // A power event always wakes the computer, a suspend never does, and three in ten of the others
  // do.
  int wakeup = action == 4 ? 1 : action == 3 ? 0 : Pick(n, 6, 10) < 3 ? 1 : 0;
  int day = frequency == 4 ? static_cast<int>(Pick(n, 7, 7)) : 0;
  // Stops at 28, so the date exists in every month.
  int date = static_cast<int>(Pick(n, 8, 28)) + 1;
  int month = static_cast<int>(Pick(n, 9, 12)) + 1;
  // One-time events lie in 2030: ahead of any run, and still within the 32-bit time range.
  int year = frequency == 0 ? 30 : 24;
  std::string command;
  if (action == 1) command = kPrograms[Pick(n, 10, 5)];
  if (action == 2) command = kMessages[Pick(n, 10, 5)];
  // Comes after the draws so that it overrides them, the quiet minutes included. Being daily and
  // enabled, the event is due whatever its date fields say.
  if (n == shape.dueEvent) {
    frequency = 2, action = 1, status = 1, wakeup = 0;
    hour = shape.dueHour, minute = shape.dueMinute;
    command = "/usr/bin/true";
  }
  std::string description = std::string(kDescriptions[Pick(n, 11, 12)]) + " " + std::to_string(n);
  if (Pick(n, 12, 50) == 0) description.clear();  // shown with the numbered placeholder

  std::string text = "[Event" + std::to_string(n) + "]\n";
  text += Line("frequency", frequency);
  text += Line("Hour", hour);
  text += Line("Minute", minute);
  text += Line("day", day);
  text += Line("date", date);
  text += Line("month", month);
  text += Line("year", year);
  text += Line("action", action);
  text += Line("wakeup", wakeup);
  text += Line("commandline", command);
  text += Line("description", description);
  text += Line("EventID", n);
  text += Line("status", status);
  return text;
}

}  // namespace

std::string GenerateSchedule(const ScheduleShape& shape) {
  std::string text;
  // A rough size per section that saves regrowing the string; a wrong guess costs only time.
  text.reserve(static_cast<std::size_t>(shape.count) * 240);
  for (int n = 1; n <= shape.count; ++n) {
    if (n > 1) text += "\n";
    text += Section(n, shape);
  }
  return text;
}

// Marks first to last, both included, round the hour: -4 and 3 mark 56 to 59 and 0 to 3. Whole
// hours are lost, so 0 and 60 mark minute 0 alone.
std::bitset<60> QuietMinutes(int first, int last) {
  std::bitset<60> quiet;
  // The remainder of a negative number is negative in C++, hence the second step: -4 becomes 56.
  int minute = ((first % 60) + 60) % 60;
  int end = ((last % 60) + 60) % 60;
  for (;;) {
    // Set before the test, so that the last minute is marked too.
    quiet.set(static_cast<std::size_t>(minute));
    if (minute == end) break;
    minute = (minute + 1) % 60;
  }
  return quiet;
}

// minutesAhead is held to 1 to 50. At 50, the range covers 7 + 1 + 50 = 58 minutes, which leaves
// two for the events.
ScheduleShape QuietShapeAroundNow(int count, int minutesAhead) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  ScheduleShape shape;
  shape.count = count;
  // The catch-up looks five whole minutes back; a margin on both sides lets the run start late
  // and go on for a while without an event coming due.
  shape.quietMinutes = QuietMinutes(local.tm_min - 7, local.tm_min + std::min(std::max(minutesAhead, 1), 50));
  return shape;
}

bool WriteTextFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // The flush brings a write error out while it can still be returned; a file that could not be
  // opened gives false as well.
  return static_cast<bool>(out.flush());
}
