// The history of what was performed, kept in the user's state folder
// ($XDG_STATE_HOME/scheduler/history-*, one file per event file): a line when an event is
// performed (when, its number and description, what it ran) and, for a program, a line when
// the program ends (its exit status and the last lines of its output). The file is bounded:
// past kHistoryBytes it is cut down to the newest runs, at most kHistoryRuns of them.
#pragma once

#include "platform/timebase.h"

#include <cstddef>
#include <string>
#include <vector>

constexpr std::size_t kHistoryBytes = 1024 * 1024;
constexpr std::size_t kHistoryRuns = 1000;
// What is kept of a program's output: its last lines, at most this many of at most this many
// bytes in all.
constexpr std::size_t kOutputTailLines = 20;
constexpr std::size_t kOutputTailBytes = 4096;

// How a run ended.
enum class RunEnd {
  kRunning,     // no end recorded (still running, or the Scheduler ended before it)
  kExited,      // the program ended with status
  kSignal,      // ended by signal status
  kNotStarted,  // the program could not be started
  kNotWatched,  // started without being watched (too many programs at once)
  kNoProgram,   // a suspend: no program to watch
};

struct HistoryRun {
  std::string id;
  TimeValue started = -1;
  int event = 0;
  std::string description;
  std::string what;  // the command line, or the message program's
  TimeValue ended = -1;
  RunEnd end = RunEnd::kRunning;
  int status = 0;
  std::string output;  // the last lines of the output
};

// The history file of the event file at IniPath; empty without a state folder.
std::string HistoryPath();

// Records the start of a run; returns its id, which its end names.
std::string RecordRunStart(TimeValue when, int event, const std::string& description, const std::string& what);
// Records the end of a run.
void RecordRunEnd(const std::string& id, TimeValue when, RunEnd end, int status, const std::string& output);

// The runs in the file, oldest first, each with its end where one was recorded.
std::vector<HistoryRun> ReadHistory(const std::string& path);
// The runs as `scheduler --history` prints them.
std::string FormatHistory(const std::vector<HistoryRun>& runs);

// The last kOutputTailLines lines of text, at most kOutputTailBytes bytes (cut at a line start
// where it can be, never inside a UTF-8 character).
std::string OutputTail(const std::string& text);
