// SCHEDULE.INI survives a writer killed at any moment.
//
// A child process loops the file's writers: the planner library adds and removes events, the
// status write and an in-place edit rewrite values, the editor's OK rewrites a whole event in
// one write batch, and Delete gives an event a fresh id and removes it. The parent kills it with SIGKILL after a
// random delay, a few hundred times, and after each kill checks the file against a model of
// the same steps: it parses, every section is whole, the events run from Event1 without a gap,
// and the file is the state before the step under way or the state after it. The steps come
// from a generator with a fixed seed, printed so that a failure can be replayed
// (SCHEDULER_CRASH_SEED=<seed>).
#include "companions/planner/planner_library.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "platform/profile.h"
#include "platform/profile_file.h"
#include "store/event_identity.h"
#include "store/event_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// One event as the file holds it: lower-case key -> raw value.
using Event = std::map<std::string, std::string>;
using Events = std::vector<Event>;

const char* const kPlannerKeys[] = {"frequency", "hour",   "minute", "day",         "date",        "month",
                                    "year",      "action", "wakeup", "commandline", "description", "eventid"};

enum class StepKind { Add, Remove, Status, Hour, Edit, BatchedDelete };

// One writer's call, with everything it needs, chosen from the generator and the events.
struct Step {
  StepKind kind;
  int n = 0;      // event number (status, hour) or, for a removal, the event's EventID
  int value = 0;  // status or hour
  int fields[9] = {};
  std::string commandline;
  std::string description;
};

Step ChooseStep(std::mt19937& random, const Events& events, int serial) {
  auto below = [&random](int bound) { return static_cast<int>(random() % static_cast<unsigned>(bound)); };
  const int count = static_cast<int>(events.size());
  int pick = below(10);
  if (count == 0) pick = 0;
  if (count >= 8) pick = 3;
  Step step{};
  if (pick < 3) {
    step.kind = StepKind::Add;
    const int fields[9] = {below(6),  below(24),  below(60),    below(8) - 1, below(31) + 1,
                           below(13), below(100), below(4) + 1, below(2)};
    std::copy(fields, fields + 9, step.fields);
    step.commandline = below(3) == 0 ? "first line\r\nsecond line" : "/usr/bin/tool --run " + std::to_string(serial);
    step.description = "Event " + std::to_string(serial);
  } else if (pick < 5) {
    step.kind = StepKind::Remove;
    step.n = std::stoi(events[static_cast<std::size_t>(below(count))].at("eventid"));
  } else if (pick < 8) {
    step.kind = StepKind::Status;
    step.n = below(count) + 1;
    step.value = below(2);
  } else if (pick < 9 || count < 2) {
    step.kind = below(2) == 0 ? StepKind::Hour : StepKind::Edit;
    step.n = below(count) + 1;
    step.value = below(24);
    for (int& field : step.fields) field = below(60);
    step.commandline = "/usr/bin/edited --run " + std::to_string(serial);
    step.description = "Edited " + std::to_string(serial);
  } else {
    // Delete of an event that shares its id with another one, as copied sections do.
    step.kind = StepKind::BatchedDelete;
    step.n = below(count) + 1;
    step.value = below(count - 1) + 1;
    if (step.value >= step.n) ++step.value;
  }
  return step;
}

// What the step does to the events, as the writers are specified.
void ApplyToModel(const Step& step, Events* events) {
  switch (step.kind) {
    case StepKind::Add: {
      int highest = 0;
      for (const Event& event : *events) highest = std::max(highest, std::stoi(event.at("eventid")));
      Event event;
      for (int i = 0; i < 9; ++i) event[kPlannerKeys[i]] = std::to_string(step.fields[i]);
      event["commandline"] = EncodeProfileValue(step.commandline);
      event["description"] = step.description;
      event["eventid"] = std::to_string(highest + 1);
      events->push_back(event);
      break;
    }
    case StepKind::Remove:
      events->erase(std::find_if(events->begin(), events->end(),
                                 [&](const Event& e) { return e.at("eventid") == std::to_string(step.n); }));
      break;
    case StepKind::Status:
      (*events)[static_cast<std::size_t>(step.n - 1)]["status"] = std::to_string(step.value);
      break;
    case StepKind::Hour: (*events)[static_cast<std::size_t>(step.n - 1)]["hour"] = std::to_string(step.value); break;
    case StepKind::Edit: {
      Event& event = (*events)[static_cast<std::size_t>(step.n - 1)];
      for (int i = 0; i < 9; ++i) event[kPlannerKeys[i]] = std::to_string(step.fields[i]);
      event["status"] = "1";
      event["commandline"] = step.commandline;
      event["description"] = step.description;
      break;
    }
    case StepKind::BatchedDelete: events->erase(events->begin() + (step.n - 1)); break;
  }
}

