// The real program and another process that changes SCHEDULE.INI while it runs: an event added
// from outside is performed at its minute, once, also after the file was replaced.
#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

class EndToEndWatch : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  }
  std::string Daily(int n, int hour, int minute, const std::string& out) {
    return "[Event" + std::to_string(n) + "]\nfrequency=2\nHour=" + std::to_string(hour) +
           "\nMinute=" + std::to_string(minute) + "\naction=1\nwakeup=0\ncommandline=/bin/sh -c \"echo ran >> " +
           run.Scratch(out) + "\"\ndescription=event " + std::to_string(n) + "\nEventID=" + std::to_string(n) + "\n";
  }
  size_t Runs(const std::string& out) { return run.Lines(run.Scratch(out)).size(); }
  // A shell of its own does the change, as another program would.
  void Shell(const std::string& script, const std::string& text) {
    QProcess shell;
    shell.start("/bin/sh", {"-c", QString::fromStdString(script), "sh", QString::fromStdString(run.Ini()),
                            QString::fromStdString(text)});
    ASSERT_TRUE(shell.waitForFinished(5000));
    ASSERT_EQ(shell.exitCode(), 0);
  }
  ProgramRun run;
};

TEST_F(EndToEndWatch, EventsAddedByAnotherProcessArePerformedAtTheirMinuteOnce) {
  run.WriteIni(Daily(1, 9, 0, "unrelated"));
  run.Start("2001-03-05 10:30:50");
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return !run.Lines(run.DriverLog()).empty(); }, 10000)) << "started";
  // Written whole and renamed over the old file, as a careful program writes.
  Shell("cp \"$1\" \"$1.new\" && printf '%s' \"$2\" >> \"$1.new\" && mv \"$1.new\" \"$1\"",
        Daily(2, 10, 31, "renamed"));
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return Runs("renamed") == 1; }, 20000)) << "performed at 10:31";
  // Then appended to the new file: the watch followed the replacement.
  Shell("printf '%s' \"$2\" >> \"$1\"", Daily(3, 10, 32, "appended"));
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return Runs("appended") == 1; }, 70000)) << "performed at 10:32";
  // The next tick, at 10:33, performs neither again.
  ProgramRun::WaitFor([] { return false; }, 62000);
  EXPECT_EQ(Runs("renamed"), 1u);
  EXPECT_EQ(Runs("appended"), 1u);
  EXPECT_EQ(Runs("unrelated"), 0u);
  EXPECT_TRUE(run.Lines(run.MessageLog()).empty()) << "no message box";
  EXPECT_TRUE(run.Terminate());
}

}  // namespace
