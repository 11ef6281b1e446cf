/*
 * Creates and removes scratch folders, keeps the figures and failures of a run in two process-wide
 * maps, and supplies repetition counts and a process's memory use.
 */
#include "bench/bench_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

ScratchFolder::ScratchFolder(const std::string& prefix) {
  // mkdtemp overwrites the six X's in place, so the string must be writable and ends up as the
  // real path.
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder under " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // With an error code, a failed removal is ignored instead of throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::map<std::string, BenchFigure>& BenchFigures() {
  static std::map<std::string, BenchFigure> figures;
  return figures;
}

std::map<std::string, std::string>& BenchFailures() {
  static std::map<std::string, std::string> failures;
  return failures;
}

int RepetitionsAt(int count) {
  if (count >= 100000) return 1;
  if (count >= 10000) return 3;
  return 5;
}

double ResidentBytes(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;  // given in kB
  return 0;
}
