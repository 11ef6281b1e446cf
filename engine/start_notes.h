// Notes the dispatch keeps outside SCHEDULE.INI, in the user's state folder
// ($XDG_STATE_HOME/scheduler, by default ~/.local/state/scheduler), one set per event file:
// the events of a slice being started, there while their programs are started, so that the
// next start can tell which may not have started when the program was killed or the power
// failed; and the one-time events performed whose "status" could not be written (a full disk),
// so that a start soon after does not perform them again.
#pragma once

#include <string>
#include <vector>

// Replaces the note of the starts under way by these events' names ("event 3, \"Backup\"").
void NoteStartsUnderWay(const std::vector<std::string>& names);
// The starts of the note have all been made: the note goes.
void NoteStartsDone();
// The names of the note left by a run that ended during its starts; the note goes, so that
// they are told once. Empty when there is none.
std::vector<std::string> TakeCutStarts();

// The lines of the note of unwritten statuses: replaced, read.
void SaveUnwrittenStatuses(const std::vector<std::string>& lines);
std::vector<std::string> ReadUnwrittenStatuses();

// Any other note of the state folder, by its kind: replaced whole (no lines: removed), read
// (empty when there is none or it belongs to another event file), and its path (empty
// without a state folder).
void SaveStateNote(const char* kind, const std::vector<std::string>& lines);
std::vector<std::string> ReadStateNote(const char* kind);
std::string StateNotePath(const char* kind);
// The state folder itself; empty without a home.
std::string StateFolderPath();

// A field of a note's line with its tabs, line breaks and backslashes written as \t, \n, \r
// and \\, so that each record stays one line; and back.
std::string EscapeNoteField(const std::string& text);
std::string UnescapeNoteField(const std::string& text);
