// The notification area over QSystemTrayIcon.
#include "platform/tray.h"

#include "platform/status_notifier.h"
#include "platform/strings.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QIcon>
#include <QMenu>
#include <QMetaObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <cstring>
#include <map>
#include <utility>

namespace {

constexpr std::size_t kMaxTipBytes = 63;

struct TrayIcon {
  HWND window = nullptr;
  UINT id = 0;
  UINT callbackMessage = 0;
  QIcon image;
  std::string tip;
  QSystemTrayIcon* qtIcon = nullptr;
  // The program's own item, where Qt's icon cannot reach a StatusNotifierItem panel.
  StatusNotifierItem* item = nullptr;
  QMenu* menu = nullptr;

  TrayIcon() = default;
  TrayIcon(const TrayIcon&) = delete;
  TrayIcon& operator=(const TrayIcon&) = delete;
  // Later, not now: the icon may be going from inside one of its own signals.
  ~TrayIcon() {
    if (qtIcon) qtIcon->deleteLater();
    if (item) item->deleteLater();
    if (menu) menu->deleteLater();
  }
};

using TrayKey = std::pair<HWND, UINT>;

// Kept for the whole process and never destroyed at exit: Qt objects must not outlive the
// application in static destructors.
std::map<TrayKey, std::unique_ptr<TrayIcon>>& Icons() {
  static auto* icons = new std::map<TrayKey, std::unique_ptr<TrayIcon>>;
  return *icons;
}

TrayIcon* Find(HWND window, UINT id) {
  auto found = Icons().find({window, id});
  return found == Icons().end() ? nullptr : found->second.get();
}

// The tip as the icon keeps it: at most 63 bytes, never ending inside a UTF-8 sequence.
std::string TipOf(const char (&field)[64]) {
  std::size_t length = 0;
  while (length < kMaxTipBytes && field[length] != '\0') ++length;
  std::string tip(field, length);
  if (length == kMaxTipBytes) {
    // The last character, when its lead byte asks for more bytes than the field kept, goes.
    const std::size_t last = Utf8CharacterStart(tip.data(), tip.size() - 1);
    const unsigned char lead = static_cast<unsigned char>(tip[last]);
    const std::size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (lead >= 0xC0 && tip.size() - last < need) tip.resize(last);
  }
  return tip;
}

UINT MouseMessageOf(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger: return WM_LBUTTONDOWN;
    case QSystemTrayIcon::DoubleClick: return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context: return WM_RBUTTONDOWN;
    default: return 0;
  }
}

void RemoveIcon(HWND window, UINT id) { Icons().erase({window, id}); }

// A right click opens the menu first and then reports the click. When the window's answer to
// the click shows the window, the window's activation closes the menu at once; so the menu,
// if this click opened it, opens again at the same place once the answer has run.
void ReopenMenuAfterCallback(QMenu* opened) {
  if (!opened || !opened->isVisible()) return;
  QPointer<QMenu> menu = opened;
  const QPoint where = opened->pos();
  QMetaObject::invokeMethod(
      opened,
      [menu, where] {
        if (menu && !menu->isVisible()) menu->popup(where);
      },
      Qt::QueuedConnection);
}

void OnActivated(HWND window, UINT id, QSystemTrayIcon::ActivationReason reason) {
  TrayIcon* icon = Find(window, id);
  if (!icon) return;
  // An icon whose window has gone without removing it goes when it is touched.
  if (!IsWindow(window)) {
    RemoveIcon(window, id);
    return;
  }
  const UINT mouseMessage = MouseMessageOf(reason);
  if (mouseMessage != 0 && icon->callbackMessage != 0)
    PostMessageA(window, icon->callbackMessage, id, static_cast<LPARAM>(mouseMessage));
  if (reason == QSystemTrayIcon::Context) ReopenMenuAfterCallback(icon->menu);
}

void AddCommand(QMenu* menu, HWND window, const QString& text, UINT command) {
  QAction* action = menu->addAction(text);
  action->setData(command);
  QObject::connect(action, &QAction::triggered, [window, command] {
    if (IsWindow(window)) SendMessageA(window, WM_SYSCOMMAND, command, 0);
  });
}

// The context menu is the window's system menu as it stands when the menu opens: the three
// commands every window has, then the items the program appended.
void FillMenu(QMenu* menu, HWND window) {
  menu->clear();
  if (!IsWindow(window)) return;
  AddCommand(menu, window, QObject::tr("&Restore"), SC_RESTORE);
  AddCommand(menu, window, QObject::tr("Mi&nimize"), SC_MINIMIZE);
  AddCommand(menu, window, QObject::tr("&Close"), SC_CLOSE);
  for (const CMenu::Item& item : window->GetSystemMenu(FALSE)->Items()) {
    if (item.flags & MF_SEPARATOR)
      menu->addSeparator();
    else
      AddCommand(menu, window, QString::fromStdString(item.text), item.id);
  }
}

void Present(TrayIcon& icon);

// Whether Qt's tray icons speak StatusNotifierItem: Qt asks once, when its first icon is made,
// whether a panel's host is there, and keeps the answer. Asked here the same way just before.
bool QtIconsUseStatusNotifier() {
  static const bool answer = StatusNotifierItem::HostRegistered();
  return answer;
}

