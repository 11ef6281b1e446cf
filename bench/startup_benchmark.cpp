// The start of the real program to its first list: a copy of the program directory with a
// generated SCHEDULE.INI, the simulated power driver, no display and a session of its own; the
// time runs from the start of the process until it prints "list ready" on its standard output.
#include "bench/bench_support.h"
#include "bench/schedule_file.h"

#include <benchmark/benchmark.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr const char* kListReady = "list ready";
constexpr int kStartTimeoutMs = 30000;
constexpr int kEndTimeoutMs = 10000;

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
  StartedProgram(const ProgramCopy& copy, std::string* fault) {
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
    std::string program = copy.Bin() + "scheduler";
    std::vector<std::string> environment = copy.Environment();
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    char* argv[] = {program.data(), nullptr};
    int failed = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    output_ = pipeEnds[0];
    if (failed != 0) {
      pid_ = -1;
      *fault = "cannot start " + program + ": " + std::strerror(failed);
    }
  }

  ~StartedProgram() {
    End();
    if (output_ >= 0) ::close(output_);
  }
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  // Reads the standard output until a line "list ready"; returns an empty text then, else why
  // it did not come.
  std::string WaitForList() {
    std::string seen;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    for (;;) {
      if (seen.find(std::string(kListReady) + "\n") != std::string::npos) return std::string();
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return "no \"list ready\" on its output within 30 s";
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

void StartUp(benchmark::State& state, const std::string& name, int count) {
  // A program that never says it has listed its events would cost the whole timeout at every
  // size: after the first such run the others are skipped.
  static std::string neverListed;
  std::string fault = neverListed;
  if (!fault.empty()) {
    BenchFailures()[name] = fault;
    state.SkipWithError(fault.c_str());
    for (auto _ : state) {
    }
    return;
  }
  ProgramCopy copy(count);
  for (auto _ : state) {
    auto started = std::chrono::steady_clock::now();
    StartedProgram program(copy, &fault);
    if (fault.empty()) fault = program.WaitForList();
    auto listed = std::chrono::steady_clock::now();
    if (!fault.empty()) break;
    state.SetIterationTime(std::chrono::duration<double>(listed - started).count());
    program.End();
  }
  if (!fault.empty()) {
    if (fault.find("list ready") != std::string::npos) neverListed = fault;
    BenchFailures()[name] = fault;
    state.SkipWithError(fault.c_str());
  }
}

}  // namespace

void RegisterStartUpBenchmarks() {
  for (int count : kEventCounts) {
    std::string name = "StartUp/" + std::to_string(count);
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) { StartUp(state, name, count); })
        ->UseManualTime()
        ->Iterations(5)
        ->Unit(benchmark::kMillisecond);
  }
}
