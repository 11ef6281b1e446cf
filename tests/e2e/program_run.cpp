/*
 * Runs the scheduler program as a child process inside a scratch folder and hands its exit status
 * and output to the tests. Each launch builds its environment afresh in two steps: Environment
 * gives the isolated session with the test's own changes, and WithClock adds the fake time. Start
 * keeps one long-lived process in process_, which Running, Terminate, EndWithSignal and the
 * destructor act on. The other launches use local processes and end them before returning, so they
 * can run beside it.
 */
#include "e2e/program_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

namespace fs = std::filesystem;

ProgramRun::ProgramRun(const std::string& folder) : folder_(folder) {
  CopyProgramFiles(SCHEDULER_BIN_DIR, Dir());
  fs::create_directories(dir_.File("runtime"));
  // The mode is replaced, leaving access to the owner alone, as a runtime directory must have.
  fs::permissions(dir_.File("runtime"), fs::perms::owner_all);
  fs::create_directories(dir_.File("config"));
}

// A program the test left running is killed and waited for here, before the members go. process_
// is declared after dir_ and so is destroyed first.
ProgramRun::~ProgramRun() {
  if (process_.state() != QProcess::NotRunning) {
    process_.kill();
    process_.waitForFinished(5000);
  }
}

void ProgramRun::WriteIni(const std::string& content) { WriteFile(Ini(), content); }

// Takes effect at the next launch, not in a running program. When a name is set twice the later
// value wins, since the pairs are inserted in order.
void ProgramRun::SetEnv(const std::string& name, const std::string& value) { extraEnv_.emplace_back(name, value); }

QProcessEnvironment ProgramRun::Environment() const {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("SCHEDULE_DRIVER", "simulated");
  env.insert("SCHEDULE_DRIVER_LOG", QString::fromStdString(DriverLog()));
  env.insert("SCHEDULE_UNATTENDED", QString::fromStdString(MessageLog()));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_.File("runtime")));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir_.File("config")));
  env.insert("XDG_STATE_HOME", QString::fromStdString(dir_.File("state")));
  env.insert("LC_ALL", "C");
  env.insert("TZ", "UTC");
  // No buses: the run must not reach the desktop's session or the system's logind.
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
  // Nor the desktop's session manager, unless the test gives one.
  env.remove("SESSION_MANAGER");
  // The test's values come after the fixed ones so that they can replace them, and the removals
  // come last: a name given to both SetEnv and UnsetEnv is absent.
  for (const auto& [name, value] : extraEnv_) env.insert(QString::fromStdString(name), QString::fromStdString(value));
  for (const std::string& name : unsetEnv_) env.remove(QString::fromStdString(name));
  return env;
}

namespace {

// libfaketime, preloaded into the program itself (not through the faketime wrapper, which
// stays the parent and would not pass SIGTERM on). The clock starts at the given moment and
// runs on at normal speed.
std::string FaketimeLibrary() {
  // The first path that exists is taken; an empty result means no library was found, which is what
  // FaketimeAvailable reports.
  for (const char* path :
       {"/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1",
        "/usr/lib/aarch64-linux-gnu/faketime/libfaketimeMT.so.1", "/usr/lib/faketime/libfaketimeMT.so.1"})
    if (fs::exists(path)) return path;
  return "";
}

QProcessEnvironment WithClock(QProcessEnvironment env, const std::string& clock) {
  env.insert("LD_PRELOAD", QString::fromStdString(FaketimeLibrary()));
  // Files keep their true times: with faked ones, the fonts' configuration library finds the
  // system's font caches older than their folders and writes them again with those times, and
  // the next program on the true clock spends some 150 ms building them anew.
  env.insert("NO_FAKE_STAT", "1");
  // A run whose clock a test sets while it runs reads it from this file (FAKETIME would win).
  if (env.contains("FAKETIME_TIMESTAMP_FILE")) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // program starts. Every launch with this variable writes the file again, which also moves the
    // clock of a program already reading it.
    std::ofstream(env.value("FAKETIME_TIMESTAMP_FILE").toStdString()) << "@" << clock << "\n";
    // Without this the library would go on using a cached setting for a while after the file
    // changes.
    env.insert("FAKETIME_NO_CACHE", "1");
    return env;
  }
  // The "@" makes the clock start at this moment and advance; a bare date would freeze it there.
  env.insert("FAKETIME", QString::fromStdString("@" + clock));
  env.insert("FAKETIME_NO_CACHE", "1");
  return env;
}

}  // namespace

void ProgramRun::Start(const std::string& clock, const std::vector<std::string>& arguments) {
  QStringList args;
  for (const std::string& argument : arguments) args << QString::fromStdString(argument);
  process_.setProcessEnvironment(WithClock(Environment(), clock));
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.setStandardOutputFile(QString::fromStdString(dir_.File("stdout.log")));
  process_.start(QString::fromStdString(Dir() + "scheduler"), args);
  // This waits only until the process exists. Whatever the program does afterwards, such as
  // opening its window, has to be polled for with WaitFor.
  process_.waitForStarted(10000);
}

