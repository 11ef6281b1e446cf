#include "platform/program_path.h"

#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// The program file's path as the kernel names it now. Once the file has been replaced or
// removed, /proc/self/exe names "PATH (deleted)" and realpath fails; the folder is still
// PATH's.
std::string ReadOwnPath() {
  char resolved[PATH_MAX];
  if (::realpath("/proc/self/exe", resolved)) return resolved;
  char link[PATH_MAX];
  ssize_t length = ::readlink("/proc/self/exe", link, sizeof link - 1);
  if (length <= 0) return "";
  std::string path(link, static_cast<std::size_t>(length));
  const std::string deleted = " (deleted)";
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.erase(path.size() - deleted.size());
  return path;
}

// Read once, the first time it is asked for; OwnPathAtLoad below asks while the program is
// loaded, before main, so an update that replaces the file later moves nothing: the events,
// the planner's file, the help and the message program stay in the folder the program was
// started from.
const std::string& OwnPath() {
  static const std::string path = ReadOwnPath();
  return path;
}

[[maybe_unused]] const bool OwnPathAtLoad = !OwnPath().empty();

}  // namespace

DWORD GetModuleFileNameA(void* /*module*/, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  const std::string& path = OwnPath();
  std::size_t length = std::min<std::size_t>(path.size(), size - 1);
  std::memcpy(buffer, path.data(), length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

namespace {

std::string& ProgramDirectoryOverride() {
  static std::string folder;
  return folder;
}

}  // namespace

void SetProgramDirectoryForTesting(const std::string& folder) {
  ProgramDirectoryOverride() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string ProgramDirectory() {
  if (!ProgramDirectoryOverride().empty()) return ProgramDirectoryOverride();
  const std::string& path = OwnPath();
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}
