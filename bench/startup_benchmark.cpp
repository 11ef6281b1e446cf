// The programs started whole, each beside its floor.
//
// The start of the real program to its first list: a copy of the program directory with a
// generated SCHEDULE.INI, the simulated power driver, no display, and a session and a state
// folder of its own; the time runs from the start of the process until it prints "list ready"
// on its standard output.
// Beside it the same for the bare Qt list program with as many lines (its floor), and the
// resident memory of both at idle, a few seconds after the list.
//
// The command line, from the start of the process to its end: --list and --next beside
// "cat SCHEDULE.INI | wc -l" (a shell pipe that reads the file once and counts its lines), and
// --add beside one atomic rewrite of the file plus the start of a bare Qt Core program. The
// command and its floor run in turn, and the ratio is taken pair by pair.
#include "bench/bench_support.h"
#include "bench/schedule_file.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kListReady = "list ready";
constexpr int kEndTimeoutMs = 10000;
// How long after its list a program is taken to be idle, for its resident memory.
constexpr int kIdleAfterListMs = 3000;

// 30 s, and one more for every 1,000 events.
int StartTimeoutMs(int count) { return 30000 + count; }

// The bare Qt list program lies beside this benchmark program.
std::string BareListProgram() {
  char own[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", own, sizeof own - 1);
  if (length <= 0) return "bench_bare_list";
  own[length] = 0;
  return (std::filesystem::path(own).parent_path() / "bench_bare_list").string();
}

std::string ProgramDirectoryToCopy() {
  const char* chosen = std::getenv("SCHEDULER_BENCH_BIN_DIR");
  return chosen && *chosen ? chosen : SCHEDULER_BIN_DIR;
}

// One copy of the program directory and the session folders of one run.
class ProgramCopy {
public:
  explicit ProgramCopy(int count) : folder_("scheduler-bench-start") {
    std::filesystem::copy(ProgramDirectoryToCopy(), Bin(), std::filesystem::copy_options::recursive);
    WriteTextFile(Bin() + "SCHEDULE.INI", GenerateSchedule(QuietShapeAroundNow(count)));
    ::mkdir(folder_.File("runtime").c_str(), 0700);
    ::mkdir(folder_.File("config").c_str(), 0700);
    ::mkdir(folder_.File("state").c_str(), 0700);
  }
  std::string Bin() const { return folder_.File("bin/"); }
  std::string Program() const { return Bin() + "scheduler"; }
  std::string Messages() const { return folder_.File("messages.log"); }
  std::string Errors() const { return folder_.File("stderr.log"); }

  std::vector<std::string> Environment() const {
    const std::vector<std::pair<std::string, std::string>> own = {
        {"QT_QPA_PLATFORM", "offscreen"},
        {"SCHEDULE_DRIVER", "simulated"},
        {"SCHEDULE_UNATTENDED", Messages()},
        {"XDG_RUNTIME_DIR", folder_.File("runtime")},
        {"XDG_CONFIG_HOME", folder_.File("config")},
        // The notes of the running program, its history and its starts: a folder of the run's
        // own, as a user's holds the notes of one event file, not those of every run before.
        {"XDG_STATE_HOME", folder_.File("state")},
        {"SCHEDULE_REPORT_READY", "1"},
    };
    std::vector<std::string> entries;
    for (char** entry = environ; *entry; ++entry) {
      std::string text = *entry;
      bool replaced = false;
      for (const auto& pair : own) replaced = replaced || text.rfind(pair.first + "=", 0) == 0;
      if (!replaced) entries.push_back(text);
    }
    for (const auto& pair : own) entries.push_back(pair.first + "=" + pair.second);
    return entries;
  }

private:
  ScratchFolder folder_;
};

// The argument and environment lists posix_spawn takes, for program run in copy's folder;
// they point into the strings kept here.
struct SpawnLists {
  SpawnLists(const ProgramCopy& copy, const std::string& program, const std::vector<std::string>& arguments)
      : environment(copy.Environment()), words{program} {
    words.insert(words.end(), arguments.begin(), arguments.end());
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
  }
  SpawnLists(const SpawnLists&) = delete;
  SpawnLists& operator=(const SpawnLists&) = delete;

  std::vector<std::string> environment;
  std::vector<std::string> words;
  std::vector<char*> envp;
  std::vector<char*> argv;
};

// A started program with its standard output on a pipe.
class StartedProgram {
public:
  StartedProgram(const ProgramCopy& copy, const std::string& program, const std::vector<std::string>& arguments,
                 std::string* fault) {
    int pipeEnds[2];
    if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
      *fault = "no pipe";
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, copy.Errors().c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    SpawnLists lists(copy, program, arguments);
    int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, lists.argv.data(), lists.envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    output_ = pipeEnds[0];
    if (failed != 0) {
      pid_ = -1;
      *fault = "cannot start " + program + ": " + std::strerror(failed);
    }
  }

  int Pid() const { return pid_; }

  ~StartedProgram() {
    End();
    if (output_ >= 0) ::close(output_);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Reads the standard output until a line "list ready"; returns an empty text then, else why
  // it did not come.
  std::string WaitForList(int timeoutMs) {
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
      if (seen.find(std::string(kListReady) + "\n") != std::string::npos) return std::string();
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "no \"list ready\" on its output within " + std::to_string(timeoutMs / 1000) + " s";
      pollfd wait{output_, POLLIN, 0};
      if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[4096];
      ssize_t got = ::read(output_, buffer, sizeof buffer);
      if (got > 0) {
        seen.append(buffer, static_cast<std::size_t>(got));
        continue;
      }
      if (got < 0 && errno == EINTR) continue;
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      return "the program ended (" + Describe(status) + ") without printing \"list ready\"";
    }
  }

  // Ends the program as a shut-down does (SIGTERM), and for good when it does not go.
  void End() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEndTimeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      ::usleep(5000);
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

private:
  static std::string Describe(int status) {
    if (WIFEXITED(status)) return "exit code " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
  }

  pid_t pid_ = -1;
  int output_ = -1;
};

// Starts the program (the scheduler, or the bare list program when bare) as many times as the
// benchmark iterates and times each start to its list; after the last list it waits until the
// program is idle and takes its resident memory.
void StartUp(benchmark::State& state, const std::string& name, int count, bool bare) {
  // A program that never says it has listed its events would cost the whole timeout at every
  // size: after the first such run the others are skipped.
  static std::string neverListed[2];
  std::string fault = neverListed[bare];
  if (!fault.empty()) {
    BenchFailures()[name] = fault;
    state.SkipWithError(fault.c_str());
    for (auto _ : state) {
    }
    return;
  }
  ProgramCopy copy(count);
  const std::string program = bare ? BareListProgram() : copy.Program();
  const std::vector<std::string> arguments =
      bare ? std::vector<std::string>{std::to_string(count)} : std::vector<std::string>{};
  benchmark::IterationCount done = 0;
  double resident = 0;
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    StartedProgram running(copy, program, arguments, &fault);
    if (fault.empty()) fault = running.WaitForList(StartTimeoutMs(count));
    auto listed = std::chrono::steady_clock::now();
    if (!fault.empty()) break;
    state.SetIterationTime(std::chrono::duration<double>(listed - started).count());
    if (++done == state.max_iterations) {
      std::this_thread::sleep_for(std::chrono::milliseconds(kIdleAfterListMs));
      resident = ResidentBytes(running.Pid());
    }
    running.End();
  }
  if (!fault.empty()) {
    if (fault.find("list ready") != std::string::npos) neverListed[bare] = fault;
    BenchFailures()[name] = fault;
    state.SkipWithError(fault.c_str());
    return;
  }
  state.counters["rss_MB"] = resident / (1024 * 1024);
}

