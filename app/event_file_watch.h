// Watches SCHEDULE.INI for changes made by anybody but this program: a hand edit, an editor
// that replaces the file, another program that adds an event through the planner library or
// the command line. Such a change sends WM_SCHED_REFRESH to the main window, so its list and
// its next moments follow the file without the user touching the window.
//
// The program's own writes are told apart by the file's identity right after each of them
// (device, inode, size, modification and change times): a change that leaves the file as the
// program wrote it needs no refresh, since every write of the program is followed by its own.
#pragma once

#include <string>

class CWnd;

// Starts watching path (the file and its folder) for window. The watch lives as long as the
// window's widget. A later call replaces the watch.
void StartEventFileWatch(CWnd* window, const std::string& path);

// Told of every profile write of the program: a successful write of the watched file is the
// program's own and is not reported as an outside change.
void NoteOwnEventFileWrite(const std::string& file, bool written);

// How long the watch waits after a change before the refresh, so that the writes of one save
// come as one refresh; the refresh comes well within two seconds of the change.
constexpr int kEventFileSettleMs = 250;
