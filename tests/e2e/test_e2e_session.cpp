// The real program at the end of the session: a real XSMP session manager (the tests' own)
// checkpoints and logs off, and the signals that end it from outside. The program runs
// offscreen; with SCHEDULER_TEST_DISPLAY set (an X display) each case also runs on it with
// Qt's X platform.
#include "e2e/program_run.h"
#include "session_manager/session_manager_process.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr char kArmed[] = "0x2308 0x5741 0x1 0x1 0x0";
constexpr char kDisarm[] = "0x2308 0x5741 0x0 ";
constexpr char kQuestion[] = "Close it anyway?";

// The platforms to run the program on: offscreen, and the given X display if there is one.
std::vector<std::pair<std::string, std::string>> Platforms() {
  std::vector<std::pair<std::string, std::string>> platforms = {{"offscreen", ""}};
  if (const char* display = std::getenv("SCHEDULER_TEST_DISPLAY"))
    if (*display) platforms.emplace_back("xcb", display);
  return platforms;
}

// A daily event at 07:05 that wakes the computer: the alarm is armed while the program runs.
std::string WakeEvent(bool enabled) {
  return std::string("[Event1]\nfrequency=2\nHour=7\nMinute=5\naction=1\nwakeup=1\ncommandline=/bin/true\n") +
         "description=wake\nEventID=1\n" + (enabled ? "" : "status=0\n");
}

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

class EndToEndSession : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

struct SessionCase {
  const char* what;
  const char* command;
  bool enabled;    // an enabled event: the question's condition
  bool interacts;  // the program asks the session manager for interaction
  bool asks;       // the user is asked "Close it anyway?"
  bool ends;
};

TEST_F(EndToEndSession, OnlyALogOffEndsTheProgramAndOnlyWithInteractionDoesItAsk) {
  const SessionCase cases[] = {
      {"checkpoint, interaction allowed, an enabled event", "checkpoint any", true, false, false, false},
      {"checkpoint, no interaction, nothing enabled", "checkpoint none", false, false, false, false},
      {"log-off, interaction allowed, an enabled event", "shutdown any", true, true, true, true},
      {"log-off, interaction allowed, nothing enabled", "shutdown any", false, true, false, true},
      {"log-off, no interaction, an enabled event", "shutdown none", true, false, false, true},
      {"log-off, errors only, an enabled event", "shutdown errors", true, false, false, true},
      {"Die without a save, an enabled event", "die", true, false, false, true},
  };
  for (const auto& [platform, display] : Platforms()) {
    for (const SessionCase& c : cases) {
      const std::string what = std::string(c.what) + " on " + platform;
      SessionManagerProcess manager;
      ASSERT_TRUE(manager.Start()) << manager.Transcript();
      ProgramRun run;
      run.SetEnv("SESSION_MANAGER", manager.Address());
      run.SetEnv("QT_QPA_PLATFORM", platform);
      if (!display.empty()) run.SetEnv("DISPLAY", display);
      run.WriteIni(WakeEvent(c.enabled));
      run.Start("2001-03-05 10:00:00");
      ASSERT_TRUE(manager.WaitFor("registered ", 10000)) << what << "\n" << manager.Transcript();
      ASSERT_TRUE(manager.WaitFor("property RestartStyleHint", 5000)) << what;
      if (c.enabled) {
        ASSERT_TRUE(ProgramRun::WaitFor([&] { return Contains(run.Lines(run.DriverLog()), kArmed); }, 10000)) << what;
      }

      // The start's requests are through once the driver log has stood still a while.
      size_t driverLines = 0;
      ProgramRun::WaitFor(
          [&, still = 0]() mutable {
            const size_t now = run.Lines(run.DriverLog()).size();
            still = now == driverLines && now > 0 ? still + 1 : 0;
            driverLines = now;
            return still >= 4;
          },
          10000);
      const size_t mark = manager.Mark();
      manager.Send(c.command);
      const bool checkpoint = std::string(c.command).rfind("checkpoint", 0) == 0;
      EXPECT_TRUE(manager.WaitFor(checkpoint ? "save-complete" : "die", 10000, mark)) << what << "\n"
                                                                                      << manager.Transcript();
      if (c.ends) {
        EXPECT_TRUE(ProgramRun::WaitFor([&] { return !run.Running(); }, 10000)) << what << ": still running";
        std::vector<std::string> driver = run.Lines(run.DriverLog());
        if (c.enabled) {
          ASSERT_FALSE(driver.empty()) << what;
          EXPECT_EQ(driver.back().rfind(kDisarm, 0), 0u) << what << ": the alarm is switched off at the end";
        }
      } else {
        ProgramRun::WaitFor([] { return false; }, 2000);
        EXPECT_TRUE(run.Running()) << what << ": ended";
        EXPECT_EQ(run.Lines(run.DriverLog()).size(), driverLines) << what << ": the alarm is left as it was";
      }
      EXPECT_EQ(manager.Saw("interact-request normal", mark), c.interacts) << what << "\n" << manager.Transcript();
      if (c.interacts) {
        EXPECT_TRUE(manager.Saw("interact-done cancel=0", mark)) << what;
      }
      EXPECT_FALSE(manager.Saw("shutdown-cancelled", mark)) << what;
      std::vector<std::string> messages = run.Lines(run.MessageLog());
      EXPECT_EQ(Contains(messages, kQuestion), c.asks) << what;
      EXPECT_EQ(messages.size(), c.asks ? 1u : 0u) << what;
      if (run.Running()) {
        EXPECT_TRUE(run.Terminate()) << what;
      }
    }
  }
}

// Ctrl+C in the terminal (SIGINT), Ctrl+\ (SIGQUIT), a hang-up and kill's default all end the
// program as a shut-down does: the alarm it armed is switched off, and it ends of its own
// accord, without a question.
TEST_F(EndToEndSession, EveryEndingSignalSwitchesTheAlarmOff) {
  const std::pair<int, const char*> endings[] = {
      {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}};
  for (const auto& [number, name] : endings) {
    ProgramRun run;
    run.WriteIni(WakeEvent(true));
    run.Start("2001-03-05 10:00:00");
    ASSERT_TRUE(ProgramRun::WaitFor([&] { return Contains(run.Lines(run.DriverLog()), kArmed); }, 10000)) << name;
    EXPECT_TRUE(run.EndWithSignal(number)) << name << " did not end the program of its own accord";
    std::vector<std::string> driver = run.Lines(run.DriverLog());
    ASSERT_FALSE(driver.empty());
    EXPECT_EQ(driver.back().rfind(kDisarm, 0), 0u) << name << ":\n" << ReadFile(run.DriverLog());
    EXPECT_TRUE(run.Lines(run.MessageLog()).empty()) << name << ": no question";
  }
}

}  // namespace
