// Power notifications from systemd-logind over QtDBus.
#include "platform/power_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <memory>

namespace {

const char kConnectionName[] = "scheduler-power-notifications";
const char kService[] = "org.freedesktop.login1";
const char kPath[] = "/org/freedesktop/login1";
const char kInterface[] = "org.freedesktop.login1.Manager";

class PowerListener : public QObject {
  Q_OBJECT

public:
  PowerListener(HWND window, const QDBusConnection& bus) : window_(window), bus_(bus) {}

  bool Subscribe() {
    return bus_.connect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(OnPrepareForSleep(bool)));
  }
  void Unsubscribe() {
    bus_.disconnect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(OnPrepareForSleep(bool)));
  }

  // Asks for the delay lock; the answer comes later. One question at a time, and none while
  // the lock is held.
  void TakeInhibitor() {
    if (asking_ || inhibitor_.isValid()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    call << QStringLiteral("sleep") << QStringLiteral("Scheduler")
         << QStringLiteral("Stops the event schedule before the computer sleeps") << QStringLiteral("delay");
    asking_ = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, &PowerListener::OnInhibitAnswer);
  }

public slots:
  void OnPrepareForSleep(bool goingToSleep) {
    sleeping_ = goingToSleep;
    if (goingToSleep) {
      SendMessageA(window_, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
      SendMessageA(window_, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
      // The window is ready: letting the lock go lets the sleep go on.
      inhibitor_ = QDBusUnixFileDescriptor();
    } else {
      SendMessageA(window_, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
      TakeInhibitor();
    }
  }

private:
  void OnInhibitAnswer(QDBusPendingCallWatcher* watcher) {
    asking_ = false;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    watcher->deleteLater();
    // Without the lock the program still hears of the sleep; it just gets no moment before it.
    if (reply.isError()) return;
    // A lock granted after the sleep was announced would only hold the sleep back.
    if (!sleeping_) inhibitor_ = reply.value();
  }

  HWND window_;
  QDBusConnection bus_;
  QDBusUnixFileDescriptor inhibitor_;
  bool asking_ = false;
  bool sleeping_ = false;
};

// Ended by StopPowerNotifications; never destroyed at exit (Qt objects must not outlive the
// application in static destructors).
PowerListener*& Listener() {
  static PowerListener* listener = nullptr;
  return listener;
}

}  // namespace

void StartPowerNotifications(HWND window) {
  StopPowerNotifications();
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SystemBus, kConnectionName);
  if (!bus.isConnected()) {
    QDBusConnection::disconnectFromBus(kConnectionName);
    return;
  }
  auto listener = std::make_unique<PowerListener>(window, bus);
  if (!listener->Subscribe()) {
    QDBusConnection::disconnectFromBus(kConnectionName);
    return;
  }
  listener->TakeInhibitor();
  Listener() = listener.release();
}

void StopPowerNotifications() {
  PowerListener* listener = Listener();
  if (!listener) return;
  Listener() = nullptr;
  listener->Unsubscribe();
  delete listener;
  QDBusConnection::disconnectFromBus(kConnectionName);
}

#include "power_notifications.moc"
