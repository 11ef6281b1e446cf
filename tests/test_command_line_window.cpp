// The command line and the running window: what `scheduler --add`, `--disable` and `--remove`
// change in SCHEDULE.INI appears in the main window's list without the user touching it.
#include "main_window_harness.h"

#include <QElapsedTimer>
#include <QProcess>

#include <filesystem>

namespace {

using namespace main_window_test;

// Runs the real program as a child process against the window's own store, then pumps this
// process's event loop until the window's lines match. Command blocks without running that loop,
// so the window gets its turn in WaitFor, and a wait has to follow each command before the lines
// are compared.
class CommandLineWindowTest : public MainWindowHarness {
protected:
  void SetUp() override {
    // The program beside the window's SCHEDULE.INI, as it is installed.
    std::filesystem::copy_file(std::filesystem::path(SCHEDULER_BIN_DIR) / "scheduler", dir.File("scheduler"));
  }
  int Command(const QStringList& arguments) {
    QProcess command;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C");
    env.insert("SCHEDULE_DRIVER", "simulated");
    env.remove("QT_QPA_PLATFORM");
    command.setProcessEnvironment(env);
    command.start(QString::fromStdString(dir.File("scheduler")), arguments);
    // A program that cannot start or runs past 20 seconds gives -1, which fails the comparison
    // with 0.
    if (!command.waitForFinished(20000)) return -1;
    return command.exitCode();
  }
  static bool WaitFor(const std::function<bool()>& check) {
    QElapsedTimer waited;
    waited.start();
    while (!check() && waited.elapsed() < 4000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more after the loop, so a change handled in the last pass still counts; check
    // must therefore bear repeated calls.
    return check();
  }
};

TEST_F(CommandLineWindowTest, TheListFollowsTheCommands) {
  WriteIni(Daily(1));
  Run([&](CSchedulerDlg& window) {
    ASSERT_EQ(Command({"--add", "--frequency", "daily", "--time", "08:15", "--command", "/bin/true", "--description",
                       "Backup"}),
              0);
    EXPECT_TRUE(WaitFor([&] { return Lines(window).size() == 2; }));
    EXPECT_EQ(Lines(window),
              (std::vector<std::string>{"event 1\t Every day\t 8:00 AM", "Backup\t Every day\t 8:15 AM"}));
    ASSERT_EQ(Command({"--disable", "2"}), 0);
    // The command counts events from 1 and the vector from 0, so event 2 is at(1).
    EXPECT_TRUE(WaitFor([&] { return Lines(window).at(1) == "Backup\t Every day\t Disabled"; })) << Lines(window).at(1);
    ASSERT_EQ(Command({"--remove", "1"}), 0);
    EXPECT_TRUE(WaitFor([&] { return Lines(window).size() == 1; }));
    EXPECT_EQ(Lines(window), std::vector<std::string>{"Backup\t Every day\t Disabled"});
  });
}

}  // namespace
