/*
 * Stores short lists of lines as small text files, one per kind and event file, in the user's
 * state folder. The public functions mostly choose a kind and pass through WriteNote or ReadNote,
 * which agree on the path from NotePath and on a first line holding IniPath. Failures are silent:
 * a note that cannot be written is given up, and one that cannot be read counts as empty.
 */
#include "engine/start_notes.h"

#include "core/settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

std::string StateFolder() {
  const char* state = std::getenv("XDG_STATE_HOME");
  std::string folder;
  // A relative XDG_STATE_HOME is ignored and HOME used instead, so that the folder does not depend
  // on the working directory.
  if (state && *state == '/') {
    folder = state;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    folder = std::string(home) + "/.local/state";
  }
  return folder + "/scheduler";
}

// Each event file has notes of its own; the note's first line names the file.
std::string NotePath(const char* kind) {
  const std::string folder = StateFolder();
  if (folder.empty()) return std::string();
  char name[64];
  // The buffer holds 63 characters, of which the slash, the dash and 16 hash digits take 18. A
  // kind longer than 45 would cut digits off the hash.
  std::snprintf(name, sizeof name, "/%s-%016zx", kind, std::hash<std::string>()(IniPath));
  return folder + name;
}

bool MakeFolders(const std::string& path) {
  // The search starts behind the root slash and stops at the last one, so every parent folder is
  // made but not the file itself.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

void WriteNote(const char* kind, const std::vector<std::string>& lines) {
  const std::string path = NotePath(kind);
  if (path.empty()) return;
  if (lines.empty()) {
    ::unlink(path.c_str());
    return;
  }
  if (!MakeFolders(path)) return;
  std::string text = std::string(IniPath) + "\n";
  // Lines go out as given: a line break inside one would come back as two records, hence
  // EscapeNoteField for free text.
  for (const std::string& line : lines) text += line + "\n";
  // A note is written whole or not at all: a new file renamed over the old one.
  const std::string temporary = path + ".new";
  // O_TRUNC clears what an interrupted write may have left under this name, and O_NOFOLLOW refuses
  // a symbolic link there.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  // A short write, as on a full disk, counts as a failure; the old note then stays in place.
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

std::vector<std::string> ReadNote(const char* kind) {
  std::vector<std::string> lines;
  const std::string path = NotePath(kind);
  if (path.empty()) return lines;
  std::ifstream file(path);
  std::string line;
  // Two event files can share a hash and so a path; the full name in the first line tells them
  // apart.
  if (!std::getline(file, line) || line != IniPath) return lines;
  while (std::getline(file, line))
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

void NoteStartsUnderWay(const std::vector<std::string>& names) { WriteNote("starting", names); }

void NoteStartsDone() {
  const std::string path = NotePath("starting");
  if (!path.empty()) ::unlink(path.c_str());
}

std::vector<std::string> TakeCutStarts() {
  // Read before the note is removed, or the names would be lost.
  std::vector<std::string> names = ReadNote("starting");
  NoteStartsDone();
  return names;
}

void SaveUnwrittenStatuses(const std::vector<std::string>& lines) { WriteNote("unwritten", lines); }

std::vector<std::string> ReadUnwrittenStatuses() { return ReadNote("unwritten"); }

void SaveStateNote(const char* kind, const std::vector<std::string>& lines) { WriteNote(kind, lines); }

std::vector<std::string> ReadStateNote(const char* kind) { return ReadNote(kind); }

std::string StateNotePath(const char* kind) {
  const std::string path = NotePath(kind);
  // The folders are made here because the caller creates the file itself, as StartWatchedProgram
  // does for a program's output.
  if (!path.empty()) MakeFolders(path);
  return path;
}

std::string StateFolderPath() { return StateFolder(); }

std::string EscapeNoteField(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    // The backslash is doubled so that a typed \n stays distinct from a real line break.
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '\n')
      escaped += "\\n";
    else if (c == '\r')
      escaped += "\\r";
    else if (c == '\t')
      escaped += "\\t";
    else
      escaped += c;
  }
  return escaped;
}

std::string UnescapeNoteField(const std::string& text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the end is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      plain += text[i];
      continue;
    }
    const char next = text[++i];
    // An unknown letter stands for itself, which also turns a doubled backslash back into one.
    plain += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : next;
  }
  return plain;
}
