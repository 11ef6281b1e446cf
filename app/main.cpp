// The scheduler's entry point.
#include "app/scheduler_app.h"
#include "companions/power_driver/power_driver_install.h"
#include "platform/session.h"

#include <QApplication>

CSchedulerApp theApp;

int main(int argc, char** argv) {
  DetachToolkitFromSession();
  QApplication application(argc, argv);
  QApplication::setApplicationName("Scheduler");
  // The main window hidden to the notification area is the normal state, not the end.
  QApplication::setQuitOnLastWindowClosed(false);
  InstallPowerDriver();
  return AfxWinMain(argc, argv);
}
