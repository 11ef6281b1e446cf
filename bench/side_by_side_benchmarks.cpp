// What the user waits for when the events change, each beside its floor measured in the same
// run: the editor's OK with the refresh of the list that follows it (in the real main window
// and the real editor), one status write (Enable/Disable), and their floors, one atomic
// rewrite of the file (write, fsync, rename) and one plain read of it split into key/value
// pairs. And the memory the kept parse of the file takes, beside the file's size.
#include "bench/bench_support.h"
#include "bench/schedule_file.h"

#include "app/scheduler_dlg.h"
#include "companions/power_driver/simulated_driver.h"
#include "core/settings.h"
#include "editor/event_dlg.h"
#include "engine/dispatch.h"
#include "engine/next_occurrence.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/profile_file.h"
#include "platform/timebase.h"
#include "res/templates.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <benchmark/benchmark.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QTimer>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace {

// The clock stands at 10:31:01 on Tuesday 5 March 2024, as for the walks; no event falls on
// the minutes around it, so nothing comes due or is caught up while the benchmarks run.
constexpr int kTickMinute = 31;

std::int64_t TickMilliseconds() {
  std::tm fields{};
  fields.tm_year = 2024 - 1900;
  fields.tm_mon = 2;
  fields.tm_mday = 5;
  fields.tm_hour = 10;
  fields.tm_min = kTickMinute;
  fields.tm_sec = 1;
  fields.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&fields)) * 1000;
}

std::string QuietSchedule(int count) {
  ScheduleShape shape;
  shape.count = count;
  shape.quietMinutes = QuietMinutes(kTickMinute - 8, kTickMinute + 8);
  return GenerateSchedule(shape);
}

// A folder of its own with a fresh generated SCHEDULE.INI: the benchmarks here change it.
class ScheduleFolder {
public:
  ScheduleFolder(const char* prefix, int count) : folder_(prefix), text_(QuietSchedule(count)) {
    WriteTextFile(Ini(), text_);
  }
  std::string Ini() const { return folder_.File("SCHEDULE.INI"); }
  const std::string& Text() const { return text_; }
  const ScratchFolder& Folder() const { return folder_; }

private:
  ScratchFolder folder_;
  std::string text_;
};

void Fail(benchmark::State& state, const std::string& name, const std::string& fault) {
  BenchFailures()[name] = fault;
  state.SkipWithError(fault.c_str());
}

// ---- The floors ----

bool WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

// One atomic rewrite of the file: the whole text into a temporary file beside it, fsync, and
// a rename over the old one.
bool RewriteAtomically(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  return ok && ::rename(temporary.c_str(), path.c_str()) == 0;
}

struct KeyValue {
  std::size_t section;  // index into the section names
  std::string key;
  std::string value;
};
struct SplitFile {
  std::vector<std::string> sections;
  std::vector<KeyValue> pairs;
};

// One plain read of the whole file and its lines split into key/value pairs under their
// section: blanks around names and values dropped, comments and other lines skipped.
bool ReadAndSplit(const std::string& path, SplitFile* split) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  std::string text;
  if (::fstat(fd, &info) == 0) text.resize(static_cast<std::size_t>(info.st_size));
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t got = ::read(fd, text.data() + done, text.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  ::close(fd);
  text.resize(done);

  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  auto trimmed = [&](std::size_t from, std::size_t to) {
    while (from < to && blank(text[from])) ++from;
    while (to > from && blank(text[to - 1])) --to;
    return std::string(text, from, to - from);
  };
  split->sections.clear();
  split->pairs.clear();
  std::size_t section = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::size_t first = start;
    while (first < end && blank(text[first])) ++first;
    if (first < end && text[first] == '[') {
      std::size_t close = text.find(']', first);
      if (close != std::string::npos && close < end) {
        split->sections.push_back(trimmed(first + 1, close));
        section = split->sections.size() - 1;
      }
    } else if (first < end && text[first] != ';' && !split->sections.empty()) {
      std::size_t equals = text.find('=', first);
      if (equals != std::string::npos && equals < end)
        split->pairs.push_back({section, trimmed(first, equals), trimmed(equals + 1, end)});
    }
    start = end + 1;
  }
  return true;
}

void AtomicRewrite(benchmark::State& state, const std::string& name, int count) {
  ScheduleFolder folder("scheduler-bench-rewrite", count);
  // Once before the timing, so that the file and the folder are as the program finds them.
  bool ok = RewriteAtomically(folder.Ini(), folder.Text());
  for (auto _ : state) ok = RewriteAtomically(folder.Ini(), folder.Text()) && ok;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * folder.Text().size()));
  if (!ok) Fail(state, name, "the file could not be rewritten");
}

