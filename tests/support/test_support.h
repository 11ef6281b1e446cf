// Small helpers shared by the suites.
#pragma once

#include <string>

// A fresh temporary folder, removed with its contents when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // path() + "/" + name
  std::string File(const std::string& name) const;

private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// Copies a program directory as the build makes it (the scheduler, its message program, its
// help file and the translations, those that are there) from folder from into folder to.
void CopyProgramFiles(const std::string& from, const std::string& to);

// Points IniPath, ProgramDir and HelpPath at a folder (and back at the old values when the
// object goes).
class ProgramPathsScope {
public:
  explicit ProgramPathsScope(const std::string& folder);
  ~ProgramPathsScope();

private:
  std::string oldDir_;
};

// Epoch milliseconds of a local wall-clock moment, as mktime with the daylight-saving flag -1
// gives it (for moments that occur once).
long long LocalMs(int year, int month, int day, int hour, int minute, int second = 0);

// Replaces the clock by a fixed local moment (seconds and milliseconds too) until the object
// goes; Set moves it.
class FixedClock {
public:
  FixedClock(int year, int month, int day, int hour, int minute, int second = 0);
  ~FixedClock();
  void Set(int year, int month, int day, int hour, int minute, int second = 0);
  void AdvanceMilliseconds(long long ms);
};
