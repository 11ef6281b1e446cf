// An X display of a test's own: Xvfb on the first free display, or on SCHEDULER_XVFB_DISPLAY
// (for example ":93") where the machine hands out display numbers; tests on a given display
// take turns through a lock file.
#pragma once

#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

class XDisplay {
public:
  XDisplay() = default;
  ~XDisplay() {
    Stop();
    if (lock_ >= 0) ::close(lock_);
  }
  // Ends the server, as the end of an X session does.
  void Stop() {
    if (server_.state() == QProcess::NotRunning) return;
    server_.terminate();
    if (!server_.waitForFinished(5000)) server_.kill();
    server_.waitForFinished(2000);
  }
  XDisplay(const XDisplay&) = delete;
  XDisplay& operator=(const XDisplay&) = delete;

  static bool Available() { return !QStandardPaths::findExecutable("Xvfb").isEmpty(); }

  // Starts the server; the display's name (":N"), or empty when it did not come up.
  std::string Start() {
    const QStringList screen{"-screen", "0", "800x600x24", "-nolisten", "tcp"};
    if (const char* given = std::getenv("SCHEDULER_XVFB_DISPLAY")) {
      name_ = given;
      lock_ = ::open(("/tmp/scheduler-test-display" + name_ + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (lock_ < 0 || ::flock(lock_, LOCK_EX) != 0) return "";
      server_.start("Xvfb", QStringList{QString::fromStdString(name_)} + screen);
    } else {
      server_.start("Xvfb", QStringList{"-displayfd", "1"} + screen);
      if (!server_.waitForReadyRead(10000)) return "";
      name_ = ":" + server_.readLine().trimmed().toStdString();
    }
    // Up once a client can connect.
    for (int i = 0; i < 50; ++i) {
      QProcess probe;
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert("DISPLAY", QString::fromStdString(name_));
      probe.setProcessEnvironment(env);
      probe.start("xdotool", {"getdisplaygeometry"});
      if (probe.waitForFinished(2000) && probe.exitCode() == 0) return name_;
      QThread::msleep(100);
    }
    return "";
  }

private:
  QProcess server_;
  int lock_ = -1;
  std::string name_;
};
