// The real program across the clock's changes: TZ set, the wall clock from libfaketime started
// just before a change.
#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// An event whose command appends a line to the run's scratch file named after it.
std::string Event(const ProgramRun& run, int n, int frequency, int hour, int minute, const std::string& name) {
  const std::string command = "/bin/sh -c \"echo ran >> " + run.Scratch(name) + "\"";
  return "[Event" + std::to_string(n) + "]\nfrequency=" + std::to_string(frequency) + "\nhour=" + std::to_string(hour) +
         "\nminute=" + std::to_string(minute) + "\naction=1\nwakeup=0\ncommandline=" + command +
         "\ndescription=" + name + "\nEventID=" + std::to_string(n) + "\n";
}

std::string Name(int hhmm) { return "at" + std::to_string(hhmm); }

// A run of the program in a zone, with daily events at the given times (hour * 100 + minute).
struct ZoneRun {
  ZoneRun(const char* zone, const std::vector<int>& daily) {
    run.SetEnv("TZ", zone);
    std::string ini;
    for (std::size_t i = 0; i < daily.size(); ++i)
      ini += Event(run, static_cast<int>(i + 1), 2, daily[i] / 100, daily[i] % 100, Name(daily[i]));
    run.WriteIni(ini);
  }
  size_t Runs(int hhmm) { return run.Lines(run.Scratch(Name(hhmm))).size(); }
  ProgramRun run;
};

class EndToEndTime : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

struct Case {
  const char* what;
  const char* zone;
  const char* clock;           // local, as libfaketime reads it in that zone
  std::vector<int> performed;  // run once each, at the first tick or by the start's catch-up
  std::vector<int> notPerformed;
};

// All runs side by side, each in its own session; each is checked once its events have run
// and a few seconds more have passed. The in-process suite counts whole days.
TEST_F(EndToEndTime, AroundTheChangesTheRealProgramAgrees) {
  const Case cases[] = {
      // Clocks forward at 02:00: the first tick after the change is 03:00:01 summer time;
      // 02:00 converts to the change itself, 02:30 to 03:30, by when the reference has
      // passed it (the tick of 03:30 would not perform it either).
      {"forward, Berlin", "Europe/Berlin", "2024-03-31 01:59:50", {200, 300}, {230, 153}},
      {"forward, New York", "America/New_York", "2024-03-10 01:59:50", {200, 300}, {230}},
      // A start 20 s after the change: the catch-up looks five minutes back in time, to
      // 01:55 CET, not to 02:55, which lies ahead.
      {"start after the change", "Europe/Berlin", "2024-03-31 03:00:20", {157, 300}, {154, 255}},
      // Clocks back: a moment of the repeated hour is its first occurrence.
      {"back, Berlin", "Europe/Berlin", "2024-10-27 01:59:50", {200}, {}},
      {"back, New York", "America/New_York", "2024-11-03 00:59:50", {100}, {}},
  };
  std::vector<std::unique_ptr<ZoneRun>> runs;
  for (const Case& c : cases) {
    std::vector<int> daily = c.performed;
    daily.insert(daily.end(), c.notPerformed.begin(), c.notPerformed.end());
    runs.push_back(std::make_unique<ZoneRun>(c.zone, daily));
    runs.back()->run.Start(c.clock);
  }
  auto allRan = [&] {
    for (std::size_t i = 0; i < runs.size(); ++i)
      for (int hhmm : cases[i].performed)
        if (runs[i]->Runs(hhmm) == 0) return false;
    return true;
  };
  EXPECT_TRUE(ProgramRun::WaitFor(allRan, 25000));
  ProgramRun::WaitFor([] { return false; }, 3000);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Case& c = cases[i];
    for (int hhmm : c.performed) EXPECT_EQ(runs[i]->Runs(hhmm), 1u) << c.what << ": " << hhmm;
    for (int hhmm : c.notPerformed) EXPECT_EQ(runs[i]->Runs(hhmm), 0u) << c.what << ": " << hhmm;
    EXPECT_TRUE(runs[i]->run.Running()) << c.what;
    EXPECT_TRUE(runs[i]->run.Terminate()) << c.what;
  }
}

// Started in the second pass of the repeated hour (libfaketime reads 02:29:50 there as
// standard time): the events of 02:30 were due at the first 02:30, an hour ago, and the tick
// at the second 02:30 performs nothing; a one-minute event after the start still runs.
TEST_F(EndToEndTime, SecondPassOfTheRepeatedHourPerformsNothingAgain) {
  ZoneRun zone("Europe/Berlin", {230});
  std::string ini = ReadFile(zone.run.Ini());
  ini += Event(zone.run, 2, 1, 0, 30, "hourly");
  zone.run.WriteIni(ini);
  zone.run.Start("2024-10-27 02:29:50");
  ProgramRun::WaitFor([] { return false; }, 20000);
  EXPECT_EQ(zone.Runs(230), 0u);
  EXPECT_EQ(zone.run.Lines(zone.run.Scratch("hourly")).size(), 0u);
  EXPECT_TRUE(zone.run.Running());
  EXPECT_TRUE(zone.run.Terminate());
}

