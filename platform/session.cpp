// The end of the session: an XSMP client over libSM and a self-pipe for the signals.
#include "platform/session.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QVariantMap>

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

class PortalMonitor;

struct Watch {
  HWND window = nullptr;
  PortalMonitor* portal = nullptr;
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

// --- The desktop portal ---

const char kPortalConnection[] = "scheduler-session-portal";
const char kPortalService[] = "org.freedesktop.portal.Desktop";
const char kPortalPath[] = "/org/freedesktop/portal/desktop";
const char kInhibitInterface[] = "org.freedesktop.portal.Inhibit";
const char kRequestInterface[] = "org.freedesktop.portal.Request";
// The portal's session states, and its inhibit flag for a log-off.
constexpr uint kSessionRunning = 1;
constexpr uint kSessionQueryEnd = 2;
constexpr uint kSessionEnding = 3;
constexpr uint kInhibitLogout = 1;

void AskPortalWhetherTheSessionMayEnd(Watch* watch);

// The desktop portal's view of the session, where no session manager speaks XSMP (the
// Wayland desktops): its monitor tells of a log-off coming (query-end), and an inhibitor
// holds the log-off back while the user is asked, as the XSMP question does. A "yes" lets
// the inhibitor go at once; a "no" keeps it until the session runs on (the user called the
// log-off off in the desktop's dialog, which shows the inhibitor's reason). A log-off that
// goes on all the same ends the program without a question.
class PortalMonitor : public QObject {
  Q_OBJECT

public:
  explicit PortalMonitor(Watch* watch) : watch_(watch) {}

  void Start() {
    bus_ = QDBusConnection::connectToBus(QDBusConnection::SessionBus, kPortalConnection);
    if (!bus_.isConnected()) return;
    const QString token = QStringLiteral("scheduler_monitor");
    sessionHandle_ = ObjectPath("session", token);
    // The answer comes as a signal on the request's object: listened for before it is asked.
    bus_.connect(kPortalService, ObjectPath("request", token), kRequestInterface, "Response", this,
                 SLOT(OnMonitorResponse(uint, QVariantMap)));
    bus_.connect(kPortalService, kPortalPath, kInhibitInterface, "StateChanged", this,
                 SLOT(OnStateChanged(QDBusObjectPath, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInhibitInterface, "CreateMonitor");
    call << QString() << QVariantMap{{"handle_token", token}, {"session_handle_token", token}};
    bus_.asyncCall(call);
  }
  void Stop() {
    ReleaseInhibitor();
    if (bus_.isConnected()) {
      QDBusMessage close =
          QDBusMessage::createMethodCall(kPortalService, sessionHandle_, "org.freedesktop.portal.Session", "Close");
      bus_.call(close, QDBus::NoBlock);
    }
    QDBusConnection::disconnectFromBus(kPortalConnection);
  }

  // The question's answer: "yes" lets the log-off go on, "no" keeps holding it back.
  void Answered(bool mayEnd) {
    asking_ = false;
    if (mayEnd) ReleaseInhibitor();
  }

public slots:
  void OnMonitorResponse(uint response, const QVariantMap& results) {
    if (response != 0) return;
    const QVariant handle = results.value("session_handle");
    const QString path =
        handle.canConvert<QDBusObjectPath>() ? qvariant_cast<QDBusObjectPath>(handle).path() : handle.toString();
    if (!path.isEmpty()) sessionHandle_ = path;
  }

  void OnStateChanged(const QDBusObjectPath& session, const QVariantMap& state) {
    if (session.path() != sessionHandle_) return;
    const uint sessionState = state.value("session-state").toUInt();
    if (sessionState == kSessionQueryEnd) {
      OnQueryEnd();
    } else if (sessionState == kSessionRunning) {
      queryEnd_ = false;
      ReleaseInhibitor();
    } else if (sessionState == kSessionEnding) {
      Acknowledge();
      ReleaseInhibitor();
      Watch* watch = watch_;
      Later(watch, [](Watch*) { RunTerminationHandler(0); });
    }
  }

private:
  // The portal's object paths of this client: /org/freedesktop/portal/desktop/KIND/SENDER/TOKEN,
  // the sender being the connection's unique name without ':' and with '.' as '_'.
  QString ObjectPath(const char* kind, const QString& token) const {
    QString sender = bus_.baseService();
    sender.remove(0, 1).replace('.', '_');
    return QString::fromLatin1(kPortalPath) + '/' + kind + '/' + sender + '/' + token;
  }

  void OnQueryEnd() {
    if (queryEnd_) {
      Acknowledge();
      return;
    }
    queryEnd_ = true;
    // A session manager that speaks XSMP asks through its own protocol.
    if (watch_->session) {
      Acknowledge();
      return;
    }
    // Held back first, then acknowledged, then asked: the desktop waits for the question.
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInhibitInterface, "Inhibit");
    call << QString() << kInhibitLogout
         << QVariantMap{{"reason", QStringLiteral("Events are scheduled: the scheduler asks whether to stop them")}};
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* answered) {
      QDBusPendingReply<QDBusObjectPath> reply = *answered;
      answered->deleteLater();
      if (!reply.isError()) inhibitor_ = reply.value().path();
      Acknowledge();
      if (asking_) return;
      asking_ = true;
      Later(watch_, AskPortalWhetherTheSessionMayEnd);
    });
  }

  void Acknowledge() {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kInhibitInterface, "QueryEndResponse");
    call << QDBusObjectPath(sessionHandle_);
    bus_.call(call, QDBus::NoBlock);
  }

  void ReleaseInhibitor() {
    if (inhibitor_.isEmpty() || !bus_.isConnected()) return;
    QDBusMessage close = QDBusMessage::createMethodCall(kPortalService, inhibitor_, kRequestInterface, "Close");
    bus_.call(close, QDBus::NoBlock);
    inhibitor_.clear();
  }

  Watch* watch_;
  QDBusConnection bus_{QString()};
  QString sessionHandle_;
  QString inhibitor_;
  bool queryEnd_ = false;
  bool asking_ = false;
};

void AskPortalWhetherTheSessionMayEnd(Watch* watch) {
  const unsigned serial = watch->serial;
  const LRESULT mayEnd = SendMessageA(watch->window, WM_QUERYENDSESSION, 0, 0);
  watch = Current();
  if (!watch || watch->serial != serial || !watch->portal) return;
  watch->portal->Answered(mayEnd != 0);
}

void OpenPortal(Watch& watch) {
  watch.portal = new PortalMonitor(&watch);
  watch.portal->Start();
}

void ClosePortal(Watch& watch) {
  if (!watch.portal) return;
  watch.portal->Stop();
  delete watch.portal;
  watch.portal = nullptr;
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
  OpenPortal(*watch);
  OpenSignalPipe(*watch);
  Current() = watch;
}

void StopSessionWatch() {
  Watch* watch = Current();
  if (!watch) return;
  Current() = nullptr;
  CloseSession(*watch);
  ClosePortal(*watch);
  CloseSignalPipe(*watch);
  delete watch;
}

void SetTerminationHandler(std::function<void()> handler) { TerminationHandler() = std::move(handler); }

bool SessionManagerConnected() { return Current() && Current()->session; }

#include "session.moc"
