// The end of the session: an XSMP client over libSM and a self-pipe for the signals.
#include "platform/session.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kWatchedSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr int kSignalCount = sizeof kWatchedSignals / sizeof kWatchedSignals[0];

// Where a log-off stands that lets the program ask.
enum class LogOff { None, WaitingForInteraction, Asking };

struct Watch {
  HWND window = nullptr;
  unsigned serial = 0;
  SmcConn session = nullptr;
  LogOff logOff = LogOff::None;
  QSocketNotifier* sessionNotifier = nullptr;
  int pipe[2] = {-1, -1};
  QSocketNotifier* notifier = nullptr;
  bool caught[kSignalCount] = {};
  struct sigaction former[kSignalCount] = {};
};

// Each watch has its own number, so that work queued for a watch that has gone does nothing.
unsigned LastSerial = 0;

// The handler is being called: a second signal meanwhile adds nothing.
bool HandlerRunning = false;

// The handler writes here; only a plain int is safe to read in it.
volatile sig_atomic_t SignalPipeWriteEnd = -1;

// SESSION_MANAGER as it was before DetachToolkitFromSession took it away.
bool SessionAddressHeld = false;
std::string HeldSessionAddress;

Watch*& Current() {
  static Watch* watch = nullptr;
  return watch;
}

std::function<void()>& TerminationHandler() {
  static std::function<void()> handler;
  return handler;
}

void EndAsByDefault(int number) {
  signal(number, SIG_DFL);
  raise(number);
}

// Ends the program as a shut-down does, without a question; the same for every way out.
void RunTerminationHandler(int signalNumber) {
  if (HandlerRunning) return;
  const std::function<void()> handler = TerminationHandler();
  if (!handler) {
    if (signalNumber) EndAsByDefault(signalNumber);
    QCoreApplication::exit(0);
    return;
  }
  HandlerRunning = true;
  handler();
  HandlerRunning = false;
}

// Runs work for the watch later from the event loop, unless the watch has gone by then. The
// session manager's callbacks come from inside libICE's message processing, which must not
// be re-entered through a question's message loop.
template <typename Work>
void Later(Watch* watch, Work work) {
  const unsigned serial = watch->serial;
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [serial, work] {
        Watch* current = Current();
        if (current && current->serial == serial) work(current);
      },
      Qt::QueuedConnection);
}

// --- The session manager ---

void SetProperty(SmcConn connection, const char* name, const char* type, std::vector<SmPropValue> values) {
  SmProp property;
  property.name = const_cast<char*>(name);
  property.type = const_cast<char*>(type);
  property.num_vals = static_cast<int>(values.size());
  property.vals = values.data();
  SmProp* properties[] = {&property};
  SmcSetProperties(connection, 1, properties);
}

SmPropValue Text(const std::string& text) { return {static_cast<int>(text.size()), const_cast<char*>(text.data())}; }

std::string UserName() {
  char buffer[4096];
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) return found->pw_name;
  return std::to_string(getuid());
}

// The properties every client gives; the restart style keeps the session manager from
// starting a second copy next to the one that the autostart entry starts.
void DescribeProgram(SmcConn connection) {
  const std::string program = QCoreApplication::applicationFilePath().toStdString();
  const std::string user = UserName();
  SetProperty(connection, SmProgram, SmARRAY8, {Text(program)});
  SetProperty(connection, SmUserID, SmARRAY8, {Text(user)});
  SetProperty(connection, SmRestartCommand, SmLISTofARRAY8, {Text(program)});
  SetProperty(connection, SmCloneCommand, SmLISTofARRAY8, {Text(program)});
  char never = SmRestartNever;
  SetProperty(connection, SmRestartStyleHint, SmCARD8, {{1, &never}});
}

// The session manager let the program talk to the user: the window decides whether the log-off
// or shut-down goes on.
void AskWhetherTheSessionMayEnd(Watch* watch) {
  if (watch->logOff != LogOff::Asking) return;  // cancelled meanwhile
  const unsigned serial = watch->serial;
  const LRESULT mayEnd = SendMessageA(watch->window, WM_QUERYENDSESSION, 0, 0);
  // The question's loop may have ended the watch, lost the session manager or seen the
  // log-off cancelled by another program.
  watch = Current();
  if (!watch || watch->serial != serial || !watch->session || watch->logOff != LogOff::Asking) return;
  watch->logOff = LogOff::None;
  SmcInteractDone(watch->session, mayEnd ? False : True);
  SmcSaveYourselfDone(watch->session, True);
}

