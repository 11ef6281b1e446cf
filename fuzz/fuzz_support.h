// Shared by the fuzz targets: a scratch folder for the file under test, and a check that ends
// the run loudly when a property of the code does not hold.
#pragma once

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzz {

// A folder of its own per process, inside FUZZ_SCRATCH when it is set (scripts/fuzz.sh
// removes that one at the end, also after workers that were stopped), else on tmpfs where there
// is one, so that the writes' fsync costs nothing; removed when the process ends normally.
inline const std::string& ScratchFolder() {
  static const std::string folder = [] {
    const char* given = std::getenv("FUZZ_SCRATCH");
    std::string base = given && *given ? given : access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string pattern = base + "/scheduler-fuzz-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    static std::string removeAtExit;
    removeAtExit = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(removeAtExit, ignored);
    });
    return pattern;
  }();
  return folder;
}

// Replaces the file by a new one (a new inode), as every writer of the profile layer does, so
// a reader can never take it for the version it read before.
inline void ReplaceFile(const std::string& path, const std::string& content) {
  std::string temporary = path + ".new";
  std::FILE* out = std::fopen(temporary.c_str(), "wb");
  if (!out) std::abort();
  if (!content.empty() && std::fwrite(content.data(), 1, content.size(), out) != content.size()) std::abort();
  std::fclose(out);
  if (std::rename(temporary.c_str(), path.c_str()) != 0) std::abort();
}

[[noreturn]] inline void Fail(const char* what, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::abort();
}

}  // namespace fuzz

#define FUZZ_CHECK(condition)                                       \
  do {                                                              \
    if (!(condition)) ::fuzz::Fail(#condition, __FILE__, __LINE__); \
  } while (0)