// ---- The clock set back, a new zone, 2038, many events of one minute --------------------------

// A run whose clock the test sets while it runs: libfaketime reads it from a file at every
// query; the elapsed clocks stay real, as the kernel's do when the wall clock is set.
struct SettableClockRun {
  explicit SettableClockRun(const char* zone) {
    run.SetEnv("TZ", zone);
    run.SetEnv("FAKETIME_TIMESTAMP_FILE", run.Scratch("clock"));
    run.SetEnv("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  }
  void SetClock(const std::string& clock) {
    WriteFile(run.Scratch("clock.new"), "@" + clock + "\n");
    std::rename(run.Scratch("clock.new").c_str(), run.Scratch("clock").c_str());
  }
  size_t Runs(const std::string& name) { return run.Lines(run.Scratch(name)).size(); }
  ProgramRun run;
};

// Set back a day less half an hour right after its 10:30 event. libfaketime gives no word of
// it, so the next tick, a minute later, sees it; the new clock starts at its first reading,
// there, at 10:02:50. The next event of the new time (10:03) comes at its minute, not a day
// later at the old time's next moment.
TEST_F(EndToEndTime, ClockSetBackGoesOnFromTheNewTime) {
  SettableClockRun clock("UTC");
  clock.run.WriteIni(Event(clock.run, 1, 2, 10, 30, "at1030") + Event(clock.run, 2, 2, 10, 3, "at1003"));
  clock.run.Start("2001-03-05 10:29:50");
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return clock.Runs("at1030") == 1; }, 20000));
  clock.SetClock("2001-03-04 10:02:50");
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return clock.Runs("at1003") == 1; }, 90000));
  ProgramRun::WaitFor([] { return false; }, 2000);
  EXPECT_EQ(clock.Runs("at1003"), 1u);
  EXPECT_EQ(clock.Runs("at1030"), 1u);
  EXPECT_TRUE(clock.run.Running());
  EXPECT_TRUE(clock.run.Terminate());
}

// TZ names a zone file, which is replaced while the program runs (Berlin by Tokyo, 8 hours
// east): the first tick after it follows the new zone.
TEST_F(EndToEndTime, ReplacedZoneFileIsFollowedAtTheNextTick) {
  ZoneRun zone("UTC", {1831, 1031});  // TZ is set again below
  const std::string zoneFile = zone.run.Scratch("zone");
  std::filesystem::copy_file("/usr/share/zoneinfo/Europe/Berlin", zoneFile);
  zone.run.SetEnv("TZ", ":" + zoneFile);
  zone.run.Start("2001-03-05 10:30:45");  // Berlin; 18:30:45 in Tokyo
  ProgramRun::WaitFor([] { return false; }, 5000);
  std::filesystem::copy_file("/usr/share/zoneinfo/Asia/Tokyo", zoneFile + ".new");
  std::filesystem::rename(zoneFile + ".new", zoneFile);
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return zone.Runs(1831) == 1; }, 25000)) << "18:31 in Tokyo";
  ProgramRun::WaitFor([] { return false; }, 2000);
  EXPECT_EQ(zone.Runs(1831), 1u);
  EXPECT_EQ(zone.Runs(1031), 0u) << "10:31 had passed in Tokyo";
  EXPECT_TRUE(zone.run.Terminate());
}

// Without TZ, the zone is /etc/localtime, which timedatectl replaces. Here it is replaced in
// a mount namespace of this test's own (root only): Berlin, then Tokyo mounted over it. The
// next moment was converted in Berlin (10:45, 09:45 UTC); the tick must not wait for it.
TEST_F(EndToEndTime, ReplacedLocaltimeIsFollowedAtTheNextTick) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root for a mount namespace";
  if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    GTEST_SKIP() << "no mount namespace here";
  ZoneRun zone("UTC", {1831, 1045});
  zone.run.UnsetEnv("TZ");
  ASSERT_EQ(mount("/usr/share/zoneinfo/Europe/Berlin", "/etc/localtime", nullptr, MS_BIND, nullptr), 0);
  zone.run.Start("2001-03-05 10:30:45");  // Berlin; 18:30:45 in Tokyo
  ProgramRun::WaitFor([] { return false; }, 5000);
  ASSERT_EQ(mount("/usr/share/zoneinfo/Asia/Tokyo", "/etc/localtime", nullptr, MS_BIND, nullptr), 0);
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return zone.Runs(1831) == 1; }, 25000)) << "18:31 in Tokyo";
  ProgramRun::WaitFor([] { return false; }, 2000);
  EXPECT_EQ(zone.Runs(1831), 1u);
  EXPECT_EQ(zone.Runs(1045), 0u) << "10:45 had passed in Tokyo";
  EXPECT_TRUE(zone.run.Terminate());
}

