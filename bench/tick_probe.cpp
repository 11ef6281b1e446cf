// Two probes of the minute tick.
//
// TickScan with nothing due, called many times between two marker system calls, so that
// strace can show every system call the check makes:
//   strace -f -o TRACE bench_tick_probe [events] [calls]
// The markers are writes to the invalid descriptor -1 with the texts "tickscan begin" and
// "tickscan end". The program also prints how often the file was parsed meanwhile.
//
// The punctuality of the real program: a copy of the program directory runs (offscreen, the
// simulated driver, a session of its own) with one daily event a minute for MINUTES minutes,
// each starting bench_stamp (beside this probe) to note the moment of its start; then the
// offset of every start from second 1 of its minute is printed, with the least, the median and
// the greatest:
//   bench_tick_probe --punctuality MINUTES [PROGRAM_DIRECTORY]
// The program directory defaults to the one built beside the benchmarks.
#include "bench/bench_support.h"
#include "bench/schedule_file.h"

#include "core/settings.h"
#include "engine/dispatch.h"
#include "engine/next_occurrence.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/timebase.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

void Mark(const char* text) {
  // Fails with EBADF, and shows in the trace with its text.
  ssize_t ignored = ::write(-1, text, std::char_traits<char>::length(text));
  (void)ignored;
}

int ProbeTickScan(int events, long calls) {
  ScratchFolder folder("scheduler-bench-tick");
  WriteTextFile(folder.File("SCHEDULE.INI"), GenerateSchedule(QuietShapeAroundNow(events)));
  SetProgramPaths(folder.path().c_str());
  long launches = 0;
  SetLaunchRecorderForTesting([&](const std::string&) {
    ++launches;
    return true;
  });

  // As the running program stands between two ticks: refreshed, and the last check just made.
  ReplaceLastCheckTime(CurrentTimeValue());
  ComputeNextMoments();
  if (NextEventMoment.month == 0) {
    std::fprintf(stderr, "no enabled event in the generated file\n");
    return 1;
  }
  long parses = ProfileParseCount();
  Mark("tickscan begin");
  for (long i = 0; i < calls; ++i) TickScan();
  Mark("tickscan end");
  std::printf("TickScan calls: %ld, events: %d, parses meanwhile: %ld, events performed: %ld\n", calls, events,
              ProfileParseCount() - parses, launches);
  return 0;
}

// ---- Punctuality ----

