/*
 * Keeps the run history as a text file of tab-separated records, "S" for a start and "E" for an
 * end, joined by a run id. RecordRunStart makes the id and RecordRunEnd needs it back; both write
 * through Append, which holds the file's lock and, past a bound, replaces the file with what
 * Compacted selects. RunsInFile and CountedFile carry the run count from one Append to the next.
 * ReadHistory pairs the records again and FormatHistory turns them into text.
 */
#include "engine/history.h"

#include "engine/start_notes.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Splits at the tabs first and unescapes each piece afterwards, so an escaped tab inside a field
// cannot shift the fields behind it. Empty fields are kept: "E", tab, tab, "5" gives three fields,
// and an empty line gives one empty field.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (;;) {
    const std::size_t tab = line.find('\t', start);
    fields.push_back(UnescapeNoteField(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start)));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return fields;
}

// These words are the file's format: EndOf compares against them, so changing one makes ends
// already recorded under the old word read as running.
const char* EndName(RunEnd end) {
  switch (end) {
    case RunEnd::kExited: return "exit";
    case RunEnd::kSignal: return "signal";
    case RunEnd::kNotStarted: return "not-started";
    case RunEnd::kNotWatched: return "not-watched";
    case RunEnd::kNoProgram: return "none";
    case RunEnd::kRunning: break;
  }
  return "running";
}

// kRunning is left out of the list because it is the answer for any word not recognised.
RunEnd EndOf(const std::string& name) {
  for (RunEnd end : {RunEnd::kExited, RunEnd::kSignal, RunEnd::kNotStarted, RunEnd::kNotWatched, RunEnd::kNoProgram})
    if (name == EndName(end)) return end;
  return RunEnd::kRunning;
}

std::string Moment(TimeValue value) {
  if (value == -1) return "";
  const std::tm fields = BreakTimeValue(value);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &fields);
  return text;
}

// The newest runs that fit in three quarters of the bounds, with their ends; the lines of the
// file in their order. *kept: how many runs.
std::string Compacted(const std::vector<std::string>& lines, std::size_t* kept) {
  std::map<std::string, std::size_t> startOf;  // run id -> index of its start line
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (lines[i].rfind("S\t", 0) == 0) startOf[Fields(lines[i]).at(1)] = i;
  std::vector<bool> keep(lines.size(), false);
  std::size_t bytes = 0, runs = 0;
  std::map<std::string, bool> keptRun;
  // From the newest line back: an end line is kept with its run, a run while it fits.
  for (std::size_t i = lines.size(); i-- > 0;) {
    const std::vector<std::string> fields = Fields(lines[i]);
    if (fields.size() < 2) continue;
    const std::string& id = fields[1];
    // The line of a run met nearest the end of the file decides for the whole run, so its other
    // lines follow that decision and cost nothing more.
    if (keptRun.count(id)) {
      if (keptRun[id]) keep[i] = true;
      continue;
    }
    std::size_t size = lines[i].size() + 1;
    const auto start = startOf.find(id);
    // An end line is charged together with its start line, each with its line break: 60 and 40
    // characters cost 102 bytes. Without this the kept text could outgrow its share.
    if (start != startOf.end() && start->second != i) size += lines[start->second].size() + 1;
    // The spare quarter keeps the file from being rewritten at each new record: cut to 750 runs,
    // it takes 251 more starts to pass 1000 again. A run too large for the bytes left is passed
    // over, while an older, smaller one may still fit.
    const bool fits = runs < kHistoryRuns * 3 / 4 && bytes + size <= kHistoryBytes * 3 / 4;
    keptRun[id] = fits;
    if (!fits) continue;
    bytes += size;
    ++runs;
    keep[i] = true;
    if (start != startOf.end()) keep[start->second] = true;
  }
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i)
    if (keep[i]) text += lines[i] + "\n";
  *kept = runs;
  return text;
}

// The runs in the file, counted once from it and then as they are added; -1 before.
long RunsInFile = -1;
std::string CountedFile;

std::vector<std::string> LinesOf(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string text; std::getline(in, text);)
    if (!text.empty()) lines.push_back(text);
  return lines;
}

// Appends a record under the file's lock; past the bound the file is cut down to its newest
// runs in the same lock, written whole to a new file renamed over it.
void Append(const std::string& record) {
  const std::string path = HistoryPath();
  if (path.empty()) return;
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  ::flock(fd, LOCK_EX);
  const std::string line = record + "\n";
  if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
    ::close(fd);
    return;
  }
  // The count belongs to one file; when HistoryPath names another, it must be taken afresh.
  if (CountedFile != path) {
    CountedFile = path;
    RunsInFile = -1;
  }
  if (record.rfind("S\t", 0) == 0) {
    // The new line is already written here, so the first count includes it and must not be raised
    // as well.
    if (RunsInFile < 0) {
      RunsInFile = 0;
      for (const std::string& text : LinesOf(path)) RunsInFile += text.rfind("S\t", 0) == 0 ? 1 : 0;
    } else {
      ++RunsInFile;
    }
  }
  struct stat info {};
  if (::fstat(fd, &info) == 0 &&
      (static_cast<std::size_t>(info.st_size) > kHistoryBytes || RunsInFile > static_cast<long>(kHistoryRuns))) {
    std::size_t runs = 0;
    const std::string kept = Compacted(LinesOf(path), &runs);
    RunsInFile = static_cast<long>(runs);
    // Readers open the path without the lock; the rename shows them either the old file or the
    // complete new one. If writing or renaming fails, the old file stays and the temporary one is
    // removed.
    const std::string temporary = path + ".new";
    const int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out >= 0) {
      const bool written = ::write(out, kept.data(), kept.size()) == static_cast<ssize_t>(kept.size());
      ::close(out);
      if (!written || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
    }
  }
  ::close(fd);
}

}  // namespace

