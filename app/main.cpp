// The scheduler's entry point: a command of the command line runs without a window (and
// without a display); anything else starts the program.
#include "app/command_line.h"
#include "app/scheduler_app.h"
#include "companions/power_driver/power_driver_install.h"
#include "platform/application.h"
#include "platform/process.h"
#include "platform/session.h"
#include "platform/translation.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

CSchedulerApp theApp;

// The Wayland toolkit ends the process with _exit() when the compositor goes away (the normal
// end of a sway session), which skips exit()'s handlers: this definition, exported from the
// program (CMakeLists.txt), is the one the toolkit calls, and lets the program disarm its
// wake-up alarm first. Every other caller, a forked child among them, goes straight on.
extern "C" [[noreturn]] void _exit(int status) {
  RunProcessEndHandler();
  std::_Exit(status);
}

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
  // Its desktop file, scheduler.desktop: the Wayland app id, so the desktop shows the
  // program's icon and name for its windows.
  QGuiApplication::setDesktopFileName(QStringLiteral("scheduler"));
  // Before the first text is fetched: every window's texts come in the user's language.
  InstallTranslations(ProgramDataDirectory());
  // The main window hidden to the notification area is the normal state, not the end.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallPowerDriver();
  return AfxWinMain(argc, argv);
}