// The pairs of a command and its floor, or of a start and the bare list's, at every size: their
// medians and spreads are those of the tables.
constexpr int kPairs = 9;

// Starts at 100,000 events take many seconds: fewer of them there.
int StartsAt(int count) {
  if (count >= 100000) return 2;
  if (count >= 10000) return 3;
  return 5;
}

// ---- The command line ----

// The program beside this benchmark program (bench_bare_list, bench_bare_core).
std::string BesideThisProgram(const char* name) {
  return (std::filesystem::path(BareListProgram()).parent_path() / name).string();
}

// Runs program with arguments in copy's environment, its standard output to /dev/null, and
// waits for its end; the seconds it took, or a negative value with *fault set.
double RunToEnd(const ProgramCopy& copy, const std::string& program, const std::vector<std::string>& arguments,
                std::string* fault) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, copy.Errors().c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  SpawnLists lists(copy, program, arguments);
  pid_t pid = -1;
  auto started = std::chrono::steady_clock::now();
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, lists.argv.data(), lists.envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    *fault = "cannot start " + program + ": " + std::strerror(failed);
    return -1;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  auto ended = std::chrono::steady_clock::now();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    *fault = program + " " + (arguments.empty() ? "" : arguments[0]) + " ended with status " + std::to_string(status);
    return -1;
  }
  return std::chrono::duration<double>(ended - started).count();
}

// One atomic rewrite of the file: the whole text into a temporary file beside it, fsync, and
// a rename over the old one; the seconds it took.
double RewriteAtomically(const std::string& path, const std::string& text, std::string* fault) {
  auto started = std::chrono::steady_clock::now();
  const std::string temporary = path + ".new";
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  bool ok = fd >= 0;
  for (std::size_t done = 0; ok && done < text.size();) {
    ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    ok = wrote > 0;
    if (ok) done += static_cast<std::size_t>(wrote);
  }
  ok = ok && ::fsync(fd) == 0;
  if (fd >= 0) ok = ::close(fd) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), path.c_str()) == 0;
  auto ended = std::chrono::steady_clock::now();
  if (!ok) {
    *fault = "the file could not be rewritten";
    return -1;
  }
  return std::chrono::duration<double>(ended - started).count();
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The counters of a benchmark of pairs, the program's time and its floor's taken in turn: the
// medians, the median ratio with its least and greatest, and the number of pairs; a fault
// stops the benchmark and is told.
void ReportPairs(benchmark::State& state, const std::string& name, const std::string& fault,
                 const std::vector<double>& measures, const std::vector<double>& floors,
                 const std::vector<double>& ratios) {
  if (!fault.empty()) {
    BenchFailures()[name] = fault;
    state.SkipWithError(fault.c_str());
    return;
  }
  state.counters["median_ms"] = Median(measures) * 1000;
  state.counters["floor_ms"] = Median(floors) * 1000;
  state.counters["ratio"] = Median(ratios);
  state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
  state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
  state.counters["runs"] = static_cast<double>(ratios.size());
}

