// A notification-area icon of the program's own over D-Bus (org.kde.StatusNotifierItem), for
// the panels that show such items (KDE, sway's and other wlroots bars, GNOME with its
// extension, XFCE's).
//
// Qt looks once, when its first tray icon is made, whether a StatusNotifierItem host is there,
// and keeps that answer: a panel that comes up after the program (the usual order at the start
// of a session) never gets Qt's icon. This item watches for the panel's watcher
// (org.kde.StatusNotifierWatcher) for as long as it lives and registers with every watcher
// that appears, the first one and one that restarts.
#pragma once

#include <QIcon>
#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QDBusServiceWatcher;
class StatusNotifierAdaptor;

class StatusNotifierItem : public QObject {
  Q_OBJECT

public:
  // What the panel asks of the item: a click (primary), or its context menu at a point on
  // the screen.
  struct Handlers {
    std::function<void()> activate;
    std::function<void(QPoint)> contextMenu;
  };
  explicit StatusNotifierItem(Handlers handlers, QObject* parent = nullptr);
  ~StatusNotifierItem() override;

  void SetIcon(const QIcon& icon);
  void SetToolTip(const QString& tip);
  // Whether the item is offered to the panel at all.
  void SetVisible(bool visible);

  // Whether a watcher is on the session bus now.
  static bool WatcherPresent();
  // Whether a watcher with a panel (a host) is there: the question Qt asks once.
  static bool HostRegistered();

  // Called when the item has been registered with a watcher that appeared, and when the
  // watcher has gone.
  void SetWatcherChangedHandler(std::function<void()> handler) { onWatcherChanged_ = std::move(handler); }

private:
  friend class StatusNotifierAdaptor;
  void Register();

  Handlers handlers_;
  StatusNotifierAdaptor* adaptor_ = nullptr;
  QDBusServiceWatcher* watch_ = nullptr;
  QString serviceName_;
  QString connectionName_;
  QIcon icon_;
  QString tip_;
  bool visible_ = false;
  bool exported_ = false;
  std::function<void()> onWatcherChanged_;
};