std::string HistoryPath() { return StateNotePath("history"); }

std::string RecordRunStart(TimeValue when, int event, const std::string& description, const std::string& what) {
  static unsigned long counter = 0;
  // The process number separates programs writing to the same file, and the counter separates runs
  // started in the same second, as in "812.1700000000.3".
  const std::string id = std::to_string(::getpid()) + "." + std::to_string(when) + "." + std::to_string(++counter);
  Append("S\t" + id + "\t" + std::to_string(when) + "\t" + std::to_string(event) + "\t" + EscapeNoteField(description) +
         "\t" + EscapeNoteField(what));
  return id;
}

void RecordRunEnd(const std::string& id, TimeValue when, RunEnd end, int status, const std::string& output) {
  Append("E\t" + id + "\t" + std::to_string(when) + "\t" + EndName(end) + "\t" + std::to_string(status) + "\t" +
         EscapeNoteField(OutputTail(output)));
}

std::vector<HistoryRun> ReadHistory(const std::string& path) {
  std::vector<HistoryRun> runs;
  std::map<std::string, std::size_t> byId;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> fields = Fields(line);
    // Both kinds of record have exactly six fields, so a line with another count is skipped. A
    // record that gains a field needs this check changed too.
    if (fields.size() == 6 && fields[0] == "S") {
      HistoryRun run;
      run.id = fields[1];
      run.started = static_cast<TimeValue>(std::atoll(fields[2].c_str()));
      run.event = std::atoi(fields[3].c_str());
      run.description = fields[4];
      run.what = fields[5];
      byId[run.id] = runs.size();
      runs.push_back(run);
    } else if (fields.size() == 6 && fields[0] == "E") {
      const auto found = byId.find(fields[1]);
      // An end whose start is no longer in the file has no run to fill in and is dropped.
      if (found == byId.end()) continue;
      HistoryRun& run = runs[found->second];
      run.ended = static_cast<TimeValue>(std::atoll(fields[2].c_str()));
      run.end = EndOf(fields[3]);
      run.status = std::atoi(fields[4].c_str());
      run.output = fields[5];
    }
  }
  return runs;
}

std::string FormatHistory(const std::vector<HistoryRun>& runs) {
  std::string text;
  for (const HistoryRun& run : runs) {
    std::string ended;
    switch (run.end) {
      case RunEnd::kExited: ended = "exit " + std::to_string(run.status); break;
      case RunEnd::kSignal: ended = "signal " + std::to_string(run.status); break;
      case RunEnd::kNotStarted: ended = "not started"; break;
      case RunEnd::kNotWatched: ended = "not watched"; break;
      case RunEnd::kNoProgram: ended = "-"; break;
      case RunEnd::kRunning: ended = "running"; break;
    }
    text += Moment(run.started) + "\t" + std::to_string(run.event) + "\t" + run.description + "\t" + run.what + "\t" +
            ended + (run.ended != -1 ? "\t" + Moment(run.ended) : "") + "\n";
    std::istringstream lines(run.output);
    for (std::string line; std::getline(lines, line);) text += "    " + line + "\n";
  }
  return text;
}

// Works backwards a line at a time, moving start only once the whole line fits. Trailing line
// breaks are dropped first so that they don't use up the line count: "a\nb\n" gives "a\nb".
std::string OutputTail(const std::string& text) {
  std::size_t end = text.size();
  while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
  std::size_t start = end, lines = 0;
  std::size_t lineEnd = end;  // the line looked at ends before lineEnd
  while (lines < kOutputTailLines) {
    std::size_t lineStart = 0;
    // When the text begins with a line break, lineEnd reaches 0, and lineEnd - 1 would wrap round
    // to the largest size and search the whole text again.
    if (lineEnd > 0) {
      const std::size_t newline = text.rfind('\n', lineEnd - 1);
      lineStart = newline == std::string::npos ? 0 : newline + 1;
    }
    if (end - lineStart > kOutputTailBytes) {
      // A last line longer than the bound alone: its end is kept, from a character's first byte.
      if (lines == 0) {
        start = end - kOutputTailBytes;
        while (start < end && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) ++start;
      }
      break;
    }
    start = lineStart;
    ++lines;
    if (lineStart == 0) break;
    lineEnd = lineStart - 1;  // the line break before it
  }
  return text.substr(start, end - start);
}
