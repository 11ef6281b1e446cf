// The real program, started under a fake wall clock, doing what its events ask.
#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Starts the real scheduler at a chosen moment and judges it from outside, by the files it leaves.
// Event builds INI sections whose command appends a line to a scratch file, and Runs counts those
// lines; the driver and message logs show the rest. Each test writes the INI before Start, polls
// with WaitFor while the program runs on by itself, and ends with Terminate. GoogleTest builds a
// new fixture for each test, so no run is shared.
class EndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  }
  // A daily or one-time event whose command appends a line to the scratch file out.
  std::string Event(int n, int frequency, int hour, int minute, const std::string& out, int action = 1,
                    const std::string& extra = "") {
    // Appending, not overwriting, makes an unwanted second run visible as a second line. The
    // quotes pass the whole script to sh -c as one argument.
    std::string command = "/bin/sh -c \"echo ran >> " + run.Scratch(out) + "\"";
    // The date is 5 March 2001, the day on which the tests start their clock, so hour and minute
    // alone decide whether a one-time event (frequency 0) has passed. Only action 1 gets the
    // command.
    return "[Event" + std::to_string(n) + "]\nfrequency=" + std::to_string(frequency) +
           "\nHour=" + std::to_string(hour) + "\nMinute=" + std::to_string(minute) +
           "\nday=-1\ndate=5\nmonth=3\nyear=1\naction=" + std::to_string(action) +
           "\nwakeup=0\ncommandline=" + (action == 1 ? command : "") + "\ndescription=event " + std::to_string(n) +
           "\nEventID=" + std::to_string(n) + "\n" + extra;
  }
  size_t Runs(const std::string& out) { return run.Lines(run.Scratch(out)).size(); }
  ProgramRun run;
};

TEST_F(EndToEnd, DailyEventRunsOnceAtItsMinute) {
  run.WriteIni(Event(1, 2, 10, 30, "daily"));
  run.Start("2001-03-05 10:29:50");
  EXPECT_FALSE(ProgramRun::WaitFor([&] { return Runs("daily") > 0; }, 5000)) << "not before its minute";
  // From 10:29:50 the first wait ends near 10:29:55, and this one may last until about 10:30:07.
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return Runs("daily") > 0; }, 12000));
  // The next tick comes a minute later and must not run it again.
  ProgramRun::WaitFor([] { return false; }, 62000);
  EXPECT_EQ(Runs("daily"), 1u);
  EXPECT_TRUE(run.Running());
  EXPECT_TRUE(run.Terminate());
}

TEST_F(EndToEnd, StartCatchesUpTheLastFiveMinutesButNoSuspend) {
  // At 08:03 the catch-up reaches back to 07:58 inclusive: 07:57 is one minute too old, while the
  // suspend at 08:00 lies inside the window.
  run.WriteIni(Event(1, 2, 7, 58, "at0758") + Event(2, 2, 8, 3, "at0803") + Event(3, 2, 7, 57, "at0757") +
               Event(4, 2, 8, 0, "suspend", 3));
  run.Start("2001-03-05 08:03:20");
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return Runs("at0758") == 1 && Runs("at0803") == 1; }, 15000));
  EXPECT_EQ(Runs("at0757"), 0u);
  // A suspend during the catch-up is not performed: no wake-the-screen command (10) for it,
  // and no countdown message.
  for (const std::string& line : run.Lines(run.DriverLog()))
    EXPECT_NE(line.rfind("0x2306 0x3 ", 0), 0u) << "no suspend command";
  size_t commands10 = 0;
  for (const std::string& line : run.Lines(run.DriverLog()))
    if (line.rfind("0x2306 0xA ", 0) == 0) ++commands10;
  EXPECT_EQ(commands10, 2u) << "one wake-the-screen command for each event performed";
  EXPECT_TRUE(run.Terminate());
}