std::string OwnPath() {
  char own[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", own, sizeof own - 1);
  if (length <= 0) return "";
  own[length] = 0;
  return own;
}

// One daily program event at hour:minute that starts this probe to stamp its start.
std::string StampingEvent(int n, int hour, int minute, const std::string& command) {
  return "[Event" + std::to_string(n) + "]\nfrequency=2\nHour=" + std::to_string(hour) +
         "\nMinute=" + std::to_string(minute) +
         "\nday=0\ndate=1\nmonth=1\nyear=24\naction=1\nwakeup=0\ncommandline=" + command + "\ndescription=Stamp " +
         std::to_string(n) + "\nEventID=" + std::to_string(n) + "\nstatus=1\n\n";
}

int ProbePunctuality(int minutes, const std::string& programDirectory) {
  if (minutes < 1 || minutes > 1000) {
    std::fprintf(stderr, "MINUTES must lie in 1 to 1000\n");
    return 2;
  }
  ScratchFolder folder("scheduler-bench-punctuality");
  const std::string bin = folder.File("bin");
  std::error_code failed;
  std::filesystem::copy(programDirectory, bin, std::filesystem::copy_options::recursive, failed);
  if (failed) {
    std::fprintf(stderr, "cannot copy %s: %s\n", programDirectory.c_str(), failed.message().c_str());
    return 1;
  }
  const std::string stamps = folder.File("stamps");
  const std::string command = (std::filesystem::path(OwnPath()).parent_path() / "bench_stamp").string() + " " + stamps;

  // The events of the coming minutes, from the minute after the next one (the start has
  // settled by then).
  const std::time_t start = std::time(nullptr);
  std::string ini;
  for (int i = 0; i < minutes; ++i) {
    std::time_t at = start + 120 + 60 * i;
    std::tm fields{};
    localtime_r(&at, &fields);
    ini += StampingEvent(i + 1, fields.tm_hour, fields.tm_min, command);
  }
  if (!WriteTextFile(bin + "/SCHEDULE.INI", ini)) {
    std::fprintf(stderr, "cannot write the event file\n");
    return 1;
  }
  ::mkdir(folder.File("runtime").c_str(), 0700);
  ::mkdir(folder.File("config").c_str(), 0700);

  std::vector<std::string> environment;
  const std::vector<std::pair<std::string, std::string>> own = {
      {"QT_QPA_PLATFORM", "offscreen"},
      {"SCHEDULE_DRIVER", "simulated"},
      {"SCHEDULE_UNATTENDED", folder.File("messages.log")},
      {"XDG_RUNTIME_DIR", folder.File("runtime")},
      {"XDG_CONFIG_HOME", folder.File("config")},
  };
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    bool replaced = false;
    for (const auto& pair : own) replaced = replaced || text.rfind(pair.first + "=", 0) == 0;
    if (!replaced) environment.push_back(text);
  }
  for (const auto& pair : own) environment.push_back(pair.first + "=" + pair.second);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string program = bin + "/scheduler";
  char* argv[] = {program.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, folder.File("stderr.log").c_str(),
                                   O_WRONLY | O_CREAT | O_APPEND, 0644);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    std::fprintf(stderr, "cannot start %s: %s\n", program.c_str(), std::strerror(spawned));
    return 1;
  }
  std::printf("started at second %ld of its minute; %d events, one a minute, from %d minutes on\n",
              static_cast<long>(start % 60), minutes, 2);
  std::fflush(stdout);
  // Until 10 s after the last event's minute.
  const std::time_t end = (start + 120 + 60 * (minutes - 1)) / 60 * 60 + 10;
  while (std::time(nullptr) < end) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) {
      std::fprintf(stderr, "the program ended early\n");
      return 1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  // Ended as a shut-down ends it, and for good when it does not go.
  ::kill(pid, SIGTERM);
  for (int waited = 0; ::waitpid(pid, nullptr, WNOHANG) != pid; waited += 100) {
    if (waited >= 10000) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }

  std::vector<double> offsets;
  std::ifstream in(stamps);
  for (std::string line; std::getline(in, line);) {
    const std::int64_t ns = std::atoll(line.c_str());
    const std::time_t second = static_cast<std::time_t>(ns / 1000000000);
    std::tm fields{};
    localtime_r(&second, &fields);
    // From second 1 of the minute the start falls in.
    const double offset = (fields.tm_sec - 1) * 1000.0 + static_cast<double>(ns % 1000000000) / 1e6;
    offsets.push_back(offset);
    std::printf("start at %02d:%02d:%02d.%03d: %+.1f ms from second 1\n", fields.tm_hour, fields.tm_min, fields.tm_sec,
                static_cast<int>(ns % 1000000000 / 1000000), offset);
  }
  if (offsets.empty()) {
    std::printf("no start was noted\n");
    return 1;
  }
  std::vector<double> sorted = offsets;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t within = static_cast<std::size_t>(
      std::count_if(offsets.begin(), offsets.end(), [](double offset) { return offset >= 0 && offset <= 150; }));
  std::printf(
      "%zu starts of %d expected; offset from second 1: least %.1f ms, median %.1f ms, greatest %.1f ms; "
      "%zu within 0 to 150 ms\n",
      offsets.size(), minutes, sorted.front(), sorted[sorted.size() / 2], sorted.back(), within);
  return offsets.size() == static_cast<std::size_t>(minutes) && within == offsets.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--punctuality")
    return ProbePunctuality(std::atoi(argv[2]), argc > 3 ? argv[3] : SCHEDULER_BIN_DIR);
  int events = argc > 1 ? std::atoi(argv[1]) : 1000;
  long calls = argc > 2 ? std::atol(argv[2]) : 1000;
  return ProbeTickScan(events, calls);
}
