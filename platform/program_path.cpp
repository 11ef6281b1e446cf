#include "platform/program_path.h"

#include "platform/file_rights.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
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

namespace {

constexpr char kEventFileName[] = "SCHEDULE.INI";
constexpr char kHelpFileName[] = "SCHEDULE.HLP";

std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

enum class Ownership {
  Missing,      // no such folder: nothing to decide on
  Others,       // someone else's, or the system's
  OwnUnusable,  // the user's, but not writable by the user, or writable by others too
  Own,
};

Ownership OwnershipOf(const std::string& folder) {
  // The distribution's tree is the system's, also for root, who owns it: no user's events
  // belong among a package's files.
  if (folder.rfind("/usr/", 0) == 0) return Ownership::Others;
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) return Ownership::Missing;
  if (!S_ISDIR(info.st_mode)) return Ownership::Others;
  const uid_t uid = ::geteuid();
  if (info.st_uid != uid) return Ownership::Others;
  const bool othersMayWrite = OthersMayWrite(info, uid);
  // The mode bit for root too, who passes every permission check; the access check for a
  // read-only file system.
  const bool writable = (info.st_mode & S_IWUSR) != 0 && ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0;
  return writable && !othersMayWrite ? Ownership::Own : Ownership::OwnUnusable;
}

// Makes the user's event folder, and each folder above it that is missing, with mode 0700, and
// an empty event file of mode 0600 in it. Failures are left to the first write, which names
// the file and the cause.
void PrepareUserEventFolder(const std::string& folder) {
  for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (::mkdir(part.c_str(), 0700) == 0) ::chmod(part.c_str(), 0700);  // whatever the umask
  }
  const std::string file = folder + kEventFileName;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::fchmod(fd, 0600);
  ::close(fd);
}

}  // namespace

std::string UserEventFolder() {
  std::string base;
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is not valid and is ignored, as the base directory rules say.
  if (data && data[0] == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    std::string folder = home && home[0] == '/' ? home : "";
    if (folder.empty())
      if (const passwd* entry = ::getpwuid(::geteuid()))
        if (entry->pw_dir && entry->pw_dir[0] == '/') folder = entry->pw_dir;
    if (folder.empty()) return std::string();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    base = (folder == "/" ? std::string() : folder) + "/.local/share";
  }
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  return (base == "/" ? std::string() : base) + "/scheduler/";
}

std::string EventFileFolder(const std::string& programFolder) {
  const std::string folder = WithSlash(programFolder);
  switch (OwnershipOf(folder)) {
    case Ownership::Missing:
    case Ownership::Own: return folder;
    case Ownership::OwnUnusable:
      if (IsFile(folder + kEventFileName)) return folder;
      break;
    case Ownership::Others: break;
  }
  const std::string user = UserEventFolder();
  return user.empty() ? folder : user;
}

std::string EventFileOf(const std::string& programFolder) {
  const std::string folder = EventFileFolder(programFolder);
  if (folder != WithSlash(programFolder)) PrepareUserEventFolder(folder);
  return folder + kEventFileName;
}

std::string EventFilePath() { return EventFileOf(ProgramDirectory()); }

std::string ProgramDataFolder(const std::string& programFolder) {
  const std::string folder = WithSlash(programFolder);
  if (IsFile(folder + kHelpFileName)) return folder;
  // PREFIX/lib/scheduler/ gives PREFIX/share/scheduler/.
  std::size_t end = folder.size() - 1;
  for (int up = 0; up < 2; ++up) {
    if (end == 0) return folder;
    end = folder.rfind('/', end - 1);
    if (end == std::string::npos) return folder;
  }
  const std::string share = folder.substr(0, end + 1) + "share/scheduler/";
  return IsFile(share + kHelpFileName) ? share : folder;
}

std::string ProgramDataDirectory() { return ProgramDataFolder(ProgramDirectory()); }