void OnInteract(SmcConn, SmPointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->logOff != LogOff::WaitingForInteraction) return;
  watch->logOff = LogOff::Asking;
  Later(watch, AskWhetherTheSessionMayEnd);
}

void OnSaveYourself(SmcConn connection, SmPointer data, int /*saveType*/, Bool shutdown, int interactStyle,
                    Bool /*fast*/) {
  // A checkpoint: the events are on disk already, and the session goes on.
  if (!shutdown) {
    SmcSaveYourselfDone(connection, True);
    return;
  }
  // The question is a normal dialog, which only the style "any" allows. Without it the end
  // cannot be refused and comes with Die.
  auto* watch = static_cast<Watch*>(data);
  if (interactStyle == SmInteractStyleAny && SmcInteractRequest(connection, SmDialogNormal, OnInteract, data)) {
    watch->logOff = LogOff::WaitingForInteraction;
    return;
  }
  SmcSaveYourselfDone(connection, True);
}

void OnDie(SmcConn, SmPointer data) {
  Later(static_cast<Watch*>(data), [](Watch*) { RunTerminationHandler(0); });
}

void OnSaveComplete(SmcConn, SmPointer) {}
// Another program cancelled the log-off: the save ends here, and a question not yet answered
// no longer decides anything.
void OnShutdownCancelled(SmcConn connection, SmPointer data) {
  auto* watch = static_cast<Watch*>(data);
  if (watch->logOff == LogOff::None) return;
  watch->logOff = LogOff::None;
  SmcSaveYourselfDone(connection, True);
}

// libICE's own handlers end the process when the session manager goes away or misbehaves; the
// scheduler goes on without it.
void OnIceIoError(IceConn) {}
void OnIceError(IceConn, Bool, int, unsigned long, int, int, IcePointer) {}
void OnSmcError(SmcConn, Bool, int, unsigned long, int, int, SmPointer) {}

void CloseSession(Watch& watch) {
  if (watch.sessionNotifier) {
    watch.sessionNotifier->setEnabled(false);
    watch.sessionNotifier->deleteLater();
    watch.sessionNotifier = nullptr;
  }
  if (watch.session) SmcCloseConnection(watch.session, 0, nullptr);
  watch.session = nullptr;
}

void OnSessionReadable(Watch* watch) {
  if (!watch->session) return;
  IceProcessMessagesStatus status = IceProcessMessages(SmcGetIceConnection(watch->session), nullptr, nullptr);
  if (status == IceProcessMessagesConnectionClosed) {
    watch->session = nullptr;  // libICE has freed it
    CloseSession(*watch);
  } else if (status == IceProcessMessagesIOError) {
    CloseSession(*watch);
  }
}

