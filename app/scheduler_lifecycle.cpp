// Hiding to the notification area, closing, the end of the session, painting.
#include "app/program_failure_notice.h"
#include "app/scheduler_dlg.h"
#include "companions/planner/event_keys.h"

#include "app/about_dlg.h"
#include "app/event_file_watch.h"
#include "app/write_failure_notice.h"
#include "core/settings.h"
#include "core/text_library.h"
#include "engine/dispatch.h"
#include "platform/application.h"
#include "platform/help.h"
#include "platform/instance.h"
#include "platform/message_box.h"
#include "platform/power_notifications.h"
#include "platform/profile.h"
#include "platform/session.h"
#include "platform/tray.h"
#include "power/power_driver.h"
#include "res/resource_ids.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Whether any event has status exactly 1; the walk stops at the first one. One walk: the file
// is compared with the disk once, at its start.
bool AnyEventEnabled() {
  ProfileReadScope walk;
  for (int n = 1;; ++n) {
    if (ReadEventInt(n, kFrequencyKey, 999) == 999) return false;
    if (ReadEventInt(n, kStatusKey, 1) == 1) return true;
  }
}

// While WM_CLOSE's question was answered OK and its Cancel command runs.
bool closeRequested = false;

// Whether the notice that the window went without a notification area has been shown.
bool hiddenWithoutTrayNoticed = false;
// Its texts (translated in the context "CSchedulerDlg").
constexpr const char* kHiddenWithoutTraySummary = QT_TRANSLATE_NOOP("CSchedulerDlg", "Scheduler is still running");
constexpr const char* kHiddenWithoutTrayText =
    QT_TRANSLATE_NOOP("CSchedulerDlg", "Your events go on. Start Scheduler again to show its window.");

// A second start on Wayland. xdg-shell has no way to undo a minimise, so the minimise-and-show
// that brings a window forward on X would leave it minimised for good (weston, mutter and kwin
// honour the minimise): the window is shown (or restored) without it, and the one that comes
// to the front, the open popup or else the main window, is activated with the start's token.
void BringForwardOnWayland(CSchedulerDlg& window, const std::string& token) {
  CWnd* popup = window.GetLastActivePopup();
  window.ShowWindow(window.IsIconic() ? SW_RESTORE : SW_SHOWNORMAL);
  // Qt's Wayland client activates with this token at the next activation, and only once.
  if (!token.empty()) qputenv("XDG_ACTIVATION_TOKEN", QByteArray::fromStdString(token));
  (popup && popup != &window ? popup : &window)->ShowWindow(SW_SHOWNORMAL);
}

}  // namespace

BOOL NotifyTrayIcon(HWND window, DWORD operation, UINT id, HICON icon, const char* tip) {
  NOTIFYICONDATAA record{};
  record.cbSize = 88;
  record.hWnd = window;
  record.uID = id;
  record.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  record.uCallbackMessage = WM_SCHED_TRAYICON;
  record.hIcon = icon;
  if (tip) {
    std::strncpy(record.szTip, tip, sizeof record.szTip - 1);
    record.szTip[sizeof record.szTip - 1] = '\0';
  }
  BOOL result = Shell_NotifyIconA(operation, &record);
  if (icon) DestroyIcon(icon);
  return result;
}

BOOL CSchedulerDlg::ConfirmClose() {
  if (m_eventList.GetCurSel() == LB_ERR) return TRUE;
  if (!AnyEventEnabled()) return TRUE;
  char text[256];
  std::snprintf(text, sizeof text, "%s", GetText(kCloseWhileScheduledText));
  return MessageBoxA(this, text, GetText(kSchedulerText), MB_OKCANCEL) == IDOK;
}

void CSchedulerDlg::StopScheduling() {
  SetProcessEndHandler(nullptr);
  DisarmOwnWakeAlarm();
  KillTimer(ScheduleTick);
  StopClockSetWatch();
  DropPendingActions();
  NotifyTrayIcon(this, NIM_DELETE, 0, nullptr, nullptr);
}