// The program's own item for an icon: a click and the context menu as on Qt's icon.
void AddStatusNotifierItem(TrayIcon& icon) {
  const HWND window = icon.window;
  const UINT id = icon.id;
  StatusNotifierItem::Handlers handlers;
  handlers.activate = [window, id] { OnActivated(window, id, QSystemTrayIcon::Trigger); };
  handlers.contextMenu = [window, id](QPoint where) {
    TrayIcon* found = Find(window, id);
    if (!found) return;
    found->menu->popup(where);
    OnActivated(window, id, QSystemTrayIcon::Context);
  };
  icon.item = new StatusNotifierItem(handlers);
  icon.item->SetWatcherChangedHandler([window, id] {
    if (TrayIcon* found = Find(window, id)) Present(*found);
  });
}

TrayIcon* AddIcon(HWND window, UINT id) {
  auto icon = std::make_unique<TrayIcon>();
  icon->window = window;
  icon->id = id;
  const bool qtUsesStatusNotifier = QtIconsUseStatusNotifier();
  icon->qtIcon = new QSystemTrayIcon;
  // Qt's own StatusNotifierItem registers again with a watcher that restarts.
  if (!qtUsesStatusNotifier) AddStatusNotifierItem(*icon);
  icon->menu = new QMenu;
  QMenu* menu = icon->menu;
  QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, window] { FillMenu(menu, window); });
  FillMenu(menu, window);
  icon->qtIcon->setContextMenu(menu);
  QObject::connect(icon->qtIcon, &QSystemTrayIcon::activated,
                   [window, id](QSystemTrayIcon::ActivationReason reason) { OnActivated(window, id, reason); });
  TrayIcon* added = icon.get();
  Icons()[{window, id}] = std::move(icon);
  return added;
}

void TakeFields(TrayIcon& icon, const NOTIFYICONDATAA& data) {
  if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
  if (data.uFlags & NIF_ICON) icon.image = QIconOf(data.hIcon);
  if (data.uFlags & NIF_TIP) icon.tip = TipOf(data.szTip);
}

// No icon shows without an image. The program's own item stands in for Qt's icon while a
// StatusNotifierItem watcher is there; Qt's (XEmbed on X) shows where a notification area is
// and no such watcher.
void Present(TrayIcon& icon) {
  const QString tip = QString::fromStdString(icon.tip);
  bool ownItemShown = false;
  if (icon.item) {
    icon.item->SetIcon(icon.image);
    icon.item->SetToolTip(tip);
    icon.item->SetVisible(!icon.image.isNull());
    ownItemShown = !icon.image.isNull() && StatusNotifierItem::WatcherPresent();
  }
  icon.qtIcon->setIcon(icon.image);
  icon.qtIcon->setToolTip(tip);
  const bool visible = !icon.image.isNull() && !ownItemShown && QSystemTrayIcon::isSystemTrayAvailable();
  icon.qtIcon->setVisible(visible);
}

}  // namespace

bool NotificationAreaAvailable() {
  return QSystemTrayIcon::isSystemTrayAvailable() ||
         (!QtIconsUseStatusNotifier() && StatusNotifierItem::WatcherPresent());
}

void ShowDesktopNotice(const char* summary, const char* body) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(
      "org.freedesktop.Notifications", "/org/freedesktop/Notifications", "org.freedesktop.Notifications", "Notify");
  notify << QStringLiteral("Scheduler") << uint(0) << QStringLiteral("scheduler") << QString::fromUtf8(summary)
         << QString::fromUtf8(body) << QStringList() << QVariantMap{{"desktop-entry", QStringLiteral("scheduler")}}
         << int(-1);
  // Not waited for: the bus starts a service that is only installed, and the window goes on.
  bus.call(notify, QDBus::NoBlock);
}

BOOL Shell_NotifyIconA(DWORD operation, NOTIFYICONDATAA* data) {
  if (!data) return FALSE;
  TrayIcon* icon = Find(data->hWnd, data->uID);
  switch (operation) {
    case NIM_ADD:
      if (icon || !IsWindow(data->hWnd)) return FALSE;
      icon = AddIcon(data->hWnd, data->uID);
      break;
    case NIM_MODIFY:
      if (!icon) return FALSE;
      break;
    case NIM_DELETE:
      if (!icon) return FALSE;
      RemoveIcon(data->hWnd, data->uID);
      return TRUE;
    default: return FALSE;
  }
  TakeFields(*icon, *data);
  Present(*icon);
  return TRUE;
}

TrayIconState TrayIconStateForTesting(HWND window, UINT id) {
  const TrayIcon* icon = Find(window, id);
  if (!icon) return {false, {}, false, 0};
  return {true, icon->tip, !icon->image.isNull(), icon->callbackMessage};
}

void ActivateTrayIconForTesting(HWND window, UINT id, QSystemTrayIcon::ActivationReason reason) {
  if (TrayIcon* icon = Find(window, id)) emit icon->qtIcon->activated(reason);
}

QMenu* TrayMenuForTesting(HWND window, UINT id) {
  TrayIcon* icon = Find(window, id);
  if (!icon) return nullptr;
  FillMenu(icon->menu, window);
  return icon->menu;
}