// The files that a step of several writes leaves between them: Delete of an event that shares
// its id gives the event a fresh one, then removes it.
std::vector<Events> StatesDuring(const Step& step, const Events& before) {
  if (step.kind != StepKind::BatchedDelete) return {};
  // The fresh id is one higher than any the file holds once the id is copied.
  Events fresh = before;
  fresh[static_cast<std::size_t>(step.n - 1)]["eventid"] =
      before[static_cast<std::size_t>(step.value - 1)].at("eventid");
  int highest = 0;
  for (const Event& each : fresh) highest = std::max(highest, std::stoi(each.at("eventid")));
  fresh[static_cast<std::size_t>(step.n - 1)]["eventid"] = std::to_string(highest + 1);
  return {fresh};
}

// The step through the system's own writers.
bool ApplyToFile(const Step& step) {
  switch (step.kind) {
    case StepKind::Add:
      return ScheduleEvent(step.fields[0], step.fields[1], step.fields[2], step.fields[3], step.fields[4],
                           step.fields[5], step.fields[6], step.fields[7], step.fields[8], 0, step.commandline.c_str(),
                           step.description.c_str()) == 0;
    case StepKind::Remove: return RemoveEvent(step.n, 0) == 0;
    case StepKind::Status: WriteEventStatus(step.n, step.value); return true;
    case StepKind::Hour: WriteEventInt(step.n, "Hour", step.value); return true;
    case StepKind::Edit: {
      // The editor's OK: every key of the event, in the editor's order, in one batch.
      ProfileWriteBatch batch;
      const char* const keys[] = {"frequency", "Hour", "Minute", "day", "date", "month", "year"};
      for (int i = 0; i < 7; ++i) WriteEventInt(step.n, keys[i], step.fields[i]);
      WriteEventText(step.n, "status", "1");
      WriteEventInt(step.n, "action", step.fields[7]);
      WriteEventInt(step.n, "wakeup", step.fields[8]);
      WriteEventText(step.n, "commandline", step.commandline.c_str());
      WriteEventText(step.n, "description", step.description.c_str());
      return batch.Commit();
    }
    case StepKind::BatchedDelete: {
      // The event's id is made a copy of another's and the event then gets a fresh one, in one
      // write; then Delete's removal by that id.
      int id = -1;
      {
        ProfileWriteBatch batch;
        WriteEventInt(step.n, "EventID", ReadEventInt(step.value, "EventID", 0));
        bool gone = false;
        id = OwnEventId(IdentifyEvent(step.n), &gone);
        if (!batch.Commit()) return false;
      }
      return id >= 0 && RemoveEvent(id, 0) == 0;
    }
  }
  return false;
}

// Messages from the child: step k started (2k) and step k done (2k + 1), one write each, so
// that every message that was sent before the kill arrives whole.
void Tell(int fd, std::uint32_t message) {
  if (::write(fd, &message, sizeof message) != sizeof message) ::_exit(3);
}

[[noreturn]] void RunWriters(int fd, std::uint32_t roundSeed, Events events) {
  std::mt19937 random(roundSeed);
  for (std::uint32_t k = 0; k < 4000; ++k) {
    const Step step = ChooseStep(random, events, static_cast<int>(k));
    Tell(fd, 2 * k);
    if (!ApplyToFile(step)) ::_exit(4);
    ApplyToModel(step, &events);
    Tell(fd, 2 * k + 1);
  }
  for (;;) ::pause();
}

// What the file holds, or a description of why it is not a whole store of events.
struct FileState {
  Events events;
  std::string fault;
};

