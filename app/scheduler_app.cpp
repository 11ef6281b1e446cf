#include "app/scheduler_app.h"

#include "app/scheduler_dlg.h"
#include "app/text_library.h"
#include "platform/gdi.h"
#include "platform/instance.h"
#include "res/templates.h"

#include <QTimer>

#include <cstdint>
#include <cstring>

int ClassRegistered = 0;

namespace {

constexpr const char* kClassName = "ScheduleClass";

}  // namespace

CSchedulerApp::CSchedulerApp() : CWinApp("Scheduler") {}

int ActivatePreviousInstance() {
  InstanceWindow* running = FindInstanceWindow(kClassName);
  if (!running) return 1;
  // The running instance restores or shows its window and then its open popup.
  running->Activate();
  return 0;
}

BOOL CSchedulerApp::InitInstance() {
  if (ActivatePreviousInstance() == 0) return FALSE;

  RegisterProgramResources();
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = 48;
  windowClass.style = 0;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 30;
  windowClass.hIcon = LoadIcon(128);
  windowClass.hbrBackground = reinterpret_cast<void*>(static_cast<std::intptr_t>(6));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kClassName;
  windowClass.hIconSm = LoadImageA(nullptr, 128, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
  if (!RegisterClassExA(&windowClass)) return FALSE;
  ClassRegistered = 1;

  std::uint32_t libraryState = 0;
  OpenTextLibrary(&libraryState);
  SelectTextComponent("SCHE");

  if (m_lpCmdLine && std::strcmp(m_lpCmdLine, "/h") == 0) m_nCmdShow = SW_HIDE;
  // "--tray": the state that OK gives, hidden with the icon in the notification area, so a
  // start with the session leaves something to click.
  bool toTray = m_lpCmdLine && std::strcmp(m_lpCmdLine, kTraySwitch) == 0;
  if (toTray) m_nCmdShow = SW_HIDE;

  {
    CSchedulerDlg mainWindow;
    m_pMainWnd = &mainWindow;
    // Runs from the modal run's loop, once the window exists; never after the run.
    QObject runGuard;
    if (toTray) QTimer::singleShot(0, &runGuard, [&mainWindow] {
        if (mainWindow.Widget()) mainWindow.OnOK();
      });
    mainWindow.DoModal();
    m_pMainWnd = nullptr;
  }
  return FALSE;
}

int CSchedulerApp::ExitInstance() {
  if (ClassRegistered == 1) UnregisterClassA(kClassName, nullptr);
  return CWinApp::ExitInstance();
}