// After 19 January 2038 03:14:07 UTC the events still come: a daily one and a one-time one.
TEST_F(EndToEndTime, EventsAfterJanuary2038ArePerformed) {
  ZoneRun zone("UTC", {315});
  std::string ini = ReadFile(zone.run.Ini());
  ini += Event(zone.run, 2, 0, 3, 15, "once") + "date=19\nmonth=1\nyear=38\n";
  zone.run.WriteIni(ini);
  zone.run.Start("2038-01-19 03:14:50");
  EXPECT_TRUE(ProgramRun::WaitFor(
      [&] { return zone.Runs(315) == 1 && zone.run.Lines(zone.run.Scratch("once")).size() == 1; }, 25000));
  EXPECT_NE(ReadFile(zone.run.Ini()).find("status=0"), std::string::npos) << "the one-time event is done";
  EXPECT_TRUE(zone.run.Terminate());
}

// Daily events at 10:30 that each start a program (10,000; 3,000 where all are waited for):
// the window answers second starts while they are started, each is started once, and SIGTERM
// ends the program at once, during the tick's walk or while the programs are started, before
// the rest are started.
TEST_F(EndToEndTime, ManyEventsOfOneMinute) {
  struct Phase {
    const char* what;
    int events;
    int termAfterStartMs;  // -1: not ended
    std::size_t termAfterStarted;
  };
  // The program starts at 10:29:56; its tick comes 5 s later.
  const Phase phases[] = {{"all started", 3000, -1, 0},
                          {"ended during the tick's walk", 10000, 5150, 0},
                          {"ended while starting the programs", 10000, -1, 1000}};
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.what);
    ProgramRun run;
    run.SetEnv("TZ", "UTC");
    run.SetEnv("NO_FAKE_STAT", "1");  // libfaketime's stat would make every read of the file slow
    const std::string out = run.Scratch("started");
    std::string ini;
    ini.reserve(static_cast<std::size_t>(phase.events) * 200);
    for (int n = 1; n <= phase.events; ++n)
      ini += "[Event" + std::to_string(n) +
             "]\nfrequency=2\nhour=10\nminute=30\naction=1\nwakeup=0\ncommandline=/bin/sh -c \"echo " +
             std::to_string(n) + " >> " + out + "\"\ndescription=e" + std::to_string(n) +
             "\nEventID=" + std::to_string(n) + "\n";
    run.WriteIni(ini);
    QElapsedTimer sinceStart;
    sinceStart.start();
    run.Start("2001-03-05 10:29:56");
    auto started = [&] { return run.Lines(out).size(); };
    if (phase.termAfterStartMs >= 0 || phase.termAfterStarted > 0) {
      if (phase.termAfterStartMs >= 0)
        ProgramRun::WaitFor([&] { return sinceStart.elapsed() >= phase.termAfterStartMs; }, 30000);
      else
        ASSERT_TRUE(ProgramRun::WaitFor([&] { return started() >= phase.termAfterStarted; }, 60000));
      const std::size_t before = started();
      QElapsedTimer ending;
      ending.start();
      ASSERT_TRUE(run.Terminate());
      const qint64 endMs = ending.elapsed();
      const std::size_t atEnd = started();
      ProgramRun::WaitFor([] { return false; }, 1000);
      std::printf("[ figures ] %s: SIGTERM at %zu of %d started, ended %lld ms after it, %zu started by then\n",
                  phase.what, before, phase.events, static_cast<long long>(endMs), atEnd);
      EXPECT_LT(started(), static_cast<std::size_t>(phase.events)) << "the rest is not started";
      EXPECT_LE(started(), atEnd + 20) << "nothing started after the end but programs under way";
      continue;
    }
    ASSERT_TRUE(ProgramRun::WaitFor([&] { return started() > 0; }, 30000));
    const qint64 firstMs = sinceStart.elapsed();
    // Second starts, each answered by the running one's event loop.
    std::vector<qint64> answers;
    while (started() < static_cast<std::size_t>(phase.events) * 8 / 10 && answers.size() < 20) {
      QElapsedTimer answer;
      answer.start();
      EXPECT_EQ(run.StartAgainAndWait("2001-03-05 10:30:10", 10000), 0);
      answers.push_back(answer.elapsed());
      ProgramRun::WaitFor([] { return false; }, 300);
    }
    EXPECT_TRUE(ProgramRun::WaitFor([&] { return started() >= static_cast<std::size_t>(phase.events); }, 150000));
    const qint64 allMs = sinceStart.elapsed();
    ProgramRun::WaitFor([] { return false; }, 2000);
    std::vector<std::string> lines = run.Lines(out);
    EXPECT_EQ(lines.size(), static_cast<std::size_t>(phase.events));
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(std::unique(lines.begin(), lines.end()), lines.end()) << "each started once";
    qint64 worst = 0;
    for (qint64 ms : answers) worst = std::max(worst, ms);
    std::printf(
        "[ figures ] %d programs: first at %lld ms, last at %lld ms after the start; %zu second starts "
        "answered meanwhile, slowest in %lld ms\n",
        phase.events, static_cast<long long>(firstMs), static_cast<long long>(allMs), answers.size(),
        static_cast<long long>(worst));
    EXPECT_FALSE(answers.empty());
    EXPECT_TRUE(run.Terminate());
  }
}

}  // namespace