FileState ReadState(const std::string& path) {
  FileState state;
  const ProfileFile file = ProfileFile::Load(path);
  const std::vector<std::string> names = file.SectionNames();
  std::map<std::string, Event*> byName;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] != "Event" + std::to_string(i + 1)) {
      state.fault = "section " + std::to_string(i + 1) + " is [" + names[i] + "]";
      return state;
    }
    state.events.emplace_back();
  }
  std::string name, key, value;
  Event* current = nullptr;
  std::size_t section = 0;
  for (std::size_t i = 0; i < file.LineCount(); ++i) {
    const std::string& line = file.LineText(i);
    if (ParseSectionLine(line, &name)) {
      current = &state.events[section++];
    } else if (ParseKeyLine(line, &key, &value, nullptr)) {
      if (!current) {
        state.fault = "a key line before the first section: " + line;
        return state;
      }
      std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
      if (!current->emplace(key, value).second) state.fault = "a key twice in " + names[section - 1];
    } else if (!line.empty()) {
      state.fault = "a line that is neither a section nor a key: " + line;
    }
  }
  for (std::size_t i = 0; i < state.events.size() && state.fault.empty(); ++i)
    for (const char* required : kPlannerKeys)
      if (!state.events[i].count(required)) state.fault = names[i] + " has no " + required;
  return state;
}

std::string Describe(const Events& events) {
  std::string text;
  for (const Event& event : events) {
    for (const auto& [key, value] : event) text += key + "=" + value + " ";
    text += "\n";
  }
  return text;
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> found;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.rfind(".SCHEDULE.INI.tmp.", 0) == 0) found.push_back(folder + "/" + name);
  }
  ::closedir(dir);
  return found;
}

void AgeFile(const std::string& path, int seconds) {
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = ::time(nullptr) - seconds;
  times[0].tv_nsec = times[1].tv_nsec = 0;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

std::uint32_t SeedFromEnvironment() {
  const char* given = std::getenv("SCHEDULER_CRASH_SEED");
  return given ? static_cast<std::uint32_t>(std::strtoul(given, nullptr, 10)) : 20010305u;
}

class CrashSafetyTest : public ::testing::Test {
protected:
  void SetUp() override { SetPlannerFileForTesting(IniPath); }
  void TearDown() override { SetPlannerFileForTesting(""); }
  std::string Ini() const { return dir.File("SCHEDULE.INI"); }

  TempDir dir;
  ProgramPathsScope paths{dir.path()};
};

TEST_F(CrashSafetyTest, KilledWritersLeaveTheOldOrTheNewFile) {
  const std::uint32_t seed = SeedFromEnvironment();
  std::printf("crash safety seed %u (replay: SCHEDULER_CRASH_SEED=%u)\n", seed, seed);
  constexpr int kKills = 300;
  std::mt19937 delays(seed);
  Events events;
  int killedInStep = 0, newStateAfterKill = 0, stepsDone = 0;
  std::map<StepKind, int> killedIn;
  std::size_t temporariesLeft = 0;

  for (int round = 0; round < kKills; ++round) {
    const std::uint32_t roundSeed = seed * 7919u + static_cast<std::uint32_t>(round);
    int channel[2];
    ASSERT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(channel[0]);
      RunWriters(channel[1], roundSeed, events);
    }
    ::close(channel[1]);
    // Most kills land within the first few steps; some let the child run a while.
    const unsigned delay = round % 10 == 9 ? 60000 + delays() % 60000 : delays() % 30000;
    ::usleep(delay);
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writers stopped by themselves, status " << status << ", round " << round;

    std::vector<std::uint32_t> messages;
    std::uint32_t message;
    while (::read(channel[0], &message, sizeof message) == sizeof message) messages.push_back(message);
    ::close(channel[0]);

    // Replay the child's steps on the model: the file must be the state before the step under
    // way, or after it.
    std::mt19937 random(roundSeed);
    Events before = events;
    std::vector<Events> during;
    const bool inStep = !messages.empty() && messages.back() % 2 == 0;
    const std::uint32_t started = messages.empty() ? 0 : messages.back() / 2 + 1;
    for (std::uint32_t k = 0; k < started; ++k) {
      const Step step = ChooseStep(random, before, static_cast<int>(k));
      if (k + 1 == started && inStep) {
        ++killedIn[step.kind];
        during = StatesDuring(step, before);
        events = before;
        ApplyToModel(step, &events);
      } else {
        ApplyToModel(step, &before);
        events = before;
      }
    }
    const FileState state = ReadState(Ini());
    ASSERT_EQ(state.fault, "") << "round " << round << ", seed " << seed;
    if (state.events == events) {
      if (inStep) ++newStateAfterKill;
    } else if (std::find(during.begin(), during.end(), state.events) != during.end()) {
      events = state.events;
    } else {
      ASSERT_TRUE(inStep && state.events == before)
          << "the file is neither the old nor the new state, round " << round << ", seed " << seed << "\n"
          << Describe(state.events) << "before:\n"
          << Describe(before) << "after:\n"
          << Describe(events);
      events = before;
    }
    killedInStep += inStep ? 1 : 0;
    stepsDone += static_cast<int>(started) - (inStep ? 1 : 0);
    // The walk sees exactly the events in the file, whatever temporary files lie beside it.
    ASSERT_EQ(CountEvents(), static_cast<int>(events.size())) << "round " << round;
    temporariesLeft = TemporaryFiles(dir.path()).size();
  }
  std::printf(
      "%d kills, %d steps done, %d kills during a step (adding %d, removing %d, status %d, "
      "hour %d, editor's OK %d, batched delete %d; %d of them after the rename), %zu temporary files "
      "left, %zu events at the end\n",
      kKills, stepsDone, killedInStep, killedIn[StepKind::Add], killedIn[StepKind::Remove], killedIn[StepKind::Status],
      killedIn[StepKind::Hour], killedIn[StepKind::Edit], killedIn[StepKind::BatchedDelete], newStateAfterKill,
      temporariesLeft, events.size());
  RecordProperty("kills", kKills);
  RecordProperty("kills_during_a_step", killedInStep);
  EXPECT_GT(killedInStep, kKills / 4);  // the kills did land inside the writes
  EXPECT_GT(killedIn[StepKind::Edit], 0);
  EXPECT_GT(killedIn[StepKind::BatchedDelete], 0);

  // Temporary files of killed writes go at the next write once they are a minute old.
  const std::vector<std::string> left = TemporaryFiles(dir.path());
  for (const std::string& path : left) AgeFile(path, 61);
  WriteEventStatus(1, 1);
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{});
}

