// The scheduler's entry point: a command of the command line runs without a window (and
// without a display); anything else starts the program.
#include "app/command_line.h"
#include "app/scheduler_app.h"
#include "companions/power_driver/power_driver_install.h"
#include "platform/process.h"
#include "platform/session.h"
#include "platform/translation.h"

#include <QApplication>
#include <QCoreApplication>

#include <cstdio>
#include <string>
#include <vector>

CSchedulerApp theApp;

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (IsCommandLineCommand(arguments)) {
    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName("Scheduler");
    // Its messages and the list's texts come in the user's language, as the window's do.
    InstallTranslations(ProgramDataDirectory());
    InstallPowerDriver();
    std::string out, error;
    int status = RunCommandLine(arguments, &out, &error);
    std::fputs(out.c_str(), stdout);
    std::fputs(error.c_str(), stderr);
    return status;
  }
  DetachToolkitFromSession();
  QApplication application(argc, argv);
  QApplication::setApplicationName("Scheduler");
  // Before the first text is fetched: every window's texts come in the user's language.
  InstallTranslations(ProgramDataDirectory());
  // The main window hidden to the notification area is the normal state, not the end.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallPowerDriver();
  return AfxWinMain(argc, argv);
}
