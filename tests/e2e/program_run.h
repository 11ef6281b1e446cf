// One run of the real program: its own copy of the program directory, its own session
// folders, a fake wall clock, the simulated power driver and unattended message boxes.
#pragma once

#include "support/test_support.h"

#include <QProcess>

#include <functional>
#include <string>
#include <vector>

class ProgramRun {
public:
  // folder: the program directory's path below the run's scratch folder.
  explicit ProgramRun(const std::string& folder = "bin");
  ~ProgramRun();

  // The program directory of this run (with a trailing '/').
  std::string Dir() const { return dir_.path() + "/" + folder_ + "/"; }
  std::string Ini() const { return Dir() + "SCHEDULE.INI"; }
  std::string DriverLog() const { return dir_.File("driver.log"); }
  std::string MessageLog() const { return dir_.File("messages.log"); }
  // A file in the run's scratch folder, for the events' commands to write.
  std::string Scratch(const std::string& name) const { return dir_.File(name); }

  void WriteIni(const std::string& content);
  void SetEnv(const std::string& name, const std::string& value);
  // The variable is not passed to the program (TZ, which every run sets otherwise).
  void UnsetEnv(const std::string& name) { unsetEnv_.push_back(name); }

  // Starts the program with the clock at "YYYY-MM-DD hh:mm:ss" (running on from there).
  void Start(const std::string& clock, const std::vector<std::string>& arguments = {});
  // A second start in the same session; returns the exit code (-1 when it did not end within
  // the timeout).
  int StartAgainAndWait(const std::string& clock, int timeoutMs);
  bool Running();
  // The program run as a command (its command line, no window), with the clock at
  // "YYYY-MM-DD hh:mm:ss"; waits for its end.
  struct CommandResult {
    int status = -1;  // the exit status; -1 when it did not end
    std::string out;
    std::string error;
  };
  CommandResult Command(const std::string& clock, const std::vector<std::string>& arguments,
                        const std::vector<std::pair<std::string, std::string>>& env = {});
  // Several commands at once, each with the clock at "YYYY-MM-DD hh:mm:ss"; waits for all.
  std::vector<CommandResult> Commands(const std::string& clock, const std::vector<std::vector<std::string>>& commands);
  // The run's own state folder ($XDG_STATE_HOME).
  std::string StateDir() const { return dir_.File("state"); }
  // The process id of the program started by Start.
  long long Pid() const { return process_.processId(); }
  // SIGTERM, then wait; returns true when it ended.
  bool Terminate();
  // Another signal, then wait; returns true when it ended of its own accord (not killed).
  bool EndWithSignal(int number);

  // Polls until check() holds or the timeout passes.
  static bool WaitFor(const std::function<bool()>& check, int timeoutMs);

  std::vector<std::string> Lines(const std::string& path) const;

private:
  QProcessEnvironment Environment() const;
  TempDir dir_;
  std::string folder_;
  std::vector<std::pair<std::string, std::string>> extraEnv_;
  std::vector<std::string> unsetEnv_;
  QProcess process_;
};

bool FaketimeAvailable();