// Several writers at once, each adding its own events and disabling each one right after (by
// what identifies it), all killed together at a random moment: the file is one that some order
// of their whole changes gives. Each writer's events are there up to the one it was adding,
// each whole and once, disabled up to the one it was disabling; the count of events is exact.
TEST_F(CrashSafetyTest, SeveralKilledWritersAtOnceLoseNoWholeChange) {
  constexpr int kWriters = 4;
  constexpr int kRounds = 60;
  std::mt19937 delays(SeedFromEnvironment());
  int eventsSeen = 0;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ::unlink(Ini().c_str());
    int channels[kWriters][2];
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
      ASSERT_EQ(::pipe(channels[w]), 0);
      children[w] = ::fork();
      ASSERT_GE(children[w], 0);
      if (children[w] == 0) {
        ::close(channels[w][0]);
        for (std::uint32_t k = 0;; ++k) {
          const std::string name = "w" + std::to_string(w) + "-" + std::to_string(k);
          if (ScheduleEvent(kDaily, 8, 0, -1, 1, 0, 1, kShowMessage, 0, 0, name.c_str(), name.c_str()) != 0) ::_exit(4);
          Tell(channels[w][1], 2 * k);
          EventChange change(IdentifyEvent(LastScheduledEventNumber()), EventMatch::kSameEvent);
          change.Set("status", "0");
          if (!change.Apply()) ::_exit(5);
          Tell(channels[w][1], 2 * k + 1);
        }
      }
      ::close(channels[w][1]);
    }
    // Each writer has added its first event before the random moment of the kill, however slow
    // the machine: the check below wants rounds that have something to lose.
    long added[kWriters], disabled[kWriters];
    for (int w = 0; w < kWriters; ++w) {
      added[w] = disabled[w] = -1;
      std::uint32_t message;
      if (::read(channels[w][0], &message, sizeof message) == sizeof message)
        (message % 2 == 0 ? added[w] : disabled[w]) = static_cast<long>(message / 2);
    }
    ::usleep(2000 + delays() % 60000);
    for (pid_t child : children) ::kill(child, SIGKILL);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      ASSERT_TRUE(WIFSIGNALED(status)) << "a writer stopped by itself, status " << status;
    }
    // The last message of each writer: its adds and disables done.
    for (int w = 0; w < kWriters; ++w) {
      std::uint32_t message;
      while (::read(channels[w][0], &message, sizeof message) == sizeof message)
        (message % 2 == 0 ? added[w] : disabled[w]) = static_cast<long>(message / 2);
      ::close(channels[w][0]);
    }
    const FileState state = ReadState(Ini());
    ASSERT_EQ(state.fault, "");
    std::map<std::string, const Event*> byName;
    for (const Event& event : state.events) {
      ASSERT_TRUE(byName.emplace(event.at("description"), &event).second) << event.at("description") << " twice";
      EXPECT_EQ(event.at("commandline"), event.at("description"));
    }
    std::size_t expected = 0;
    for (int w = 0; w < kWriters; ++w) {
      long present = 0;
      while (byName.count("w" + std::to_string(w) + "-" + std::to_string(present))) ++present;
      // Up to the one it was adding: every one reported, perhaps the one under way.
      EXPECT_TRUE(present == added[w] + 1 || present == added[w] + 2)
          << "writer " << w << ": " << present << " events, " << added[w] + 1 << " reported";
      for (long k = 0; k < present; ++k) {
        const Event& event = *byName.at("w" + std::to_string(w) + "-" + std::to_string(k));
        const auto status = event.find("status");
        if (k <= disabled[w]) {
          EXPECT_TRUE(status != event.end() && status->second == "0") << "w" << w << "-" << k << " lost its disable";
        } else if (k > disabled[w] + 1) {
          EXPECT_TRUE(status == event.end()) << "w" << w << "-" << k << " disabled before its turn";
        }
      }
      expected += static_cast<std::size_t>(present);
    }
    EXPECT_EQ(state.events.size(), expected) << "events that belong to no writer";
    EXPECT_EQ(CountEvents(), static_cast<int>(state.events.size()));
    eventsSeen += static_cast<int>(state.events.size());
  }
  std::printf("%d rounds of %d writers killed at once: %d events checked\n", kRounds, kWriters, eventsSeen);
  EXPECT_GT(eventsSeen, kRounds * kWriters);
}

