// Power notifications from systemd-logind over QtDBus.
#include "platform/power_notifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QObject>

#include <functional>
#include <memory>

namespace {

const char kConnectionName[] = "scheduler-power-notifications";
const char kService[] = "org.freedesktop.login1";
const char kPath[] = "/org/freedesktop/login1";
const char kInterface[] = "org.freedesktop.login1.Manager";

std::function<void()>& ShutdownHandler() {
  static std::function<void()> handler;
  return handler;
}

// One of logind's delay locks: what it holds back ("sleep" or "shutdown") and the lock itself.
struct DelayLock {
  const char* what;
  const char* reason;
  QDBusUnixFileDescriptor lock;
  bool asking = false;
};

class PowerListener : public QObject {
  Q_OBJECT

public:
  PowerListener(HWND window, const QDBusConnection& bus) : window_(window), bus_(bus) {}

  bool Subscribe() {
    return bus_.connect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(OnPrepareForSleep(bool))) &&
           bus_.connect(kService, kPath, kInterface, "PrepareForShutdown", this, SLOT(OnPrepareForShutdown(bool)));
  }
  void Unsubscribe() {
    bus_.disconnect(kService, kPath, kInterface, "PrepareForSleep", this, SLOT(OnPrepareForSleep(bool)));
    bus_.disconnect(kService, kPath, kInterface, "PrepareForShutdown", this, SLOT(OnPrepareForShutdown(bool)));
  }

  void TakeInhibitors() {
    TakeInhibitor(sleepLock_);
    TakeInhibitor(shutdownLock_);
  }

public slots:
  void OnPrepareForSleep(bool goingToSleep) {
    sleeping_ = goingToSleep;
    if (goingToSleep) {
      SendMessageA(window_, WM_POWERBROADCAST, PBT_APMQUERYSUSPEND, 0);
      SendMessageA(window_, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
      // The window is ready: letting the lock go lets the sleep go on.
      sleepLock_.lock = QDBusUnixFileDescriptor();
    } else {
      SendMessageA(window_, WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0);
      TakeInhibitor(sleepLock_);
    }
  }

  // A shut-down or reboot that no session manager announced (a desktop without XSMP): the
  // program ends as at the end of the session, and its alarm is switched off before the lock
  // is let go. A shut-down called off again takes the lock anew.
  void OnPrepareForShutdown(bool goingDown) {
    shuttingDown_ = goingDown;
    if (!goingDown) {
      TakeInhibitor(shutdownLock_);
      return;
    }
    const std::function<void()> handler = ShutdownHandler();
    if (handler) handler();
    shutdownLock_.lock = QDBusUnixFileDescriptor();
  }

private:
  // Asks for a delay lock; the answer comes later. One question at a time, and none while the
  // lock is held.
  void TakeInhibitor(DelayLock& lock) {
    if (lock.asking || lock.lock.isValid()) return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, "Inhibit");
    call << QString::fromLatin1(lock.what) << QStringLiteral("Scheduler") << QString::fromLatin1(lock.reason)
         << QStringLiteral("delay");
    lock.asking = true;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    DelayLock* target = &lock;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, target](QDBusPendingCallWatcher* answered) { OnInhibitAnswer(*target, answered); });
  }

  void OnInhibitAnswer(DelayLock& lock, QDBusPendingCallWatcher* watcher) {
    lock.asking = false;
    QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
    watcher->deleteLater();
    // Without the lock the program still hears of the sleep or shut-down; it just gets no
    // moment before it.
    if (reply.isError()) return;
    // A lock granted after the sleep or shut-down was announced would only hold it back.
    const bool announced = &lock == &sleepLock_ ? sleeping_ : shuttingDown_;
    if (!announced) lock.lock = reply.value();
  }

  HWND window_;
  QDBusConnection bus_;
  DelayLock sleepLock_{"sleep", "Stops the event schedule before the computer sleeps", {}};
  DelayLock shutdownLock_{"shutdown", "Switches the wake-up alarm off before the computer shuts down", {}};
  bool sleeping_ = false;
  bool shuttingDown_ = false;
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
  listener->TakeInhibitors();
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

void SetShutdownHandler(std::function<void()> handler) { ShutdownHandler() = std::move(handler); }

#include "power_notifications.moc"
