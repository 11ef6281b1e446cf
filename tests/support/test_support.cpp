/*
 * Gives the suites temporary folders, whole-file reads and writes, a copied program directory, and
 * scoped changes to the program's paths and clock. The scoped helpers make their change in the
 * constructor and undo it in the destructor. The clock reads one shared millisecond value, which
 * can be moved while the program runs.
 */
#include "support/test_support.h"

#include "core/settings.h"
#include "platform/timebase.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "scheduler-test-XXXXXX").string();
  // mkdtemp writes the name it chose over the X's, so pattern holds the real folder afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // The error_code overload reports a failed removal there instead of throwing out of a
  // destructor.
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  // A missing file reads as "", just like an empty one.
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

void CopyProgramFiles(const std::string& from, const std::string& to) {
  namespace fs = std::filesystem;
  fs::create_directories(to);
  for (const char* name : {"scheduler", "NOTIVOX.EXE", "SCHEDULE.HLP"}) {
    const fs::path file = fs::path(from) / name;
    if (fs::exists(file)) fs::copy_file(file, fs::path(to) / name);
  }
  // The window's module and the translations, in folders of their own.
  for (const char* folder : {"modules", "translations"}) {
    const fs::path files = fs::path(from) / folder;
    if (fs::exists(files)) fs::copy(files, fs::path(to) / folder, fs::copy_options::recursive);
  }
}

ProgramPathsScope::ProgramPathsScope(const std::string& folder) : oldDir_(ProgramDir) {
  SetProgramPaths(folder.c_str());
}

ProgramPathsScope::~ProgramPathsScope() { SetProgramPaths(oldDir_.c_str()); }

namespace {
// The installed clock holds its own reference, so its value outlives a later FixedClock replacing
// this pointer.
std::shared_ptr<long long> fixedNow;
}

FixedClock::FixedClock(int year, int month, int day, int hour, int minute, int second) {
  fixedNow = std::make_shared<long long>(0);
  Set(year, month, day, hour, minute, second);
  auto now = fixedNow;
  SetClockForTesting([now] { return static_cast<std::int64_t>(*now); });
}

FixedClock::~FixedClock() { SetClockForTesting(nullptr); }

long long LocalMs(int year, int month, int day, int hour, int minute, int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // With -1, mktime itself decides whether daylight saving applies.
  fields.tm_isdst = -1;
  return static_cast<long long>(std::mktime(&fields)) * 1000;
}

void FixedClock::Set(int year, int month, int day, int hour, int minute, int second) {
  *fixedNow = LocalMs(year, month, day, hour, minute, second);
}

// Set lands on whole seconds; this reaches the moments between.
void FixedClock::AdvanceMilliseconds(long long ms) { *fixedNow += ms; }
