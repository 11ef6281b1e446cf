// The notification area: Shell_NotifyIconA over QSystemTrayIcon.
//
// One icon exists per (window, id). A mouse action on it posts the icon's callback message to
// its window, with wParam = the id and lParam = the mouse message (WM_LBUTTONDOWN for a click,
// WM_LBUTTONDBLCLK for a double click, WM_RBUTTONDOWN for a right click). A right click also
// opens the icon's context menu: the window's system menu, each item sending WM_SYSCOMMAND with
// its id to the window.
//
// Qt's icon is XEmbed on X, or a StatusNotifierItem where Qt found a panel's host when it
// made its first icon; where it did not, the program's own StatusNotifierItem
// (platform/status_notifier.h) stands in while a watcher is there, also one that comes later.
// An icon whose panel's watcher restarts registers again.
//
// Where the desktop shows no notification area the icons are still kept and answer as they
// would; they are simply not seen.
#pragma once

#include "platform/gdi.h"
#include "platform/win_types.h"
#include "platform/window.h"

#include <QSystemTrayIcon>

#include <string>

class QMenu;

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;

constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

struct NOTIFYICONDATAA {
  DWORD cbSize;  // not looked at
  HWND hWnd;
  UINT uID;
  UINT uFlags;  // which of the three fields below an add or modify takes
  UINT uCallbackMessage;
  HICON hIcon;     // copied: the caller may destroy it after the call
  char szTip[64];  // UTF-8; at most 63 bytes are taken, with or without a terminator
};

// NIM_ADD fails when the icon exists, NIM_MODIFY and NIM_DELETE when it does not. An add or
// modify takes the fields its flags name; a null icon leaves the icon without an image.
BOOL Shell_NotifyIconA(DWORD operation, NOTIFYICONDATAA* data);

// Whether the desktop shows the icons: a notification area for Qt's icon (XEmbed, or a
// StatusNotifierItem panel Qt found at its first icon), or a StatusNotifierItem watcher for the
// program's own item (one that came later).
bool NotificationAreaAvailable();

// Shows a short notice on the desktop (org.freedesktop.Notifications on the session bus, a
// service started on demand included), in place of the balloon of an icon the desktop cannot
// show; texts in UTF-8. Nothing happens without a notification service.
void ShowDesktopNotice(const char* summary, const char* body);

// What a test can see of one icon.
struct TrayIconState {
  bool exists;
  std::string tip;
  bool hasIcon;
  UINT callbackMessage;
};
TrayIconState TrayIconStateForTesting(HWND window, UINT id);
// Acts as the desktop does on a mouse action on the icon (no effect when the icon does not
// exist).
void ActivateTrayIconForTesting(HWND window, UINT id, QSystemTrayIcon::ActivationReason reason);
// The icon's context menu as it would open now; nullptr when the icon does not exist.
QMenu* TrayMenuForTesting(HWND window, UINT id);