void ReadSplit(benchmark::State& state, const std::string& name, int count) {
  ScheduleFolder folder("scheduler-bench-split", count);
  SplitFile split;
  // Once before the timing, as the program has read the file once when it changes it; the
  // pairs' memory is then reused as a kept parse's would be.
  bool ok = ReadAndSplit(folder.Ini(), &split);
  for (auto _ : state) {
    ok = ReadAndSplit(folder.Ini(), &split) && ok;
    benchmark::DoNotOptimize(split.pairs.data());
  }
  if (!ok || split.sections.size() != static_cast<std::size_t>(count))
    Fail(state, name, "the split found " + std::to_string(split.sections.size()) + " sections");
}

// ---- A status write ----

// Enable/Disable of an event in the middle of the file, the kept parse read before as the
// running program has it; every write changes the value.
void StatusWrite(benchmark::State& state, const std::string& name, int count) {
  ScheduleFolder folder("scheduler-bench-status", count);
  SetProgramPaths(folder.Folder().path().c_str());
  const int n = (count + 1) / 2;
  int status = ReadEventInt(n, "status", 1);
  CountEvents();
  for (auto _ : state) {
    status = status != 0 ? 0 : 1;
    WriteEventStatus(n, status);
  }
  if (ReadProfileString(folder.Ini(), EventSection(n), "status", "") != std::to_string(status))
    Fail(state, name, "the status on disk is not the one written last");
}

// ---- The editor's OK and the refresh ----

constexpr int kEditButton = 1001;
constexpr int kList = 1006;
constexpr int kMinuteSpin = 1028;

void Press(CWnd* control) {
  if (auto* button = control ? qobject_cast<QAbstractButton*>(control->Widget()) : nullptr) button->click();
}

// The middle event, or the next after it, that shows a message: its OK checks no program file.
int MessageEventFrom(int count) {
  for (int n = (count + 1) / 2; n <= count; ++n)
    if (ReadEventInt(n, "action", 0) == 2 && ReadEventInt(n, "frequency", 0) != 0) return n;
  for (int n = 1; n <= count; ++n)
    if (ReadEventInt(n, "action", 0) == 2) return n;
  return 0;
}

// Runs the real main window on the file; every iteration selects the event, presses Edit,
// changes the minute in the editor and presses OK. The time runs from the press on OK until
// the main window has refreshed its list after the editor closed.
void EditorOk(benchmark::State& state, const std::string& name, int count) {
  ScheduleFolder folder("scheduler-bench-edit", count);
  const std::string config = folder.Folder().File("config");
  ::mkdir(config.c_str(), 0700);
  const char* oldConfig = std::getenv("XDG_CONFIG_HOME");
  const std::string savedConfig = oldConfig ? oldConfig : "";
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);

  CWinApp app;
  RegisterProgramResources();
  SetProgramDirectoryForTesting(folder.Folder().path());
  SetProgramPaths(folder.Folder().path().c_str());
  const std::int64_t now = TickMilliseconds();
  SetClockForTesting([now] { return now; });
  long launches = 0;
  long boxes = 0;
  SetLaunchRecorderForTesting([&](const std::string&) {
    ++launches;
    return true;
  });
  SetMessageBoxResponderForTesting([&](const std::string&, const std::string&, UINT) {
    ++boxes;
    return IDOK;
  });
  auto driver = RegisterSimulatedPowerDriver();
  NextEventMoment = {};
  NextWakeMoment = {};
  SelectedLine = 0;
  KeepSelection = 0;

  const int event = MessageEventFrom(count);
  std::string fault = event == 0 ? "no message event in the file" : "";
  int minute = 0;
  long launchesBefore = 0;
  bool okPressed = false;
  std::chrono::steady_clock::time_point okAt;

  SetModalRunHookForTesting([&](CDialog& dialog) {
    if (dialog.TemplateId() == 102) {
      auto& window = static_cast<CSchedulerDlg&>(dialog);
      window.ShowWindow(SW_SHOWNORMAL);
      QCoreApplication::processEvents();
      auto* list = static_cast<CListBox*>(window.GetDlgItem(kList));
      if (fault.empty() && list->GetCount() != count)
        fault = "the list has " + std::to_string(list->GetCount()) + " lines";
      // What the start performed (its launch of the companion program) is not the edits'.
      launchesBefore = launches;
      if (fault.empty()) {
        for (auto _ : state) {
          list->SetCurSel(event - 1);
          okPressed = false;
          Press(window.GetDlgItem(kEditButton));
          auto refreshed = std::chrono::steady_clock::now();
          if (!okPressed) {
            fault = "the editor did not open on the event";
            break;
          }
          state.SetIterationTime(std::chrono::duration<double>(refreshed - okAt).count());
        }
        if (fault.empty() && list->GetCount() != count)
          fault = "after the edits the list has " + std::to_string(list->GetCount()) + " lines";
      }
      QTimer::singleShot(0, window.Widget(), [&window] {
        window.StopScheduling();
        window.EndDialog(IDCANCEL);
      });
      return;
    }
    if (dialog.TemplateId() != 129 || EditorMode != 2) {
      fault = "a dialog other than the editor opened (template " + std::to_string(dialog.TemplateId()) + ")";
      dialog.EndDialog(IDCANCEL);
      return;
    }
    minute = minute == 0 ? 1 : 0;
    SendMessageA(dialog.GetDlgItem(kMinuteSpin), UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(minute), 0));
    const long boxesBefore = boxes;
    okAt = std::chrono::steady_clock::now();
    Press(dialog.GetDlgItem(IDOK));
    okPressed = true;
    // An OK the editor refuses shows a message and leaves it open.
    if (boxes != boxesBefore) {
      fault = "the editor refused the OK";
      dialog.EndDialog(IDCANCEL);
    }
  });
  {
    CSchedulerDlg window;
    app.m_pMainWnd = &window;
    window.DoModal();
    app.m_pMainWnd = nullptr;
  }
  SetModalRunHookForTesting(nullptr);
  if (fault.empty() && boxes != 0) fault = std::to_string(boxes) + " message boxes were shown";
  if (fault.empty() && ReadEventInt(event, "Minute", -1) != minute)
    fault = "the minute on disk is not the one saved last";
  if (fault.empty() && launches != launchesBefore) fault = "an event was performed";

  SetMessageBoxResponderForTesting(nullptr);
  SetLaunchRecorderForTesting(nullptr);
  SetClockForTesting(nullptr);
  SetProgramDirectoryForTesting("");
  if (oldConfig)
    setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  else
    unsetenv("XDG_CONFIG_HOME");
  if (!fault.empty()) Fail(state, name, fault);
}

