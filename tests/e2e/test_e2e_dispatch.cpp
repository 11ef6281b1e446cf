// The real program's queue of due events keeps each event's promise: a long queue ended by
// SIGTERM or SIGKILL, another program disabling or removing events while it drains, and the
// clock set forward or back under libfaketime perform every event once, never twice, and
// nothing that was disabled.
#include "e2e/program_run.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

// Event n, a one-time event at 10:30 on 5 March 2001 that appends its number to out.
std::string OneTime(int n, const std::string& out, const std::string& extra = "", int minute = 30) {
  return "[Event" + std::to_string(n) + "]\nfrequency=0\nhour=10\nminute=" + std::to_string(minute) +
         "\ndate=5\nmonth=3\nyear=1\naction=1\nwakeup=0\ncommandline=/bin/sh -c \"echo " + std::to_string(n) + " >> " +
         out + "\"\ndescription=e" + std::to_string(n) + "\n" + extra;
}

std::string Recurring(int n, int frequency, int hour, int minute, const std::string& out) {
  return "[Event" + std::to_string(n) + "]\nfrequency=" + std::to_string(frequency) + "\nhour=" + std::to_string(hour) +
         "\nminute=" + std::to_string(minute) + "\naction=1\nwakeup=0\ncommandline=/bin/sh -c \"echo " +
         std::to_string(n) + " >> " + out + "\"\ndescription=e" + std::to_string(n) + "\nEventID=" + std::to_string(n) +
         "\n";
}

class EndToEndDispatch : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
    run.SetEnv("TZ", "UTC");
    run.SetEnv("NO_FAKE_STAT", "1");  // libfaketime's stat would make every read of the file slow
    out = run.Scratch("performed");
  }
  // How often each event was performed.
  std::map<int, int> Performed() {
    std::map<int, int> counts;
    for (const std::string& line : run.Lines(out)) ++counts[std::atoi(line.c_str())];
    return counts;
  }
  std::size_t Started() { return run.Lines(out).size(); }
  // Waits until no more programs start for a second and a half.
  void WaitForQuiet(int timeoutMs) {
    std::size_t last = Started();
    int quiet = 0;
    ProgramRun::WaitFor(
        [&] {
          const std::size_t now = Started();
          quiet = now == last ? quiet + 1 : 0;
          last = now;
          return quiet >= 15;
        },
        timeoutMs);
  }
  ProgramRun run;
  std::string out;
};

// SIGTERM while a long queue drains: the events not yet started are as they were (the next
// start's catch-up performs them), and a disabled one comes not to life.
TEST_F(EndToEndDispatch, AnEndDuringTheQueueRevivesNoDisabledEvent) {
  constexpr int kEvents = 1500;
  std::string ini;
  for (int n = 1; n <= kEvents; ++n) ini += OneTime(n, out);
  ini += OneTime(kEvents + 1, out, "status=0\n");
  run.WriteIni(ini);
  run.Start("2001-03-05 10:29:56");
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return Started() >= 130; }, 60000));
  ASSERT_TRUE(run.Terminate());
  WaitForQuiet(10000);
  const std::size_t before = Started();
  ASSERT_LT(before, static_cast<std::size_t>(kEvents)) << "the end came before the last start";
  EXPECT_EQ(ReadProfileString(run.Ini(), "Event" + std::to_string(kEvents + 1), "status", ""), "0");

  run.Start("2001-03-05 10:32:00");
  WaitForQuiet(120000);
  ASSERT_TRUE(run.Terminate());
  const std::map<int, int> counts = Performed();
  EXPECT_EQ(counts.count(kEvents + 1), 0u) << "the disabled event was performed";
  int once = 0;
  for (int n = 1; n <= kEvents; ++n) {
    const auto found = counts.find(n);
    const int times = found == counts.end() ? 0 : found->second;
    EXPECT_LE(times, 1) << "event " << n << " performed twice";
    once += times == 1 ? 1 : 0;
  }
  EXPECT_EQ(once, kEvents);
  std::printf("[ figures ] SIGTERM after %zu of %d starts; after the restart %d performed once\n", before, kEvents,
              once);
}

