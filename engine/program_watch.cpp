#include "engine/program_watch.h"

#include "core/messages.h"
#include "core/text_library.h"
#include "engine/history.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "res/resource_ids.h"
#include "store/event_store.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cstdio>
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

std::string NameOf(int n, const std::string& description) {
  char name[160];
  if (description.empty())
    std::snprintf(name, sizeof name, GetText(kEventNumberText), n);
  else
    std::snprintf(name, sizeof name, GetText(kEventNumberAndNameText), n, description.c_str());
  return name;
}

void TellFailure(int n, const std::string& description, int status) {
  // The name first: each GetText overwrites the text of the call before.
  const std::string name = NameOf(n, description);
  const std::string format = GetText(kProgramFailedText);
  char text[512];
  std::snprintf(text, sizeof text, format.c_str(), name.c_str(), status);
  if (Failures().size() >= kMaxFailuresWaiting) Failures().pop_front();
  Failures().push_back(text);
  // Without a main window to tell it (a tool that walks the file alone) it stays unsaid.
  if (!PostMessageA(AfxGetMainWnd(), WM_SCHED_PROGRAMFAILED, 0, 0)) Failures().pop_back();
}

// The output read so far, kept to twice what the history keeps, cut at the end.
void KeepTail(std::string* tail, const QByteArray& more) {
  tail->append(more.constData(), static_cast<std::size_t>(more.size()));
  if (tail->size() > 2 * kOutputTailBytes) tail->erase(0, tail->size() - 2 * kOutputTailBytes);
}

}  // namespace

unsigned StartWatchedProgram(int n, const std::string& commandLine) {
  const std::string description = ReadEventText(n, "description", "", 64);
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
  // program still running when the scheduler ends runs on.
  auto* process = new QProcess;
  process->setProcessChannelMode(QProcess::MergedChannels);
  process->setStandardInputFile(QProcess::nullDevice());
  auto tail = std::make_shared<std::string>();
  QObject::connect(process, &QProcess::readyReadStandardOutput, process,
                   [process, tail] { KeepTail(tail.get(), process->readAllStandardOutput()); });
  QObject::connect(process, &QProcess::finished, process,
                   [process, tail, id, n, description](int code, QProcess::ExitStatus how) {
                     KeepTail(tail.get(), process->readAllStandardOutput());
                     const bool signalled = how == QProcess::CrashExit;
                     RecordRunEnd(id, CurrentTimeValue(), signalled ? RunEnd::kSignal : RunEnd::kExited, code, *tail);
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
  const std::string id = RecordRunStart(CurrentTimeValue(), n, ReadEventText(n, "description", "", 64), what);
  RecordRunEnd(id, CurrentTimeValue(), RunEnd::kNoProgram, 0, "");
}

std::size_t WatchedProgramCount() { return Watched; }

std::string TakeProgramFailureText() {
  if (Failures().empty()) return "";
  std::string text = Failures().front();
  Failures().pop_front();
  return text;
}
