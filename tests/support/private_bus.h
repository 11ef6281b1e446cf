// A session bus of the tests' own: a dbus-daemon on a socket in a folder of its own, for the
// suites that talk to fake desktop services. Address() is empty when dbus-daemon is missing or
// did not start.
#pragma once

#include "support/test_support.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <functional>

class PrivateSessionBus {
public:
  PrivateSessionBus() {
    const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
    if (daemon.isEmpty()) return;
    bus_.start(daemon, {"--session", "--nofork", "--print-address",
                        "--address=unix:path=" + QString::fromStdString(folder_.File("session_bus"))});
    if (!bus_.waitForReadyRead(10000)) return;
    address_ = QString::fromUtf8(bus_.readLine()).trimmed();
  }
  ~PrivateSessionBus() {
    bus_.terminate();
    bus_.waitForFinished(5000);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  const QString& Address() const { return address_; }

private:
  TempDir folder_;
  QProcess bus_;
  QString address_;
};

// Runs the event loop until condition holds or the time is up; whether it holds.
inline bool WaitWithEvents(const std::function<bool()>& condition, int timeoutMs) {
  QElapsedTimer waited;
  waited.start();
  while (!condition() && waited.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return condition();
}
