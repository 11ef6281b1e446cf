#include "app/scheduler_app.h"

#include "app/event_file_read_ahead.h"
#include "app/scheduler_dlg.h"
#include "core/text_library.h"
#include "platform/gdi.h"
#include "platform/instance.h"
#include "platform/tray.h"
#include "res/resource_ids.h"
#include "res/templates.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstdlib>
#include <cstring>

int ClassRegistered = 0;

namespace {

constexpr const char* kClassName = "ScheduleClass";
constexpr int kTrayPollMs = 1000;

// At the start of a session the panel with the notification area often comes up after the
// programs of the autostart, and an icon added before it is never shown. While the window
// stays hidden, the icon is added again once a notification area is there.
void AddIconWhenTrayAppears(CSchedulerDlg& mainWindow, QObject* owner) {
  if (QSystemTrayIcon::isSystemTrayAvailable()) return;
  auto* poll = new QTimer(owner);
  QObject::connect(poll, &QTimer::timeout, poll, [&mainWindow, poll] {
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    poll->stop();
    poll->deleteLater();
    if (!mainWindow.Widget() || mainWindow.Widget()->isVisible()) return;
    NotifyTrayIcon(&mainWindow, NIM_DELETE, 0, nullptr, nullptr);
    mainWindow.OnOK();
  });
  poll->start(kTrayPollMs);
}

}  // namespace

CSchedulerApp::CSchedulerApp() : CWinApp("Scheduler") {}

int ActivatePreviousInstance() {
  InstanceWindow* running = FindInstanceWindow(kClassName);
  if (!running) return 1;
  // The running instance restores or shows its window and then its open popup. On Wayland
  // only a start that the desktop gave an activation token (a launcher's, with the desktop
  // entry's StartupNotify) may bring a window forward: the token goes to the instance.
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  running->Activate(token ? token : "");
  return 0;
}

BOOL CSchedulerApp::InitInstance() {
  if (ActivatePreviousInstance() == 0) return FALSE;
  // The first instance: the events are parsed while the window is built, and the main window
  // waits for them before it reads them (app/event_file_read_ahead.h); also when it never
  // comes to that.
  StartEventFileReadAhead();
  struct ReadAheadEnd {
    ~ReadAheadEnd() { WaitForEventFileReadAhead(); }
  } readAheadEnd;

  RegisterProgramResources();
  WNDCLASSEXA windowClass{};
  windowClass.cbSize = 48;
  windowClass.style = 0;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 30;
  windowClass.hIcon = LoadIcon(kProgramIconId);
  windowClass.hbrBackground = reinterpret_cast<void*>(static_cast<std::intptr_t>(6));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = kClassName;
  windowClass.hIconSm = LoadImageA(nullptr, kProgramIconId, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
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
    if (toTray)
      QTimer::singleShot(0, &runGuard, [&mainWindow, &runGuard] {
        if (!mainWindow.Widget()) return;
        mainWindow.OnOK();
        AddIconWhenTrayAppears(mainWindow, &runGuard);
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