void OpenSession(Watch& watch) {
  if (SessionAddressHeld) {
    setenv("SESSION_MANAGER", HeldSessionAddress.c_str(), 1);
    SessionAddressHeld = false;
  }
  const char* address = std::getenv("SESSION_MANAGER");
  if (!address || !*address) return;
  static bool handlersSet = false;
  if (!handlersSet) {
    IceSetIOErrorHandler(OnIceIoError);
    IceSetErrorHandler(OnIceError);
    SmcSetErrorHandler(OnSmcError);
    handlersSet = true;
  }
  SmcCallbacks callbacks{};
  callbacks.save_yourself.callback = OnSaveYourself;
  callbacks.save_yourself.client_data = &watch;
  callbacks.die.callback = OnDie;
  callbacks.die.client_data = &watch;
  callbacks.save_complete.callback = OnSaveComplete;
  callbacks.save_complete.client_data = &watch;
  callbacks.shutdown_cancelled.callback = OnShutdownCancelled;
  callbacks.shutdown_cancelled.client_data = &watch;
  char* clientId = nullptr;
  char error[256] = "";
  watch.session = SmcOpenConnection(
      const_cast<char*>(address), nullptr, SmProtoMajor, SmProtoMinor,
      SmcSaveYourselfProcMask | SmcDieProcMask | SmcSaveCompleteProcMask | SmcShutdownCancelledProcMask, &callbacks,
      nullptr, &clientId, sizeof error, error);
  std::free(clientId);
  if (!watch.session) {
    std::fprintf(stderr, "scheduler: cannot connect to the session manager: %s\n", error);
    return;
  }
  const int descriptor = IceConnectionNumber(SmcGetIceConnection(watch.session));
  fcntl(descriptor, F_SETFD, FD_CLOEXEC);  // the programs that events start are not clients
  DescribeProgram(watch.session);
  watch.sessionNotifier = new QSocketNotifier(descriptor, QSocketNotifier::Read);
  Watch* target = &watch;
  QObject::connect(watch.sessionNotifier, &QSocketNotifier::activated, watch.sessionNotifier,
                   [target] { OnSessionReadable(target); });
}

// --- The signals ---

// Only the signal's number goes through the pipe; the rest happens on the event loop.
void OnSignal(int number) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(number);
  if (SignalPipeWriteEnd >= 0) {
    ssize_t written = write(SignalPipeWriteEnd, &byte, 1);
    (void)written;  // a full pipe already holds a pending signal
  }
  errno = saved;
}

void OnSignalPipeReadable(Watch* watch) {
  unsigned char bytes[16];
  int last = 0;
  ssize_t count;
  while ((count = read(watch->pipe[0], bytes, sizeof bytes)) > 0) last = bytes[count - 1];
  if (last != 0) RunTerminationHandler(last);
}

// A starter that ignores a hang-up or the keyboard's signals (nohup, a shell's background job)
// means the program to outlive them.
bool KeepsInheritedIgnore(int number) { return number != SIGTERM; }

bool OpenSignalPipe(Watch& watch) {
  if (pipe2(watch.pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  SignalPipeWriteEnd = watch.pipe[1];
  watch.notifier = new QSocketNotifier(watch.pipe[0], QSocketNotifier::Read);
  Watch* target = &watch;
  QObject::connect(watch.notifier, &QSocketNotifier::activated, watch.notifier,
                   [target] { OnSignalPipeReadable(target); });
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int i = 0; i < kSignalCount; ++i) {
    const int number = kWatchedSignals[i];
    sigaction(number, nullptr, &watch.former[i]);
    if (KeepsInheritedIgnore(number) && watch.former[i].sa_handler == SIG_IGN) continue;
    watch.caught[i] = sigaction(number, &action, nullptr) == 0;
  }
  return true;
}

void CloseSignalPipe(Watch& watch) {
  if (watch.pipe[0] < 0) return;
  for (int i = 0; i < kSignalCount; ++i)
    if (watch.caught[i]) sigaction(kWatchedSignals[i], &watch.former[i], nullptr);
  SignalPipeWriteEnd = -1;
  watch.notifier->setEnabled(false);
  watch.notifier->deleteLater();
  close(watch.pipe[0]);
  close(watch.pipe[1]);
  watch.pipe[0] = watch.pipe[1] = -1;
}

}  // namespace

void DetachToolkitFromSession() {
  const char* address = std::getenv("SESSION_MANAGER");
  if (!address) return;
  HeldSessionAddress = address;
  SessionAddressHeld = true;
  unsetenv("SESSION_MANAGER");
}

void StartSessionWatch(HWND window) {
  StopSessionWatch();
  auto* watch = new Watch;
  watch->window = window;
  watch->serial = ++LastSerial;
  OpenSession(*watch);
  OpenSignalPipe(*watch);
  Current() = watch;
}

void StopSessionWatch() {
  Watch* watch = Current();
  if (!watch) return;
  Current() = nullptr;
  CloseSession(*watch);
  CloseSignalPipe(*watch);
  delete watch;
}

void SetTerminationHandler(std::function<void()> handler) { TerminationHandler() = std::move(handler); }

bool SessionManagerConnected() { return Current() && Current()->session; }