// SIGKILL at random moments during the starts of 300 events, then a start two minutes later,
// five times over: per kill at most the one slice under way (16 events) is lost, nothing is
// performed twice, and the next start names the events of the cut slice.
TEST_F(EndToEndDispatch, KillsDuringTheStartsLoseAtMostASliceAndRepeatNothing) {
  constexpr int kEvents = 300;
  std::string ini;
  for (int n = 1; n <= kEvents; ++n) ini += OneTime(n, out, "EventID=" + std::to_string(n) + "\n");
  run.WriteIni(ini);
  const std::string kept = ReadFile(run.Ini());
  const char* clocks[] = {"2001-03-05 10:29:57", "2001-03-05 10:31:00", "2001-03-05 10:32:00", "2001-03-05 10:33:00",
                          "2001-03-05 10:34:00"};
  std::srand(20010305);
  int kills = 0;
  for (const char* clock : clocks) {
    const std::size_t before = Started();
    if (before >= static_cast<std::size_t>(kEvents)) break;
    run.Start(clock);
    const std::size_t target = before + 10 + static_cast<std::size_t>(std::rand() % 40);
    if (!ProgramRun::WaitFor([&] { return Started() >= target; }, 60000)) break;
    ::kill(static_cast<pid_t>(run.Pid()), SIGKILL);
    ProgramRun::WaitFor([&] { return !run.Running(); }, 5000);
    ++kills;
    WaitForQuiet(5000);
  }
  // The last start performs what is left, and tells of the slice the last kill cut.
  run.Start("2001-03-05 10:35:00");
  WaitForQuiet(60000);
  ASSERT_TRUE(run.Terminate());
  const std::map<int, int> counts = Performed();
  int lost = 0;
  for (int n = 1; n <= kEvents; ++n) {
    const auto found = counts.find(n);
    const int times = found == counts.end() ? 0 : found->second;
    EXPECT_LE(times, 1) << "event " << n << " performed twice";
    lost += times == 0 ? 1 : 0;
  }
  EXPECT_LE(lost, 16 * kills) << "more than a slice lost per kill";
  // Every lost event is named in a notice of a cut slice, and every byte but the statuses kept.
  std::string told;
  for (const std::string& line : run.Lines(run.MessageLog())) told += line + "\n";
  for (int n = 1; n <= kEvents; ++n) {
    if (counts.find(n) != counts.end()) continue;
    EXPECT_NE(told.find("event " + std::to_string(n) + ", \"e" + std::to_string(n) + "\""), std::string::npos)
        << "event " << n << " was lost without a word";
  }
  std::string text = ReadFile(run.Ini());
  for (std::size_t at = text.find("status=0\n"); at != std::string::npos; at = text.find("status=0\n"))
    text.erase(at, 9);
  EXPECT_EQ(text, kept);
  std::printf("[ figures ] %d kills during the starts of %d events: %d lost, 0 performed twice\n", kills, kEvents,
              lost);
}

// Another program disables one queued event and removes the first one (the file has no ids, as
// written by hand) while the queue drains: the disabled one is not performed, every other
// event exactly once.
TEST_F(EndToEndDispatch, ChangesWhileTheQueueDrainsAreFollowed) {
  constexpr int kEvents = 1500;
  std::string ini;
  for (int n = 1; n <= kEvents; ++n) ini += OneTime(n, out);
  run.WriteIni(ini);
  run.Start("2001-03-05 10:29:56");
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return Started() >= 60; }, 60000));
  ProgramRun::CommandResult disabled = run.Command("2001-03-05 10:30:03", {"--disable", "1400"});
  EXPECT_EQ(disabled.status, 0) << disabled.error;
  ProgramRun::CommandResult removed = run.Command("2001-03-05 10:30:03", {"--remove", "1"});
  EXPECT_EQ(removed.status, 0) << removed.error;
  const std::size_t atChanges = Started();
  WaitForQuiet(120000);
  ASSERT_TRUE(run.Terminate());
  ASSERT_LT(atChanges, static_cast<std::size_t>(1300)) << "the changes came too late to show anything";
  const std::map<int, int> counts = Performed();
  EXPECT_EQ(counts.count(1400), 0u) << "the event disabled while it waited was performed";
  for (int n = 1; n <= kEvents; ++n) {
    if (n == 1400) continue;
    const auto found = counts.find(n);
    EXPECT_EQ(found == counts.end() ? 0 : found->second, 1) << "event " << n;
  }
}

