// The help viewer beside the open editor, with the real program under a real window manager
// (openbox on Xvfb): F1 in the editor opens the guide; the guide's close box (clicked on the
// frame the window manager draws) and Escape close it, while the editor stays open.
#include "support/test_support.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

class RealHelpViewerTest : public ::testing::Test {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xwininfo"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    display = x.Start();
    ASSERT_FALSE(display.empty()) << "no X display";
    CopyProgramFiles(SCHEDULER_BIN_DIR, dir.File("bin"));
    fs::create_directories(dir.File("runtime"));
    fs::permissions(dir.File("runtime"), fs::perms::owner_all);
    windowManager = Start("openbox", {});
    QThread::msleep(500);
    program = Start(QString::fromStdString(dir.File("bin/scheduler")), {});
  }
  void TearDown() override {
    for (QProcess* process : {program.get(), windowManager.get()}) {
      if (!process || process->state() == QProcess::NotRunning) continue;
      process->terminate();
      if (!process->waitForFinished(5000)) process->kill();
      process->waitForFinished(2000);
    }
  }

  std::unique_ptr<QProcess> Start(const QString& command, const QStringList& arguments) {
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", QString::fromStdString(display));
    env.remove("QT_QPA_PLATFORM");
    env.remove("WAYLAND_DISPLAY");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.File("runtime")));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.File("config")));
    env.insert("SCHEDULE_DRIVER", "simulated");
    env.insert("SCHEDULE_UNATTENDED", QString::fromStdString(dir.File("messages.log")));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("LC_ALL", "C");
    process->setProcessEnvironment(env);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(command, arguments);
    process->waitForStarted(5000);
    return process;
  }

  // xdotool's answer, trimmed.
  std::string Xdotool(const QStringList& arguments) {
    auto run = Start("xdotool", arguments);
    run->waitForFinished(20000);
    return run->readAllStandardOutput().trimmed().toStdString();
  }
  // The newest visible window whose title matches, or "" after a wait.
  std::string Window(const std::string& title, int milliseconds = 15000) {
    QElapsedTimer waited;
    waited.start();
    do {
      std::string found = Xdotool({"search", "--onlyvisible", "--name", QString::fromStdString(title)});
      if (!found.empty()) return found.substr(found.rfind('\n') == std::string::npos ? 0 : found.rfind('\n') + 1);
      QThread::msleep(200);
    } while (waited.elapsed() < milliseconds);
    return "";
  }
  bool Gone(const std::string& title) {
    for (int i = 0; i < 25; ++i) {
      if (Window(title, 0).empty()) return true;
      QThread::msleep(200);
    }
    return false;
  }
  void Keys(const std::string& window, const QStringList& keys) {
    Xdotool({"windowactivate", "--sync", QString::fromStdString(window)});
    QThread::msleep(300);
    Xdotool(QStringList{"key", "--clearmodifiers"} + keys);
    QThread::msleep(300);
  }
  // The window's inside on the screen, as xwininfo gives it: x, y, width, height.
  std::map<std::string, int> Geometry(const std::string& window) {
    std::map<std::string, int> values;
    auto run = Start("xwininfo", {"-id", QString::fromStdString(window)});
    run->waitForFinished(10000);
    const QStringList keys{"Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"};
    const char* names[] = {"x", "y", "width", "height"};
    for (const QString& line : QString::fromUtf8(run->readAllStandardOutput()).split('\n'))
      for (int i = 0; i < keys.size(); ++i)
        if (line.trimmed().startsWith(keys[i] + ":")) values[names[i]] = line.section(':', 1).trimmed().toInt();
    return values;
  }

  XDisplay x;
  std::string display;
  TempDir dir;
  std::unique_ptr<QProcess> windowManager;
  std::unique_ptr<QProcess> program;
};

TEST_F(RealHelpViewerTest, TheGuideOpenedFromTheEditorClosesByItsCloseBoxAndByEscape) {
  // The program's first window on a fresh display can take long on a loaded machine.
  const std::string main = Window("^Scheduler - ", 60000);
  ASSERT_FALSE(main.empty()) << "the main window did not appear";
  Keys(main, {"alt+n"});
  const std::string editor = Window("^New\\.\\.\\.$");
  ASSERT_FALSE(editor.empty()) << "Alt+N did not open the editor";

  Keys(editor, {"F1"});
  std::string viewer = Window("^Scheduler Help$");
  ASSERT_FALSE(viewer.empty()) << "F1 did not open the guide";
  // The close box sits at the right end of the title bar that openbox draws above the window.
  std::map<std::string, int> at = Geometry(viewer);
  ASSERT_GT(at["width"], 0);
  Xdotool({"mousemove", "--sync", QString::number(at["x"] + at["width"] - 10), QString::number(at["y"] - 11)});
  Xdotool({"click", "1"});
  EXPECT_TRUE(Gone("^Scheduler Help$")) << "the close box did not close the guide";

  Keys(editor, {"F1"});
  viewer = Window("^Scheduler Help$");
  ASSERT_FALSE(viewer.empty()) << "F1 did not open the guide again";
  Keys(viewer, {"Escape"});
  EXPECT_TRUE(Gone("^Scheduler Help$")) << "Escape did not close the guide";

  EXPECT_EQ(Window("^New\\.\\.\\.$", 2000), editor) << "the editor stays open";
  EXPECT_TRUE(program->state() == QProcess::Running);
}

}  // namespace
