// The programs the events start, watched without waiting for them: each start and each end goes
// to the history (engine/history.h) with the program's exit status and the last lines of its
// output, and a program that ends with a status other than 0 is told to the main window once.
// The next event never waits for a program: a program that runs for hours holds nothing up.
#pragma once

#include <cstddef>
#include <string>

// At most this many programs are watched at once (each holds a pipe of its output and an
// entry of at most a few KB); a start beyond them is made unwatched, as before, and the
// history says so.
constexpr std::size_t kMaxWatchedPrograms = 256;

// Starts the command line of event n as WinExec does and watches it. Returns WinExec's
// result: above 31 when it started, 2 when it could not.
unsigned StartWatchedProgram(int n, const std::string& commandLine);
// Records an event performed without a program of its own to watch (a suspend).
void RecordPerformedWithoutProgram(int n, const std::string& what);
// The output files of programs whose scheduler ended before them go (a program still running
// writes on into its unlinked file).
void RemoveOutputOfEndedRuns();

// The programs watched now.
std::size_t WatchedProgramCount();
// The oldest failure not yet told (empty when there is none): "event 3, "Backup" ended with
// status 3."
std::string TakeProgramFailureText();
