// The event walks measured in the process: the refresh (next moments and the list lines, no
// window), the dispatch of a tick with one due event, the expiry sweep and the tick's check with
// nothing due; each on the layer that keeps parsed files and on one that parses at every read
// (the baseline), beside one read and parse of the same file (the floor).
#include "bench/bench_support.h"
#include "bench/schedule_file.h"

#include "core/settings.h"
#include "engine/dispatch.h"
#include "engine/next_occurrence.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/profile_file.h"
#include "platform/timebase.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>

#include <ctime>
#include <functional>
#include <memory>
#include <string>

namespace {

// The tick of 10:31:01 on Tuesday 5 March 2024; the one before it came at 10:30:01.
constexpr int kTickHour = 10;
constexpr int kTickMinute = 31;

std::int64_t LocalMilliseconds(int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = 2024 - 1900;
  fields.tm_mon = 2;
  fields.tm_mday = 5;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  fields.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&fields)) * 1000;
}

// The events for the in-process walks: none at the minutes around the tick, and one daily
// program event in the middle of the file that is due at the tick.
std::string FolderFor(int count) {
  static std::map<int, std::unique_ptr<ScratchFolder>> folders;
  auto& folder = folders[count];
  if (!folder) {
    folder = std::make_unique<ScratchFolder>("scheduler-bench-walk");
    ScheduleShape shape;
    shape.count = count;
    shape.quietMinutes = QuietMinutes(kTickMinute - 8, kTickMinute + 8);
    shape.dueEvent = (count + 1) / 2;
    shape.dueHour = kTickHour;
    shape.dueMinute = kTickMinute;
    WriteTextFile(folder->File("SCHEDULE.INI"), GenerateSchedule(shape));
  }
  return folder->path();
}

// Points the system at the generated file, fixes the clock at the tick, records launches and
// message boxes instead of making them, and chooses the profile layer; all undone at the end.
class WalkSetting {
public:
  WalkSetting(int count, bool cached) {
    SetProgramPaths(FolderFor(count).c_str());
    const std::int64_t now = LocalMilliseconds(kTickHour, kTickMinute, 1);
    SetClockForTesting([now] { return now; });
    ReplaceLastCheckTime(static_cast<TimeValue>(LocalMilliseconds(kTickHour, kTickMinute - 1, 1) / 1000));
    SetLaunchRecorderForTesting([this](const std::string&) {
      ++launches;
      return true;
    });
    SetMessageBoxResponderForTesting([this](const std::string&, const std::string&, UINT) {
      ++boxes;
      return IDOK;
    });
    // The file is read once before the timing starts, as the running program has read it at
    // its start; then the layer under test is chosen.
    SetProfileCacheEnabled(true);
    CountEvents();
    SetProfileCacheEnabled(cached);
  }
  ~WalkSetting() {
    SetProfileCacheEnabled(true);
    SetMessageBoxResponderForTesting(nullptr);
    SetLaunchRecorderForTesting(nullptr);
    SetClockForTesting(nullptr);
  }
  WalkSetting(const WalkSetting&) = delete;
  WalkSetting& operator=(const WalkSetting&) = delete;

  long launches = 0;
  long boxes = 0;
};

// Runs work in the timed loop and reports the parses per iteration; check judges the run
// afterwards and returns an empty text when it is sound, else why it is not.
void RunWalk(benchmark::State& state, const std::string& name, const WalkSetting& setting,
             const std::function<void()>& work,
             const std::function<std::string(const WalkSetting&, benchmark::IterationCount)>& check) {
  const long parsesBefore = ProfileParseCount();
  for (auto _ : state) work();
  const double parses = static_cast<double>(ProfileParseCount() - parsesBefore);
  state.counters["parses"] = benchmark::Counter(parses, benchmark::Counter::kAvgIterations);
  std::string fault = check(setting, state.iterations());
  if (!fault.empty()) {
    BenchFailures()[name] = fault;
    state.SkipWithError(fault.c_str());
  }
}

std::string NoFault(const WalkSetting&, benchmark::IterationCount) { return std::string(); }

