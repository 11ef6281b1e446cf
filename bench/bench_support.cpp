#include "bench/bench_support.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

ScratchFolder::ScratchFolder(const std::string& prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a folder under " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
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
