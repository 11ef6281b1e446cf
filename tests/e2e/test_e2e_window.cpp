// The real program's window from outside: a hidden start, and a second start while it runs.
#include "e2e/program_run.h"

#include <gtest/gtest.h>

namespace {

class EndToEndWindow : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  }
  // A daily event at hour:minute whose command appends a line to the scratch file out.
  std::string Daily(int n, int hour, int minute, const std::string& out) {
    return "[Event" + std::to_string(n) + "]\nfrequency=2\nHour=" + std::to_string(hour) +
           "\nMinute=" + std::to_string(minute) + "\naction=1\nwakeup=0\ncommandline=/bin/sh -c \"echo ran >> " +
           run.Scratch(out) + "\"\ndescription=event " + std::to_string(n) + "\nEventID=" + std::to_string(n) + "\n";
  }
  size_t Runs(const std::string& out) { return run.Lines(run.Scratch(out)).size(); }
  ProgramRun run;
};

// A hidden window cannot be seen from outside, even offscreen; what can be seen is that the
// second start hands over and ends, and that the first goes on performing its events minute
// after minute.
TEST_F(EndToEndWindow, HiddenStartAnswersASecondStartAndKeepsScheduling) {
  run.WriteIni(Daily(1, 10, 1, "first") + Daily(2, 10, 2, "second"));
  run.Start("2001-03-05 10:00:50", {"/h"});
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return !run.Lines(run.DriverLog()).empty(); }, 10000)) << "started";
  EXPECT_EQ(run.StartAgainAndWait("2001-03-05 10:00:52", 10000), 0);
  EXPECT_TRUE(run.Running());
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return Runs("first") == 1; }, 20000)) << "the tick after the second start";
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return Runs("second") == 1; }, 70000)) << "and the one after it";
  EXPECT_EQ(Runs("first"), 1u);
  EXPECT_TRUE(run.Lines(run.MessageLog()).empty()) << "no message box";
  EXPECT_TRUE(run.Running());
  EXPECT_TRUE(run.Terminate());
}

}  // namespace