void Refresh(benchmark::State& state, const std::string& name, int count, bool cached) {
  WalkSetting setting(count, cached);
  std::size_t lines = 0;
  RunWalk(
      state, name, setting,
      [&] {
        // As the main window's refresh: the moments and the lines in one walk.
        std::vector<std::string> list;
        ComputeNextMoments(&list);
        lines = list.size();
        benchmark::DoNotOptimize(list.data());
      },
      [&](const WalkSetting&, benchmark::IterationCount) {
        return lines == static_cast<std::size_t>(count) ? std::string()
                                                        : "the list has " + std::to_string(lines) + " lines";
      });
}

void Dispatch(benchmark::State& state, const std::string& name, int count, bool cached) {
  WalkSetting setting(count, cached);
  // A dispatch moves the last check to now, and a moment is performed once: every walk starts
  // from the check a minute before, as the tick's does.
  const TimeValue lastCheck = *LastCheckTime;
  RunWalk(
      state, name, setting,
      [lastCheck] {
        ReplaceLastCheckTime(lastCheck);
        DispatchDueEvents();
      },
      [](const WalkSetting& setting, benchmark::IterationCount iterations) {
        // Exactly the one due event is started by every walk.
        return setting.launches == static_cast<long>(iterations)
                   ? std::string()
                   : std::to_string(setting.launches) + " launches in " + std::to_string(iterations) + " walks";
      });
}

void Expiry(benchmark::State& state, const std::string& name, int count, bool cached) {
  WalkSetting setting(count, cached);
  RunWalk(
      state, name, setting, [] { ExpirePastEvents(); },
      [](const WalkSetting& setting, benchmark::IterationCount) {
        return setting.boxes == 0 ? std::string() : "an event expired: the file is not as generated";
      });
}

void Tick(benchmark::State& state, const std::string& name, int count, bool cached) {
  WalkSetting setting(count, cached);
  // The tick after the one that performed the due event: the last check is now, so the
  // refresh finds that event's next moment tomorrow and nothing is due.
  ReplaceLastCheckTime(static_cast<TimeValue>(LocalMilliseconds(kTickHour, kTickMinute, 1) / 1000));
  // The refresh before the tick sets NextEventMoment; it is not what is measured here, so it
  // reads through the kept parse even for the baseline.
  SetProfileCacheEnabled(true);
  ComputeNextMoments();
  SetProfileCacheEnabled(cached);
  const long parsesBefore = ProfileParseCount();
  RunWalk(
      state, name, setting, [] { TickScan(); },
      [&](const WalkSetting& run, benchmark::IterationCount) {
        if (NextEventMoment.month == 0) return std::string("no next moment was found");
        if (run.launches != 0) return std::string("the tick dispatched");
        if (ProfileParseCount() != parsesBefore) return std::string("the tick read the file");
        return std::string();
      });
}

// One read and parse of the whole file, as the layer makes it when it has nothing kept.
void Floor(benchmark::State& state, const std::string& name, int count) {
  WalkSetting setting(count, false);
  RunWalk(
      state, name, setting,
      [] { benchmark::DoNotOptimize(GetPrivateProfileIntA("Event1", "frequency", 999, IniPath)); }, NoFault);
}

// One read and parse of the file by ProfileFile::Load (its lines, their keys' tags and the
// index of sections), again and again in this process: the memory is the last parse's.
void LoadLines(benchmark::State& state, const std::string& name, int count) {
  WalkSetting setting(count, true);
  RunWalk(
      state, name, setting,
      [] {
        ProfileFile file = ProfileFile::Load(IniPath);
        benchmark::DoNotOptimize(file.LineCount());
      },
      NoFault);
}

