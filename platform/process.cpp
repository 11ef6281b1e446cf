#include "platform/process.h"

#include "platform/file_rights.h"
#include "platform/program_path.h"

#include <QAbstractEventDispatcher>
#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>

#include <sched.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

extern char** environ;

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

// A process's descriptor (pidfd_open, Linux 5.3), or -1.
int OpenProcessDescriptor(pid_t pid) {
#ifdef SYS_pidfd_open
  return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
  (void)pid;
  return -1;
#endif
}

// Whether a started program's end can be waited for here: the system gives a process's
// descriptor, and this thread has an event loop to watch it.
bool CanWatchEnds() {
  static const bool descriptors = [] {
    const int descriptor = OpenProcessDescriptor(::getpid());
    if (descriptor < 0) return false;
    ::close(descriptor);
    return true;
  }();
  return descriptors && QAbstractEventDispatcher::instance() != nullptr;
}

// Started programs whose end no descriptor watches: each is waited for at the next start.
std::vector<pid_t>& Unwatched() {
  static auto* pids = new std::vector<pid_t>;
  return *pids;
}

// Takes the exit status of a started program once it has ended, so that it leaves no zombie
// behind: its descriptor becomes readable then. Nothing wakes the program before.
void WaitForEndOf(pid_t pid) {
  auto& unwatched = Unwatched();
  unwatched.erase(std::remove_if(unwatched.begin(), unwatched.end(),
                                 [](pid_t earlier) { return ::waitpid(earlier, nullptr, WNOHANG) != 0; }),
                  unwatched.end());
  const int descriptor = OpenProcessDescriptor(pid);
  if (descriptor < 0) {
    unwatched.push_back(pid);
    return;
  }
  auto* notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read);
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [notifier, descriptor, pid] {
    // Not yet (0); ended and now taken, or taken already (-1).
    if (::waitpid(pid, nullptr, WNOHANG) == 0) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(descriptor);
  });
}

// Starts program (a path) with the words after the first as its arguments, detached from the
// scheduler as a program of its own: in a session of its own, with the scheduler's
// environment, working folder and standard channels, SIGPIPE at its default and no signal
// blocked. The system starts it without copying the scheduler's memory (which a fork would
// copy the page tables of: milliseconds for a large list, and a fault at the first write of
// each page after it), and tells whether it could run it.
bool SpawnDetached(const std::string& program, const std::vector<std::string>& words) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::size_t i = 1; i < words.size(); ++i) argv.push_back(const_cast<char*>(words[i].c_str()));
  argv.push_back(nullptr);
  posix_spawnattr_t attributes;
  if (posix_spawnattr_init(&attributes) != 0) return false;
  sigset_t defaults, blocked;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&blocked);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &blocked);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  pid_t pid = -1;
  const int failed = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return false;
  WaitForEndOf(pid);
  return true;
}

bool StartDetached(const std::string& commandLine) {
  if (HasLineBreakBetweenWords(commandLine)) return false;
  std::vector<std::string> words = SplitCommandLine(commandLine);
  if (words.empty()) return false;
  // The program is the file the editor's check found (OpenFile), also beside the scheduler.
  // Where there is none, nothing could be run.
  const std::string program = FindProgramFile(words.front());
  if (program.empty()) return false;
  if (CanWatchEnds()) return SpawnDetached(program, words);
  // Else a fork (twice, so that the program is no child of the scheduler's to wait for).
  QStringList arguments;
  for (std::size_t i = 1; i < words.size(); ++i) arguments << QString::fromStdString(words[i]);
  return QProcess::startDetached(QString::fromStdString(program), arguments);
}

std::size_t LineBreaks(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }));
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

bool StartSideThread(void* (*run)(void*), void* argument, pthread_t* thread) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return false;
  cpu_set_t processors;
  const int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof processors, &processors) == 0 && CPU_COUNT(&processors) > 1 &&
      CPU_ISSET(here, &processors)) {
    CPU_CLR(here, &processors);
    pthread_attr_setaffinity_np(&attributes, sizeof processors, &processors);
  }
  const bool started = pthread_create(thread, &attributes, run, argument) == 0;
  pthread_attr_destroy(&attributes);
  return started;
}

void SetLaunchRecorderForTesting(LaunchRecorder recorder) { Recorder() = std::move(recorder); }

bool LaunchRecorderActive() { return static_cast<bool>(Recorder()); }

UINT WinExec(const char* commandLine, UINT /*showCommand*/) {
  if (!commandLine) return 2;
  bool started = Recorder() ? Recorder()(commandLine) : StartDetached(commandLine);
  return started ? 33 : 2;
}

namespace {

// Nobody but the user (or root) may change what a file or folder of these rights holds.
bool OnlyOwnerMayChange(const struct stat& info) {
  const uid_t uid = ::geteuid();
  return (info.st_uid == uid || info.st_uid == 0) && !OthersMayWrite(info, uid);
}

}  // namespace

bool CompanionProgramTrusted(const std::string& path) {
  struct stat file {};
  if (path.empty() || ::stat(path.c_str(), &file) != 0 || !S_ISREG(file.st_mode) || !OnlyOwnerMayChange(file))
    return false;
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  struct stat dir {};
  if (::stat(folder.c_str(), &dir) != 0) return false;
  // In a sticky folder only the file's owner may replace it.
  return (dir.st_mode & S_ISVTX) || OnlyOwnerMayChange(dir);
}

UINT StartCompanionProgram(const char* name, const std::string& arguments) {
  const std::string path = FindProgramFile(name);
  if (!path.empty() && !CompanionProgramTrusted(path)) {
    std::fprintf(stderr, "scheduler: %s is not started: another user could have put it there or changed it\n",
                 path.c_str());
    return 2;
  }
  // Started by its name, found again where it was found now.
  return WinExec((std::string(name) + (arguments.empty() ? "" : " " + arguments)).c_str(), SW_SHOW);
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
