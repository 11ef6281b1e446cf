#include "platform/process.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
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

// A bare name is looked for as a shell does: a file of that name that may not be run does
// not hide a program of the same name further on.
bool IsRunnableFile(const std::string& path) { return IsRegularFile(path) && ::access(path.c_str(), X_OK) == 0; }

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

bool StartDetached(const std::string& commandLine) {
  if (HasLineBreakBetweenWords(commandLine)) return false;
  std::vector<std::string> words = SplitCommandLine(commandLine);
  if (words.empty()) return false;
  // The program is the file the editor's check found (OpenFile), also beside the scheduler.
  std::string program = FindProgramFile(words.front());
  if (program.empty()) program = words.front();
  QStringList arguments;
  for (std::size_t i = 1; i < words.size(); ++i) arguments << QString::fromStdString(words[i]);
  return QProcess::startDetached(QString::fromStdString(program), arguments);
}

std::size_t LineBreaks(const std::string& text) {
  return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }));
}

}  // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> words;
  for (const QString& word : QProcess::splitCommand(QString::fromUtf8(commandLine.c_str())))
    words.push_back(word.toStdString());
  return words;
}

bool HasLineBreakBetweenWords(const std::string& commandLine) {
  // A line break before the first word or after the last one separates nothing.
  const char* blanks = " \t\r\n";
  std::size_t first = commandLine.find_first_not_of(blanks);
  if (first == std::string::npos) return false;
  const std::string line = commandLine.substr(first, commandLine.find_last_not_of(blanks) - first + 1);
  std::size_t total = LineBreaks(line);
  if (total == 0) return false;
  std::size_t inWords = 0;
  for (const std::string& word : SplitCommandLine(line)) inWords += LineBreaks(word);
  return inWords < total;
}

std::string QuoteCommandWord(const std::string& word) {
  // Whatever the splitter takes for a blank (tabs, line breaks, the no-break space ...) or a
  // quote makes the word need quotes.
  if (SplitCommandLine(word) == std::vector<std::string>{word}) return word;
  std::string quoted = "\"";
  for (char c : word) quoted += c == '"' ? std::string("\"\"\"") : std::string(1, c);
  return quoted + "\"";
}

void SetLaunchRecorderForTesting(LaunchRecorder recorder) { Recorder() = std::move(recorder); }

UINT WinExec(const char* commandLine, UINT /*showCommand*/) {
  if (!commandLine) return 2;
  bool started = Recorder() ? Recorder()(commandLine) : StartDetached(commandLine);
  return started ? 33 : 2;
}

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

std::string FindProgramFile(const std::string& name) {
  if (name.empty()) return "";
  if (name.find('/') != std::string::npos) return IsRegularFile(name) ? name : "";
  std::string candidate = ProgramDirectory() + name;
  if (IsRunnableFile(candidate)) return candidate;
  const char* path = std::getenv("PATH");
  std::string directories = path ? path : "";
  std::size_t pos = 0;
  while (pos <= directories.size()) {
    std::size_t colon = directories.find(':', pos);
    std::string directory = directories.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
    // An empty entry would mean the working folder, which a bare name is never taken from.
    if (!directory.empty()) {
      candidate = directory + "/" + name;
      if (IsRunnableFile(candidate)) return candidate;
    }
    if (colon == std::string::npos) break;
    pos = colon + 1;
  }
  return "";
}

HFILE OpenFile(const char* fileName, OFSTRUCT* info, UINT style) {
  if (info) std::memset(info, 0, sizeof *info);
  if (!fileName || !(style & OF_EXIST) || fileName[0] == '\0') return HFILE_ERROR;
  std::string found = FindProgramFile(fileName);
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
