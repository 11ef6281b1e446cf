// The tests' session manager (session_manager.cpp) as a child process: its address for
// SESSION_MANAGER, commands on its stdin, and the lines it prints.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>

#include <string>
#include <vector>

class SessionManagerProcess {
public:
  // Starts it; false when it did not come up.
  bool Start() {
    process_.start(SESSION_MANAGER_PROGRAM, QStringList{});
    if (!process_.waitForStarted(5000)) return false;
    if (!WaitFor("address ", 5000)) return false;
    for (const std::string& line : lines_)
      if (line.rfind("address ", 0) == 0) address_ = line.substr(8);
    return !address_.empty();
  }
  ~SessionManagerProcess() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.closeWriteChannel();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  const std::string& Address() const { return address_; }
  // The session manager goes away without a word, as when it crashes.
  void Kill() {
    process_.kill();
    process_.waitForFinished(3000);
  }
  void Send(const std::string& command) {
    process_.write((command + "\n").c_str());
    process_.waitForBytesWritten(1000);
  }
  // Waits for a line that starts with the text, printed after the mark (a line count).
  bool WaitFor(const std::string& start, int timeoutMs, size_t mark = 0) {
    QElapsedTimer timer;
    timer.start();
    for (;;) {
      Read();
      for (size_t i = mark; i < lines_.size(); ++i)
        if (lines_[i].rfind(start, 0) == 0) return true;
      if (timer.elapsed() > timeoutMs || process_.state() == QProcess::NotRunning) return false;
      process_.waitForReadyRead(50);
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
  }
  // Whether a line starting with the text was printed after the mark.
  bool Saw(const std::string& start, size_t mark = 0) {
    Read();
    for (size_t i = mark; i < lines_.size(); ++i)
      if (lines_[i].rfind(start, 0) == 0) return true;
    return false;
  }
  size_t Mark() {
    Read();
    return lines_.size();
  }
  std::string Transcript() {
    Read();
    std::string all;
    for (const std::string& line : lines_) all += line + "\n";
    return all;
  }

private:
  void Read() {
    pending_ += process_.readAllStandardOutput().toStdString();
    size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
      lines_.push_back(pending_.substr(0, end));
      pending_.erase(0, end + 1);
    }
  }
  QProcess process_;
  std::string address_;
  std::string pending_;
  std::vector<std::string> lines_;
};
