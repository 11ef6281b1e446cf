// The real program across the clock's changes: TZ set, the wall clock from libfaketime started
// just before a change.
#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An event whose command appends a line to the run's scratch file named after it.
std::string Event(const ProgramRun& run, int n, int frequency, int hour, int minute, const std::string& name) {
  const std::string command = "/bin/sh -c \"echo ran >> " + run.Scratch(name) + "\"";
  return "[Event" + std::to_string(n) + "]\nfrequency=" + std::to_string(frequency) + "\nhour=" +
         std::to_string(hour) + "\nminute=" + std::to_string(minute) + "\naction=1\nwakeup=0\ncommandline=" +
         command + "\ndescription=" + name + "\nEventID=" + std::to_string(n) + "\n";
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
  const char* clock;  // local, as libfaketime reads it in that zone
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

}  // namespace