void CSchedulerDlg::OnOK() {
  NotifyTrayIcon(this, NIM_ADD, 0, nullptr, nullptr);
  // A program's failure not yet seen stands in the tip in place of the caption.
  const char* caption = FailureTipLine().empty() ? FormatCaption() : FailureTipLine().c_str();
  HICON icon = LoadImageA(nullptr, kProgramIconId, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
  NotifyTrayIcon(this, NIM_MODIFY, 0, icon, caption);
  ShowWindow(SW_HIDE);
  // A desktop without a notification area (stock GNOME, a panel not up yet) shows no icon to
  // click: the user is told once that the events go on and how the window comes back.
  if (!hiddenWithoutTrayNoticed && !NotificationAreaAvailable()) {
    hiddenWithoutTrayNoticed = true;
    ShowDesktopNotice(QCoreApplication::translate("CSchedulerDlg", kHiddenWithoutTraySummary).toUtf8().constData(),
                      QCoreApplication::translate("CSchedulerDlg", kHiddenWithoutTrayText).toUtf8().constData());
  }
}

LRESULT CSchedulerDlg::OnTrayNotify(WPARAM, LPARAM mouseMessage) {
  switch (static_cast<UINT>(mouseMessage)) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
      SetFailureTipLine("");  // seen: the window is opened
      ShowWindow(SW_SHOWNORMAL);
      break;
    default: break;
  }
  return 0;
}

void CSchedulerDlg::OnCancel() {
  if (!ConfirmClose()) return;
  StopScheduling();
  if (closeRequested && DriverHandle != INVALID_HANDLE_VALUE) {
    CloseHandle(DriverHandle);
    DriverHandle = INVALID_HANDLE_VALUE;
  }
  EndDialog(IDCANCEL);
}

void CSchedulerDlg::OnSysCommand(UINT command, LPARAM lParam) {
  if ((command & 0xFFF0) == kAboutCommand) {
    CAboutDlg about;
    about.DoModal();
  } else if (command == SC_CLOSE) {
    OnCancel();
  } else {
    CDialog::OnSysCommand(command, lParam);
  }
}

void CSchedulerDlg::OnClose() {
  // Another program asks the window to close: ask first, then the Cancel command asks again and
  // decides. Scheduling stops only when that second answer ends the program; stopping it here
  // would leave a window that a second Cancel keeps open but that performs nothing.
  closeRequested = m_eventList.GetCurSel() != LB_ERR && AnyEventEnabled() && ConfirmClose();
  Default();
  closeRequested = false;
}

BOOL CSchedulerDlg::OnQueryEndSession() {
  if (!ConfirmClose()) return FALSE;
  StopScheduling();
  EndDialog(IDCANCEL);
  if (DriverHandle != INVALID_HANDLE_VALUE) CloseHandle(DriverHandle);
  return TRUE;
}

void CSchedulerDlg::EndWithoutQuestion() {
  StopScheduling();
  EndDialog(IDCANCEL);
  // A dialog or message box open above the main window (the countdown, the editor, a notice)
  // runs a loop of its own that would keep the program waiting for an answer nobody gives:
  // each is closed as its close box would, also one that the code it interrupted opens next.
  QPointer<QWidget> main = Widget();
  auto* closer = new QTimer(QCoreApplication::instance());
  QObject::connect(closer, &QTimer::timeout, closer, [main, closer] {
    if (!main) {
      closer->deleteLater();  // the main window's run has ended
      return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != main) modal->close();
  });
  closer->start(50);
}

void CSchedulerDlg::OnDestroy() {
  SetProcessEndHandler(nullptr);
  SetShutdownHandler(nullptr);
  SetActivationHandler(nullptr);
  SetTerminationHandler(nullptr);
  SetProfileWriteObserver(nullptr);
  StopPowerNotifications();
  StopSessionWatch();
  WinHelpA(this, HelpPath, HELP_QUIT, 0);
  Default();
}

void CSchedulerDlg::OnPaint() {
  if (IsIconic()) {
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    RECT client;
    GetClientRect(&client);
    int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
    int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
    return;
  }
  {
    CPaintDC dc(this);
    RECT client;
    GetClientRect(&client);
    HGDIOBJ oldBrush = dc.SelectStockObject(GRAY_BRUSH);
    HGDIOBJ oldPen = dc.SelectStockObject(BLACK_PEN);
    dc.Rectangle(client.left, -1, client.right, CommandRowHeight);
    dc.SelectObject(oldBrush);
    dc.SelectObject(oldPen);
  }
  Default();
}

HICON CSchedulerDlg::OnQueryDragIcon() { return m_hIcon; }

void CSchedulerDlg::ConnectToDesktop() {
  WatchEventFileWrites();
  StartEventFileWatch(this, IniPath);
  SetActivationHandler([this] {
    if (QGuiApplication::platformName() == QLatin1String("wayland"))
      BringForwardOnWayland(*this, ActivationToken());
    else
      BringForward();
  });
  StartPowerNotifications(this);
  StartSessionWatch(this);
  SetTerminationHandler([this] { EndWithoutQuestion(); });
  SetShutdownHandler([this] { EndWithoutQuestion(); });
  // The toolkit ends the process on its own when the display's connection is lost: the alarm
  // the program armed must not wake the computer for a program that is gone.
  SetProcessEndHandler([] { DisarmOwnWakeAlarm(); });
}