TEST_F(EndToEnd, ExpiredOneTimeEventsGiveOneNoticeEachAndAreDisabled) {
  run.WriteIni(Event(1, 0, 9, 0, "first") + Event(2, 2, 9, 0, "daily") + Event(3, 0, 6, 0, "second"));
  run.Start("2001-03-05 10:00:00");
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return run.Lines(run.MessageLog()).size() >= 2; }, 15000));
  // The wait above returns at the second notice; this extra second gives a surplus third one time
  // to show up.
  ProgramRun::WaitFor([] { return false; }, 1000);
  std::vector<std::string> notices = run.Lines(run.MessageLog());
  ASSERT_EQ(notices.size(), 2u);
  for (const std::string& notice : notices) EXPECT_EQ(notice.rfind("Scheduler\t", 0), 0u) << notice;
  std::string ini = ReadFile(run.Ini());
  EXPECT_NE(ini.find("[Event1]"), std::string::npos);
  // Cuts out one section, up to the next header or the end of the file, and takes the character
  // after "status=" (7 long). Event writes no status key, so a "0" must come from the program, and
  // "none" means it left the daily event alone.
  auto statusOf = [&](int n) {
    std::string section = "[Event" + std::to_string(n) + "]";
    size_t start = ini.find(section);
    size_t end = ini.find("[Event", start + 1);
    std::string body = ini.substr(start, end == std::string::npos ? std::string::npos : end - start);
    size_t at = body.find("status=");
    return at == std::string::npos ? std::string("none") : body.substr(at + 7, 1);
  };
  EXPECT_EQ(statusOf(1), "0");
  EXPECT_EQ(statusOf(2), "none");
  EXPECT_EQ(statusOf(3), "0");
  EXPECT_EQ(Runs("first") + Runs("second"), 0u);
  EXPECT_TRUE(run.Terminate());
}

TEST_F(EndToEnd, WakeEventArmsTheAlarmAtStartAndSigtermDisarmsIt) {
  // 07:05 has already passed at 10:00, so the alarm must carry the next day, 6 March.
  std::string ini = Event(1, 2, 7, 5, "wake");
  ini.replace(ini.find("wakeup=0"), 8, "wakeup=1");
  run.WriteIni(ini);
  run.Start("2001-03-05 10:00:00");
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return !run.Lines(run.DriverLog()).empty(); }, 10000));
  EXPECT_EQ(run.Lines(run.DriverLog())[0], "0x2307 0x5348 0x0 0x1 0x0") << "wake support is asked first";
  std::vector<std::string> expected = {
      "0x2307 0x5741 0x0 0x0 0x0",  // the refresh first looks whether its own alarm is armed
      "0x2308 0x574E 0x5 0x5 0x0",  // minute
      "0x2308 0x5748 0x7 0x7 0x0",  // hour
      "0x2308 0x5744 0x6 0x6 0x0",  // 6 March
      "0x2308 0x574D 0x3 0x3 0x0",
      "0x2308 0x5759 0x1 0x1 0x0",  // 2001
      "0x2308 0x5741 0x1 0x1 0x0",  // armed
      "0x2306 0x4 0x1 0x1 0x0",     // command 4, the Value word still 1
  };
  // The eight entries must stand next to each other in this order; others may come before and
  // after them.
  ASSERT_TRUE(ProgramRun::WaitFor(
      [&] {
        auto lines = run.Lines(run.DriverLog());
        return std::search(lines.begin(), lines.end(), expected.begin(), expected.end()) != lines.end();
      },
      15000))
      << "driver log:\n"
      << ReadFile(run.DriverLog());
  ASSERT_TRUE(run.Terminate());
  std::vector<std::string> lines = run.Lines(run.DriverLog());
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("0x2308 0x5741 0x0 ", 0), 0u) << "the alarm is switched off at the end:\n"
                                                             << ReadFile(run.DriverLog());
}

TEST_F(EndToEnd, MissingDriverIsReportedOnceAndTheProgramRunsOn) {
  run.SetEnv("SCHEDULE_DRIVER", "none");
  run.WriteIni(Event(1, 2, 10, 1, "daily"));
  run.Start("2001-03-05 10:00:50");
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return Runs("daily") == 1; }, 20000));
  std::vector<std::string> messages = run.Lines(run.MessageLog());
  // Read only after the event has run, so a message repeated while performing it would be counted
  // too.
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "Scheduler\tCannot open VEXALINK.VXD file");
  EXPECT_TRUE(run.Running());
  EXPECT_TRUE(run.Terminate());
}

TEST_F(EndToEnd, SecondStartEndsAtOnceAndTheFirstRunsOn) {
  run.WriteIni(Event(1, 2, 10, 1, "daily"));
  run.Start("2001-03-05 10:00:00");
  // The first driver entry shows that the first program is up; without this wait the two starts
  // would race.
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return !run.Lines(run.DriverLog()).empty(); }, 10000));
  EXPECT_EQ(run.StartAgainAndWait("2001-03-05 10:00:05", 10000), 0);
  EXPECT_TRUE(run.Running());
  EXPECT_TRUE(run.Terminate());
}

}  // namespace
