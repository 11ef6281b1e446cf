// The start of the real program to its first list: a copy of the program directory with a
// generated SCHEDULE.INI, the simulated power driver, no display and a session of its own; the
// time runs from the start of the process until it prints "list ready" on its standard output.
// Beside it the same for the bare Qt list program with as many lines (its floor), and the
// resident memory of both at idle, a few seconds after the list.
#include "bench/bench_support.h"
#include "bench/schedule_file.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstring>
#include <filesystem>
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
    std::vector<std::string> environment = copy.Environment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> words{program};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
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

// Starts at 100,000 events take many seconds: fewer of them there.
int StartsAt(int count) {
  if (count >= 100000) return 2;
  if (count >= 10000) return 3;
  return 5;
}

}  // namespace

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
