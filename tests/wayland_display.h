// A Wayland compositor of a test's own: weston with its headless backend, its socket in the
// test's runtime folder.
#pragma once

#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <string>

class WaylandDisplay {
public:
  WaylandDisplay() = default;
  ~WaylandDisplay() { Stop(); }
  WaylandDisplay(const WaylandDisplay&) = delete;
  WaylandDisplay& operator=(const WaylandDisplay&) = delete;

  static bool Available() { return !QStandardPaths::findExecutable("weston").isEmpty(); }

  // Starts weston with its socket "name" in runtimeDir; true once a client can connect.
  bool Start(const std::string& runtimeDir, const std::string& name, const std::string& logFile) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtimeDir));
    env.remove("WAYLAND_DISPLAY");
    env.remove("DISPLAY");
    server_.setProcessEnvironment(env);
    server_.setStandardOutputFile(QString::fromStdString(logFile));
    server_.setStandardErrorFile(QString::fromStdString(logFile), QIODevice::Append);
    server_.start("weston", {"--backend=headless-backend.so", "--socket=" + QString::fromStdString(name),
                             "--idle-time=0", "--width=1024", "--height=768"});
    if (!server_.waitForStarted(5000)) return false;
    const QString socket = QString::fromStdString(runtimeDir + "/" + name);
    for (int i = 0; i < 100; ++i) {
      QLocalSocket probe;
      probe.connectToServer(socket);
      if (probe.waitForConnected(200)) {
        // weston's own shell client is up a moment later; a window before it is still shown.
        QThread::msleep(300);
        return true;
      }
      if (server_.state() == QProcess::NotRunning) return false;
      QThread::msleep(100);
    }
    return false;
  }
  // Ends the compositor as a session's end does.
  void Stop() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(2000);
  }

private:
  QProcess server_;
};
