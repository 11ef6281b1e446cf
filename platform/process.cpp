#include "platform/process.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

LaunchRecorder& Recorder() {
  static LaunchRecorder recorder;
  return recorder;
}

bool IsRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool StartDetached(const std::string& commandLine) {
  QStringList words = QProcess::splitCommand(QString::fromUtf8(commandLine.c_str()));
  if (words.isEmpty()) return false;
  QString program = words.takeFirst();
  return QProcess::startDetached(program, words);
}

}  // namespace

void SetLaunchRecorderForTesting(LaunchRecorder recorder) { Recorder() = std::move(recorder); }

UINT WinExec(const char* commandLine, UINT /*showCommand*/) {
  if (!commandLine) return 2;
  bool started = Recorder() ? Recorder()(commandLine) : StartDetached(commandLine);
  return started ? 33 : 2;
}

DWORD GetModuleFileNameA(void* /*module*/, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  char resolved[PATH_MAX];
  if (!::realpath("/proc/self/exe", resolved)) {
    buffer[0] = '\0';
    return 0;
  }
  std::size_t length = std::strlen(resolved);
  if (length >= size) length = size - 1;
  std::memcpy(buffer, resolved, length);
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
  char path[PATH_MAX];
  GetModuleFileNameA(nullptr, path, sizeof path);
  std::string folder(path);
  std::size_t slash = folder.rfind('/');
  return slash == std::string::npos ? std::string("./") : folder.substr(0, slash + 1);
}

HFILE OpenFile(const char* fileName, OFSTRUCT* info, UINT style) {
  if (info) std::memset(info, 0, sizeof *info);
  if (!fileName || !(style & OF_EXIST) || fileName[0] == '\0') return HFILE_ERROR;
  std::string name(fileName);
  std::string found;
  if (IsRegularFile(name)) {
    found = name;
  } else if (name.find('/') == std::string::npos) {
    std::string candidate = ProgramDirectory() + name;
    if (IsRegularFile(candidate)) found = candidate;
    const char* path = std::getenv("PATH");
    std::string directories = path ? path : "";
    std::size_t pos = 0;
    while (found.empty() && pos <= directories.size()) {
      std::size_t colon = directories.find(':', pos);
      std::string directory = directories.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
      if (!directory.empty()) {
        candidate = directory + "/" + name;
        if (IsRegularFile(candidate)) found = candidate;
      }
      if (colon == std::string::npos) break;
      pos = colon + 1;
    }
  }
  if (found.empty()) {
    if (info) info->nErrCode = 2;
    return HFILE_ERROR;
  }
  if (info) {
    info->cBytes = static_cast<BYTE>(sizeof *info > 255 ? 255 : sizeof *info);
    std::strncpy(info->szPathName, found.c_str(), sizeof info->szPathName - 1);
  }
  return 1;
}