// The clock set forward by 20 minutes (a time service correcting it after a start): the events
// of the stretch passed over are performed once, as by a late tick, none is told as expired.
TEST_F(EndToEndDispatch, TheClockSetForwardPerformsTheStretchOnce) {
  run.SetEnv("FAKETIME_TIMESTAMP_FILE", run.Scratch("clock"));
  run.SetEnv("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  run.WriteIni(Recurring(1, 2, 10, 40, out) + OneTime(2, out, "EventID=2\n", 42) + Recurring(3, 2, 11, 0, out));
  run.Start("2001-03-05 10:30:10");
  ProgramRun::WaitFor([] { return false; }, 4000);
  WriteFile(run.Scratch("clock.new"), "@2001-03-05 10:50:30\n");
  std::rename(run.Scratch("clock.new").c_str(), run.Scratch("clock").c_str());
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return Started() >= 2; }, 90000));
  ProgramRun::WaitFor([] { return false; }, 2000);
  ASSERT_TRUE(run.Terminate());
  EXPECT_EQ(Performed(), (std::map<int, int>{{1, 1}, {2, 1}}));
  EXPECT_EQ(run.Lines(run.MessageLog()), std::vector<std::string>{}) << "nothing told as expired";
}

// The clock set back, seen only at the next tick (libfaketime gives the kernel no word): the
// new window starts where the clock can have been set to, so the hourly 11:00 of the new
// time's first minute is performed.
TEST_F(EndToEndDispatch, ASetBackSeenAtTheTickCountsFromTheNewTime) {
  run.SetEnv("FAKETIME_TIMESTAMP_FILE", run.Scratch("clock"));
  run.SetEnv("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  run.WriteIni(Recurring(1, 1, 0, 0, out) + Recurring(2, 2, 10, 30, out));
  run.Start("2001-03-05 10:29:58");
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return Started() >= 1; }, 20000));  // the daily 10:30
  // From 10:30:10 to 10:59:40 the day before.
  ProgramRun::WaitFor([] { return false; }, 8000);
  WriteFile(run.Scratch("clock.new"), "@2001-03-04 10:59:40\n");
  std::rename(run.Scratch("clock.new").c_str(), run.Scratch("clock").c_str());
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return Performed()[1] == 1; }, 90000)) << "the hourly 11:00";
  ASSERT_TRUE(run.Terminate());
  EXPECT_EQ(Performed(), (std::map<int, int>{{1, 1}, {2, 1}}));
}

// Set back two minutes right after the 10:30 tick; then a new one-time event for 10:30, which
// the clock passes again, is performed, and the daily 10:30 performed before the set-back is
// not performed again.
TEST_F(EndToEndDispatch, AfterASetBackOnlyWhatWasPerformedIsPassedOver) {
  ProgramRun second;
  second.SetEnv("TZ", "UTC");
  second.SetEnv("FAKETIME_TIMESTAMP_FILE", second.Scratch("clock"));
  second.SetEnv("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  const std::string performed = second.Scratch("performed");
  second.WriteIni(Recurring(1, 2, 10, 30, performed));
  second.Start("2001-03-05 10:29:58");
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return second.Lines(performed).size() >= 1; }, 20000));
  ProgramRun::WaitFor([] { return false; }, 1500);
  WriteFile(second.Scratch("clock.new"), "@2001-03-05 10:28:05\n");
  std::rename(second.Scratch("clock.new").c_str(), second.Scratch("clock").c_str());
  ProgramRun::CommandResult added = second.Command(
      "2001-03-05 10:28:06",
      {"--add", "--time", "10:30", "--command", "/bin/sh -c \"echo 2 >> " + performed + "\"", "--description", "new"});
  ASSERT_EQ(added.status, 0) << added.error;
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return second.Lines(performed).size() >= 2; }, 150000));
  ProgramRun::WaitFor([] { return false; }, 3000);  // the daily 10:30 would come with it
  ASSERT_TRUE(second.Terminate());
  EXPECT_EQ(second.Lines(performed), (std::vector<std::string>{"1", "2"}));
}

}  // namespace