// The same parse as the program's start makes it, in memory no parse has touched before: each
// time in a new child process, timed there, from the call to its return. The first touch of a
// page costs a fault of the system's, which at 100,000 events is a good part of the parse.
// atOneGo: the whole file in one part, on one thread.
void ParseFirst(benchmark::State& state, const std::string& name, int count, bool atOneGo) {
  const std::string path = FolderFor(count) + "/SCHEDULE.INI";
  std::string fault;
  for (auto _ : state) {
    int ends[2];
    if (::pipe(ends) != 0) {
      fault = "no pipe";
      break;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(ends[0]);
      if (atOneGo) ProfileFile::SetPartedParseForTesting(kMaxProfileFileSize + 1, 1);
      const auto started = std::chrono::steady_clock::now();
      const ProfileFile file = ProfileFile::Load(path);
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
      if (file.SectionCount() != static_cast<std::size_t>(count)) seconds = -1;
      const ssize_t ignored = ::write(ends[1], &seconds, sizeof seconds);
      (void)ignored;
      ::_exit(0);
    }
    ::close(ends[1]);
    double seconds = -1;
    if (child > 0) {
      if (::read(ends[0], &seconds, sizeof seconds) != sizeof seconds) seconds = -1;
      ::waitpid(child, nullptr, 0);
    }
    ::close(ends[0]);
    if (seconds < 0) {
      fault = "the child process did not parse the file";
      break;
    }
    state.SetIterationTime(seconds);
  }
  if (!fault.empty()) {
    BenchFailures()[name] = fault;
    state.SkipWithError(fault.c_str());
  }
}

// The kept-parse walks and the floor are short: each is run five times and judged by its
// median, so that one disturbed run does not decide a ratio; at 100,000 events, where one walk
// takes seconds, once (the tick's check, which reads nothing, as often as at any size).
void Repeated(benchmark::internal::Benchmark* benchmark, int count, bool walksEvents = true) {
  benchmark->Repetitions(walksEvents ? RepetitionsAt(count) : 5)->Unit(benchmark::kMicrosecond);
  if (count >= 100000 && walksEvents) benchmark->Iterations(1);
}

using WalkFunction = void (*)(benchmark::State&, const std::string&, int, bool);

struct Walk {
  const char* title;
  WalkFunction function;
};

const Walk kWalks[] = {{"Refresh", Refresh}, {"Dispatch", Dispatch}, {"Expiry", Expiry}, {"TickScan", Tick}};

}  // namespace

// The kept-parse walks and the floors of all sizes come first, close together in time, so that
// the ratios between them are judged under the same load; the long baselines follow.
void RegisterWalkBenchmarks() {
  for (int count : kEventCounts) {
    std::string floor = "Floor/" + std::to_string(count);
    Repeated(benchmark::RegisterBenchmark(floor.c_str(), [=](benchmark::State& state) { Floor(state, floor, count); }),
             count);
    std::string load = "LoadLines/" + std::to_string(count);
    Repeated(
        benchmark::RegisterBenchmark(load.c_str(), [=](benchmark::State& state) { LoadLines(state, load, count); }),
        count);
    for (bool atOneGo : {false, true}) {
      std::string first = (atOneGo ? "ParseFirstAtOneGo/" : "ParseFirst/") + std::to_string(count);
      benchmark::RegisterBenchmark(first.c_str(),
                                   [=](benchmark::State& state) { ParseFirst(state, first, count, atOneGo); })
          ->UseManualTime()
          ->Iterations(9)
          ->Unit(benchmark::kMillisecond);
    }
    for (const Walk& walk : kWalks) {
      std::string name = std::string(walk.title) + "/" + std::to_string(count);
      WalkFunction function = walk.function;
      Repeated(benchmark::RegisterBenchmark(name.c_str(),
                                            [=](benchmark::State& state) { function(state, name, count, true); }),
               count, function != Tick);
    }
  }
  for (int count : kEventCounts) {
    // Parsing at every read costs reads x parse; at 10,000 events that is hours per walk.
    if (count > 1000) continue;
    for (const Walk& walk : kWalks) {
      std::string name = std::string(walk.title) + "Baseline/" + std::to_string(count);
      WalkFunction function = walk.function;
      benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& state) {
        function(state, name, count, false);
      })->Unit(benchmark::kMillisecond);
    }
  }
}