// The second process gets the same session folders as the one from Start, so the two can find each
// other. It stays local, leaving process_ untouched.
int ProgramRun::StartAgainAndWait(const std::string& clock, int timeoutMs) {
  QProcess second;
  second.setProcessEnvironment(WithClock(Environment(), clock));
  second.start(QString::fromStdString(Dir() + "scheduler"), {});
  if (!second.waitForFinished(timeoutMs)) {
    second.kill();
    second.waitForFinished(2000);
    return -1;
  }
  return second.exitCode();
}

ProgramRun::CommandResult ProgramRun::Command(const std::string& clock, const std::vector<std::string>& arguments,
                                              const std::vector<std::pair<std::string, std::string>>& env) {
  QProcessEnvironment environment = WithClock(Environment(), clock);
  // A command needs no display: none is given.
  environment.remove("QT_QPA_PLATFORM");
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  // Inserted last, so these win over SetEnv, UnsetEnv and the removals above. WithClock has
  // already run and does not see them.
  for (const auto& [name, value] : env) environment.insert(QString::fromStdString(name), QString::fromStdString(value));
  QStringList args;
  for (const std::string& argument : arguments) args << QString::fromStdString(argument);
  QProcess command;
  command.setProcessEnvironment(environment);
  command.start(QString::fromStdString(Dir() + "scheduler"), args);
  CommandResult result;
  if (!command.waitForFinished(20000)) {
    command.kill();
    command.waitForFinished(2000);
    return result;
  }
  // An exit code means something only after a normal exit, so a crash is reported as -1, like a
  // timeout.
  result.status = command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
  result.out = command.readAllStandardOutput().toStdString();
  result.error = command.readAllStandardError().toStdString();
  return result;
}

std::vector<ProgramRun::CommandResult> ProgramRun::Commands(const std::string& clock,
                                                            const std::vector<std::vector<std::string>>& commands) {
  QProcessEnvironment environment = WithClock(Environment(), clock);
  environment.remove("QT_QPA_PLATFORM");
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  // QProcess can be neither copied nor moved, so the vector holds pointers. All commands are
  // started before the first wait, which lets them overlap.
  std::vector<std::unique_ptr<QProcess>> processes;
  for (const std::vector<std::string>& arguments : commands) {
    QStringList args;
    for (const std::string& argument : arguments) args << QString::fromStdString(argument);
    processes.push_back(std::make_unique<QProcess>());
    processes.back()->setProcessEnvironment(environment);
    processes.back()->start(QString::fromStdString(Dir() + "scheduler"), args);
  }
  // Sized beforehand so that results[i] belongs to commands[i]; a command that times out keeps the
  // default status of -1 and empty texts.
  std::vector<CommandResult> results(processes.size());
  for (std::size_t i = 0; i < processes.size(); ++i) {
    QProcess& command = *processes[i];
    if (!command.waitForFinished(60000)) {
      command.kill();
      command.waitForFinished(2000);
      continue;
    }
    results[i].status = command.exitStatus() == QProcess::NormalExit ? command.exitCode() : -1;
    results[i].out = command.readAllStandardOutput().toStdString();
    results[i].error = command.readAllStandardError().toStdString();
  }
  return results;
}

bool ProgramRun::Running() { return process_.state() != QProcess::NotRunning; }

bool ProgramRun::Terminate() {
  // The check also guards the call below: processId() is 0 for an ended process, and kill with 0
  // would signal the test's own process group.
  if (process_.state() == QProcess::NotRunning) return true;
  ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
  return process_.waitForFinished(10000);
}

// Unlike Terminate, this returns false when the program had already ended. It holds only if the
// program handles the signal and exits by itself, as death by the signal counts as a crash exit.
bool ProgramRun::EndWithSignal(int number) {
  if (process_.state() == QProcess::NotRunning) return false;
  ::kill(static_cast<pid_t>(process_.processId()), number);
  return process_.waitForFinished(10000) && process_.exitStatus() == QProcess::NormalExit;
}

bool ProgramRun::WaitFor(const std::function<bool()>& check, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < timeoutMs) {
    if (check()) return true;
    // Lets this process handle its own Qt events, including news of the child's end, while it
    // waits.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(100);
  }
  // A last look catches a condition that came true during the final sleep. With a timeout of 0 the
  // loop is skipped and this is the only check.
  return check();
}

// A file that does not exist yet gives an empty list, so a log can be polled before the program
// has created it.
std::vector<std::string> ProgramRun::Lines(const std::string& path) const {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool FaketimeAvailable() { return !FaketimeLibrary().empty(); }
