// The end of the session: QGuiApplication's commit request and a self-pipe for the signals.
#include "platform/session.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QSessionManager>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace {

constexpr int kWatchedSignals[] = {SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kWatchedSignals / sizeof kWatchedSignals[0];

struct Watch {
  HWND window = nullptr;
  QMetaObject::Connection commitData;
  int pipe[2] = {-1, -1};
  QSocketNotifier* notifier = nullptr;
  struct sigaction former[kSignalCount] = {};
};

// The handler is being called: a second signal meanwhile adds nothing.
bool HandlerRunning = false;

// The handler writes here; only a plain int is safe to read in it.
volatile sig_atomic_t SignalPipeWriteEnd = -1;

Watch*& Current() {
  static Watch* watch = nullptr;
  return watch;
}

std::function<void()>& TerminationHandler() {
  static std::function<void()> handler;
  return handler;
}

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

void OnCommitDataRequest(HWND window, QSessionManager& manager) {
  // The answer may ask the user, which the session manager must allow first.
  const bool interactive = manager.allowsInteraction();
  const LRESULT mayEnd = SendMessageA(window, WM_QUERYENDSESSION, 0, 0);
  if (!mayEnd && interactive) manager.cancel();
  if (interactive) manager.release();
}

void EndAsByDefault(int number) {
  signal(number, SIG_DFL);
  raise(number);
}

void OnSignalPipeReadable(Watch* watch) {
  unsigned char bytes[16];
  int last = 0;
  ssize_t count;
  while ((count = read(watch->pipe[0], bytes, sizeof bytes)) > 0) last = bytes[count - 1];
  if (last == 0 || HandlerRunning) return;
  const std::function<void()> handler = TerminationHandler();
  if (!handler) {
    EndAsByDefault(last);
    return;
  }
  HandlerRunning = true;
  handler();
  HandlerRunning = false;
}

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
  for (int i = 0; i < kSignalCount; ++i) sigaction(kWatchedSignals[i], &action, &watch.former[i]);
  return true;
}

void CloseSignalPipe(Watch& watch) {
  if (watch.pipe[0] < 0) return;
  for (int i = 0; i < kSignalCount; ++i) sigaction(kWatchedSignals[i], &watch.former[i], nullptr);
  SignalPipeWriteEnd = -1;
  watch.notifier->setEnabled(false);
  watch.notifier->deleteLater();
  close(watch.pipe[0]);
  close(watch.pipe[1]);
  watch.pipe[0] = watch.pipe[1] = -1;
}

}  // namespace

void StartSessionWatch(HWND window) {
  StopSessionWatch();
  auto* watch = new Watch;
  watch->window = window;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    watch->commitData = QObject::connect(app, &QGuiApplication::commitDataRequest, app,
                                         [window](QSessionManager& manager) { OnCommitDataRequest(window, manager); });
  }
  OpenSignalPipe(*watch);
  Current() = watch;
}

void StopSessionWatch() {
  Watch* watch = Current();
  if (!watch) return;
  Current() = nullptr;
  QObject::disconnect(watch->commitData);
  CloseSignalPipe(*watch);
  delete watch;
}

void SetTerminationHandler(std::function<void()> handler) { TerminationHandler() = std::move(handler); }
