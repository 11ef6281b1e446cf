// The entry of the window's module (app/window_module.h): the application object and the start
// of the window, called by the program for every start that is not a command.
#include "app/scheduler_app.h"
#include "app/window_module.h"
#include "companions/power_driver/power_driver_install.h"
#include "platform/application.h"
#include "platform/program_path.h"
#include "platform/session.h"
#include "platform/translation.h"

#include <QApplication>
#include <QGuiApplication>

CSchedulerApp theApp;

extern "C" int SchedulerWindowMain(int argc, char** argv, void (**atProcessEnd)()) {
  // The toolkit's _exit() reaches the program's own, which runs this module's end handler.
  *atProcessEnd = RunProcessEndHandler;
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

// The entry has the type the program calls it by.
[[maybe_unused]] static constexpr WindowEntry kEntryType = SchedulerWindowMain;
