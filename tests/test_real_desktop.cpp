// The real programs on a real X display. With a real notification area (trayer): "--tray"
// puts the scheduler's icon there, also when the panel comes up only after the program, as it
// often does at the start of a session; "/h" shows no icon. The message program's window:
// its caption names the event, and its Snooze button adds the message again ten minutes on.
#include "support/test_support.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

// Each test gets its own display, folder and processes. SetUp prepares the display and a private
// copy of the program files, the tests start the panel and the program in whichever order they
// need, and TearDown stops whatever is still running.
class RealDesktopTest : public ::testing::Test {
protected:
  void SetUp() override {
    // Skipping here keeps the test body from running, but TearDown still runs, so it has to cope
    // with processes that were never created.
    for (const char* tool : {"Xvfb", "trayer", "xdotool", "xwininfo"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    display = x.Start();
    ASSERT_FALSE(display.empty()) << "no X display";
    CopyProgramFiles(SCHEDULER_BIN_DIR, dir.File("bin"));
    WriteFile(dir.File("bin/SCHEDULE.INI"),
              "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=1\ncommandline=x\nEventID=1\n");
    fs::create_directories(dir.File("runtime"));
    // A runtime directory is expected to belong to its user alone, hence access for the owner
    // only.
    fs::permissions(dir.File("runtime"), fs::perms::owner_all);
  }
  void TearDown() override {
    // A null pointer means the test never started that process. The others get five seconds to end
    // politely before they are killed, and the last wait collects a killed process before its
    // QProcess is destroyed.
    for (QProcess* process : {program.get(), tray.get()}) {
      if (!process || process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) process->kill();
      process->waitForFinished(2000);
    }
  }

  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display));
    // Either variable, if inherited, could steer a Qt program away from the X display given in
    // DISPLAY.
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.File("runtime")));
    env.insert("SCHEDULE_DRIVER", "simulated");
    env.insert("SCHEDULE_DRIVER_LOG", QString::fromStdString(dir.File("driver.log")));
    env.insert("SCHEDULE_UNATTENDED", QString::fromStdString(dir.File("messages.log")));
    // Nothing listens at this address, so the programs cannot reach the buses of the user's own
    // session. An icon then cannot go to a D-Bus tray host and has to dock as an X window, which
    // is what IconDocked looks for.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("LC_ALL", "C");
    return env;
  }
  struct ToolResult {
    // Stays -1, with empty output, when the tool does not start or does not end within five
    // seconds.
    int exitCode = -1;
    std::string out;
  };
  ToolResult Tool(const QString& name, const QStringList& arguments) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start(name, arguments);
    ToolResult result;
    if (!tool.waitForFinished(5000)) return result;
    result.exitCode = tool.exitCode();
    result.out = tool.readAllStandardOutput().toStdString();
    return result;
  }
  static bool WaitFor(const std::function<bool()>& check, int timeoutMs = 30000) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
      if (check()) return true;
      QThread::msleep(200);
    }
    // One last look after the deadline, for a condition that came true during the final sleep.
    return check();
  }

  void StartProgram(const QString& switchText) {
    program = std::make_unique<QProcess>();
    program->setProcessEnvironment(Environment());
    program->start(QString::fromStdString(dir.File("bin/scheduler")), {switchText});
    ASSERT_TRUE(program->waitForStarted(5000));
    // The driver's first requests come from the main window's start.
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(dir.File("driver.log")).empty(); }));
  }
  void StartTray() {
    tray = std::make_unique<QProcess>();
    tray->setProcessEnvironment(Environment());
    tray->start("trayer",
                {"--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "120", "--height", "24"});
    ASSERT_TRUE(tray->waitForStarted(5000));
  }
  // Whether the notification area holds a window of the program (its icon, docked).
  bool IconDocked() const {
    // xdotool prints one window id per line. A docked icon becomes a child of the panel's window,
    // so it shows up in the panel's window tree with the program's instance and class names.
    ToolResult panels = Tool("xdotool", {"search", "--class", "trayer"});
    for (const QString& id : QString::fromStdString(panels.out).split('\n', Qt::SkipEmptyParts))
      if (Tool("xwininfo", {"-tree", "-id", id}).out.find("(\"scheduler\" \"Scheduler\")") != std::string::npos)
        return true;
    return false;
  }

  XDisplay x;
  TempDir dir;
  std::string display;
  std::unique_ptr<QProcess> tray, program;
};

TEST_F(RealDesktopTest, TrayStartShowsTheIconAlsoWhenThePanelComesLater) {
  StartProgram("--tray");
  // Leaves the program running for a second with no notification area before the panel appears.
  QThread::msleep(1000);
  StartTray();
  EXPECT_TRUE(WaitFor([&] { return IconDocked(); })) << "the icon in the notification area";
  EXPECT_EQ(program->state(), QProcess::Running);
}

TEST_F(RealDesktopTest, TrayStartWithThePanelThere) {
  StartTray();
  QThread::msleep(1000);
  StartProgram("--tray");
  EXPECT_TRUE(WaitFor([&] { return IconDocked(); }));
}

TEST_F(RealDesktopTest, HiddenStartShowsNoIcon) {
  StartTray();
  QThread::msleep(1000);
  StartProgram("/h");
  // This wait is meant to run out: the icon must stay away through three seconds of polling, not
  // just at one glance.
  EXPECT_FALSE(WaitFor([&] { return IconDocked(); }, 3000));
}

TEST_F(RealDesktopTest, MessageWindowNamesItsEventAndItsSnoozeButtonAddsTheMessageAgain) {
  // Replaces the event from SetUp with a message event that has a description for the caption.
  WriteFile(dir.File("bin/SCHEDULE.INI"),
            "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=2\nwakeup=0\ncommandline=Time to stretch\n"
            "description=Stretch\nEventID=1\n");
  program = std::make_unique<QProcess>();
  program->setProcessEnvironment(Environment());
  program->start(QString::fromStdString(dir.File("bin/NOTIVOX.EXE")), {"1"});
  ASSERT_TRUE(program->waitForStarted(5000));
  std::string window;
  ASSERT_TRUE(WaitFor([&] {
    window = Tool("xdotool", {"search", "--onlyvisible", "--name", "^Stretch - Message$"}).out;
    return !window.empty();
  })) << "the caption names the event's description";
  // The search may list several windows, one per line; the first is used.
  window = window.substr(0, window.find('\n'));
  // Alt+S is the Snooze button's mnemonic.
  Tool("xdotool", {"windowfocus", "--sync", QString::fromStdString(window)});
  Tool("xdotool", {"key", "--window", QString::fromStdString(window), "alt+s"});
  // The program's exit is the signal that the file can be read.
  ASSERT_TRUE(program->waitForFinished(8000)) << "the snooze answers the message";
  const std::string events = ReadFile(dir.File("bin/SCHEDULE.INI"));
  EXPECT_NE(events.find("[Event2]"), std::string::npos) << events;
  // The search starts at [Event2], since [Event1] holds the same two lines and would match by
  // itself. If there is no [Event2], the start is npos and this check fails as well.
  EXPECT_NE(events.find("commandline=Time to stretch\ndescription=Stretch\n", events.find("[Event2]")),
            std::string::npos)
      << events;
}

}  // namespace