TEST_F(CrashSafetyTest, StaleTemporaryFilesOfExactlyThatPatternGo) {
  struct Case {
    const char* name;
    int age;  // seconds
    bool removed;
  } cases[] = {
      {".SCHEDULE.INI.tmp.Ab3xY9", 61, true},    // a killed write's file
      {".SCHEDULE.INI.tmp.Zz0000", 3600, true},  //
      {".SCHEDULE.INI.tmp.Fresh1", 5, false},    // perhaps another process's write under way
      {".SCHEDULE.INI.tmp.Ab3xY", 61, false},    // five characters
      {".SCHEDULE.INI.tmp.Ab3xY90", 61, false},  // seven
      {".SCHEDULE.INI.tmp.Ab-xY9", 61, false},   // not mkostemp's letters
      {"SCHEDULE.INI.tmp.Ab3xY9", 61, false},    // no leading dot
      {".schedule.ini.tmp.Ab3xY9", 61, false},   // another file's (names are case-sensitive)
      {".OTHER.INI.tmp.Ab3xY9", 61, false},      //
      {".SCHEDULE.INI.tmp.Ab3xY9.bak", 61, false},
  };
  for (const Case& c : cases) {
    WriteFile(dir.File(c.name), "[Event1]\nfrequency=2\n");
    AgeFile(dir.File(c.name), c.age);
  }
  ASSERT_EQ(::mkdir(dir.File(".SCHEDULE.INI.tmp.Dir123").c_str(), 0755), 0);  // not a regular file
  AgeFile(dir.File(".SCHEDULE.INI.tmp.Dir123"), 61);

  WritePrivateProfileStringA("Event1", "status", "0", IniPath);

  for (const Case& c : cases) EXPECT_EQ(::access(dir.File(c.name).c_str(), F_OK) != 0, c.removed) << c.name;
  struct stat info {};
  EXPECT_EQ(::stat(dir.File(".SCHEDULE.INI.tmp.Dir123").c_str(), &info), 0);
  // None of them was ever read as the store.
  EXPECT_EQ(CountEvents(), 0);
  EXPECT_EQ(ReadFile(Ini()), "[Event1]\nstatus=0\n");
}

}  // namespace
