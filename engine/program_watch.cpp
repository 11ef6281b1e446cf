#include "engine/program_watch.h"

#include "companions/planner/event_keys.h"

#include "core/messages.h"
#include "core/text_library.h"
#include "engine/actions.h"
#include "engine/history.h"
#include "engine/start_notes.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "res/resource_ids.h"
#include "store/event_store.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

std::size_t Watched = 0;

// Failures waiting to be told; a flood of them keeps the newest few.
constexpr std::size_t kMaxFailuresWaiting = 32;
std::deque<std::string>& Failures() {
  static std::deque<std::string> failures;
  return failures;
}

void TellFailure(int n, const std::string& description, int status) {
  // The name first: each GetText overwrites the text of the call before.
  const std::string name = EventNameText(n, description);
  const std::string format = GetText(kProgramFailedText);
  char text[512];
  std::snprintf(text, sizeof text, format.c_str(), name.c_str(), status);
  if (Failures().size() >= kMaxFailuresWaiting) Failures().pop_front();
  Failures().push_back(text);
  // Without a main window to tell it (a tool that walks the file alone) it stays unsaid.
  if (!PostMessageA(AfxGetMainWnd(), WM_SCHED_PROGRAMFAILED, 0, 0)) Failures().pop_back();
}

// The end of a program's output file: twice what the history keeps, which cuts it further.
std::string EndOfOutputFile(const std::string& path) {
  std::string tail;
  if (path.empty()) return tail;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return tail;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    const off_t want = static_cast<off_t>(2 * kOutputTailBytes);
    const off_t from = info.st_size > want ? info.st_size - want : 0;
    tail.resize(static_cast<std::size_t>(info.st_size - from));
    const ssize_t got = ::pread(fd, tail.data(), tail.size(), from);
    tail.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  }
  ::close(fd);
  return tail;
}

}  // namespace

unsigned StartWatchedProgram(int n, const std::string& commandLine) {
  const std::string description = ReadEventText(n, kDescriptionKey, "", 64);
  const std::string id = RecordRunStart(CurrentTimeValue(), n, description, commandLine);
  // Tests that record launches, and starts beyond the watched ones, go as before.
  std::vector<std::string> words =
      HasLineBreakBetweenWords(commandLine) ? std::vector<std::string>{} : SplitCommandLine(commandLine);
  if (LaunchRecorderActive() || Watched >= kMaxWatchedPrograms || words.empty()) {
    const unsigned result = WinExec(commandLine.c_str(), SW_SHOW);
    RecordRunEnd(id, CurrentTimeValue(), result > 31 ? RunEnd::kNotWatched : RunEnd::kNotStarted, 0, "");
    return result;
  }
  // The program is the file the editor's check found, as WinExec finds it.
  std::string program = FindProgramFile(words.front());
  if (program.empty()) program = words.front();
  QStringList arguments;
  for (std::size_t i = 1; i < words.size(); ++i) arguments << QString::fromStdString(words[i]);

  // Never destroyed while the program runs: a QProcess that goes kills its program, and a
  // program still running when the scheduler ends runs on. Its output goes to a file of the
  // state folder, not a pipe: a program that writes after the scheduler has ended must not
  // die of a pipe nobody reads. The file's end is the history's tail; the file goes then.
  auto* process = new QProcess;
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  static unsigned long runs = 0;
  const std::string output =
      StateNotePath(("output-" + std::to_string(::getpid()) + "-" + std::to_string(++runs)).c_str());
  process->setStandardOutputFile(output.empty() ? QProcess::nullDevice() : QString::fromStdString(output));
  QObject::connect(process, &QProcess::finished, process,
                   [process, output, id, n, description](int code, QProcess::ExitStatus how) {
                     const std::string tail = EndOfOutputFile(output);
                     if (!output.empty()) ::unlink(output.c_str());
                     const bool signalled = how == QProcess::CrashExit;
                     RecordRunEnd(id, CurrentTimeValue(), signalled ? RunEnd::kSignal : RunEnd::kExited, code, tail);
                     --Watched;
                     // A signal counts as the shells count it.
                     if (signalled || code != 0) TellFailure(n, description, signalled ? 128 + code : code);
                     process->deleteLater();
                   });
  process->start(QString::fromStdString(program), arguments);
  if (!process->waitForStarted(5000) && process->state() == QProcess::NotRunning) {
    RecordRunEnd(id, CurrentTimeValue(), RunEnd::kNotStarted, 0, "");
    delete process;
    return 2;
  }
  ++Watched;
  return 33;
}

void RecordPerformedWithoutProgram(int n, const std::string& what) {
  const std::string id = RecordRunStart(CurrentTimeValue(), n, ReadEventText(n, kDescriptionKey, "", 64), what);
  RecordRunEnd(id, CurrentTimeValue(), RunEnd::kNoProgram, 0, "");
}

std::size_t WatchedProgramCount() { return Watched; }

void RemoveOutputOfEndedRuns() {
  const std::string folder = StateFolderPath();
  if (folder.empty()) return;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind("output-", 0) != 0) continue;
    const long pid = std::strtol(name.c_str() + 7, nullptr, 10);
    if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
    ::unlink((folder + "/" + name).c_str());
  }
  ::closedir(dir);
}

std::string TakeProgramFailureText() {
  if (Failures().empty()) return "";
  std::string text = Failures().front();
  Failures().pop_front();
  return text;
}