enum class CommandKind { kList, kNext, kAdd };

// The command and its floor in turn at every iteration; the iteration's time is the
// command's. Counters: the command's and the floor's medians (median_ms, floor_ms), and the
// median, least and greatest of the ratios of the pairs.
void CommandLine(benchmark::State& state, const std::string& name, int count, CommandKind kind) {
  ProgramCopy copy(count);
  const std::string ini = copy.Bin() + "SCHEDULE.INI";
  std::string text;
  {
    std::ifstream in(ini, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // A message event at a quiet minute: no program file to check, no wake-up to ask the driver
  // for.
  const std::vector<std::string> arguments =
      kind == CommandKind::kList ? std::vector<std::string>{"--list"}
      : kind == CommandKind::kNext
          ? std::vector<std::string>{"--next"}
          : std::vector<std::string>{"--add",   "--frequency", "daily",    "--time",        "03:17", "--action",
                                     "message", "--command",   "Tea time", "--description", "Tea"};
  const std::string pipe = "cat '" + ini + "' | wc -l";
  std::string fault;
  std::vector<double> measures, floors, ratios;
  for (auto _ : state) {
    double floor = 0;
    if (kind == CommandKind::kAdd) {
      // Each --add starts from the same file.
      if (!WriteTextFile(ini, text)) fault = "the file could not be written";
      const double rewrite = fault.empty() ? RewriteAtomically(ini, text, &fault) : -1;
      const double core = fault.empty() ? RunToEnd(copy, BesideThisProgram("bench_bare_core"), {}, &fault) : -1;
      floor = rewrite + core;
    } else {
      floor = RunToEnd(copy, "/bin/sh", {"-c", pipe}, &fault);
    }
    const double measured = fault.empty() ? RunToEnd(copy, copy.Program(), arguments, &fault) : -1;
    if (!fault.empty()) break;
    state.SetIterationTime(measured);
    measures.push_back(measured);
    floors.push_back(floor);
    ratios.push_back(measured / floor);
  }
  ReportPairs(state, name, fault, measures, floors, ratios);
}

// The start to the first list of the program and of the bare Qt list, in turn at every
// iteration; the iteration's time is the program's. Counters as for the command line.
void StartUpPairs(benchmark::State& state, const std::string& name, int count) {
  ProgramCopy copy(count);
  const std::vector<std::string> bareArguments{std::to_string(count)};
  std::string fault;
  std::vector<double> measures, floors, ratios;
  auto startToList = [&](const std::string& program, const std::vector<std::string>& arguments) {
    auto started = std::chrono::steady_clock::now();
    StartedProgram running(copy, program, arguments, &fault);
    if (fault.empty()) fault = running.WaitForList(StartTimeoutMs(count));
    auto listed = std::chrono::steady_clock::now();
    running.End();
    return std::chrono::duration<double>(listed - started).count();
  };
  for (auto _ : state) {
    const double bare = startToList(BareListProgram(), bareArguments);
    const double measured = fault.empty() ? startToList(copy.Program(), {}) : 0;
    if (!fault.empty()) break;
    state.SetIterationTime(measured);
    measures.push_back(measured);
    floors.push_back(bare);
    ratios.push_back(measured / bare);
  }
  ReportPairs(state, name, fault, measures, floors, ratios);
}

}  // namespace

void RegisterCommandLineBenchmarks() {
  for (int count : kEventCounts) {
    for (auto [title, kind] : {std::pair<const char*, CommandKind>{"CommandList", CommandKind::kList},
                               {"CommandNext", CommandKind::kNext},
                               {"CommandAdd", CommandKind::kAdd}}) {
      std::string name = std::string(title) + "/" + std::to_string(count);
      benchmark::RegisterBenchmark(name.c_str(),
                                   [=](benchmark::State& state) { CommandLine(state, name, count, kind); })
          ->UseManualTime()
          ->Iterations(kPairs)
          ->Unit(benchmark::kMillisecond);
    }
    std::string name = "StartUpPair/" + std::to_string(count);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { StartUpPairs(state, name, count); })
        ->UseManualTime()
        ->Iterations(kPairs)
        ->Unit(benchmark::kMillisecond);
  }
}

// The program and its floor at each size, one after the other, so that the two are measured
// under the same load.
void RegisterStartUpBenchmarks() {
  for (int count : kEventCounts) {
    for (bool bare : {false, true}) {
      std::string name = std::string(bare ? "BareStartUp/" : "StartUp/") + std::to_string(count);
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { StartUp(state, name, count, bare); })
          ->UseManualTime()
          ->Iterations(StartsAt(count))
          ->Unit(benchmark::kMillisecond);
    }
  }
}