// ---- The kept parse's memory ----

// The heap in use and the pages the profile files hold beside it (their large texts and lines).
double HeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd + ProfileFilePagedBytes());
}

// The heap the profile layer holds after one read of a file it had not read before, beside the
// file's size. Measured in a child process, so that what this process keeps of other files
// does not count and nothing the layer frees of them counts against it.
void ParseMemory(benchmark::State& state, const std::string& name, int count) {
  ScheduleFolder folder("scheduler-bench-memory", count);
  double kept = -1;
  for (auto _ : state) {
    int ends[2];
    if (::pipe(ends) != 0) break;
    std::fflush(nullptr);
    pid_t child = ::fork();
    if (child == 0) {
      ::close(ends[0]);
      SetProgramPaths(folder.Folder().path().c_str());
      double before = HeapInUse();
      int frequency = ReadEventInt(1, "frequency", kNoEvent);
      double after = HeapInUse();
      double held = frequency == kNoEvent ? -1 : after - before;
      ssize_t ignored = ::write(ends[1], &held, sizeof held);
      (void)ignored;
      ::_exit(0);
    }
    ::close(ends[1]);
    if (child > 0) {
      if (::read(ends[0], &kept, sizeof kept) != sizeof kept) kept = -1;
      ::waitpid(child, nullptr, 0);
    }
    ::close(ends[0]);
  }
  if (kept < 0) {
    Fail(state, name, "the child process did not read the file");
    return;
  }
  state.counters["kept_MB"] = kept / (1024 * 1024);
  state.counters["file_MB"] = static_cast<double>(folder.Text().size()) / (1024 * 1024);
  state.counters["kept_per_file_byte"] = kept / static_cast<double>(folder.Text().size());
}

using SizedFunction = void (*)(benchmark::State&, const std::string&, int);

// The measures run once at 100,000 events; the floors, short, as often as the library finds
// needed there too.
void Register(const char* title, SizedFunction function, int count, bool manualTime, bool floor = false) {
  std::string name = std::string(title) + "/" + std::to_string(count);
  auto* registered =
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { function(state, name, count); });
  registered->Repetitions(RepetitionsAt(count))->Unit(benchmark::kMillisecond);
  if (manualTime) registered->UseManualTime();
  if (count >= 100000 && !floor) registered->Iterations(1);
}

}  // namespace

// At each size the measures and their floors one after the other, under the same load.
void RegisterSideBySideBenchmarks() {
  for (int count : kEventCounts) {
    Register("AtomicRewrite", AtomicRewrite, count, false, true);
    Register("ReadSplit", ReadSplit, count, false, true);
    Register("StatusWrite", StatusWrite, count, false);
    Register("EditorOk", EditorOk, count, true);
  }
}

void RegisterMemoryBenchmarks() {
  for (int count : kEventCounts) {
    std::string name = "ParseMemory/" + std::to_string(count);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { ParseMemory(state, name, count); })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}
