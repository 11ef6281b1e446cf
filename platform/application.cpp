// The application object, its palette and the program's entry.
#include "platform/application.h"

#include "platform/accessibility.h"
#include "platform/messages.h"

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPalette>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace {

CWinApp* theApp = nullptr;

std::function<void()>& ProcessEndHandler() {
  static auto* handler = new std::function<void()>;
  return *handler;
}
// The process whose handler is set, and the one whose handler is running: a child between
// fork and exec has another id and runs nothing.
std::atomic<pid_t> ProcessEndOwner{0};
std::atomic<pid_t> ProcessEndRunning{0};
std::mutex& ProcessEndLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

}  // namespace

CWinApp::CWinApp(const char* appName)
    : m_pszAppName(nullptr),
      m_lpCmdLine(""),
      m_nCmdShow(SW_SHOWNORMAL),
      m_pMainWnd(nullptr),
      m_pszHelpFilePath(nullptr),
      appName_(appName ? appName : "") {
  m_pszAppName = appName_.c_str();
  theApp = this;
}

CWinApp::~CWinApp() {
  if (theApp == this) theApp = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::ExitInstance() { return 0; }

int CWinApp::Run() {
  QCoreApplication::exec();
  return ExitInstance();
}

void SetProcessEndHandler(std::function<void()> handler) {
  static bool registered = false;
  if (!registered) {
    std::atexit(RunProcessEndHandler);
    registered = true;
  }
  std::lock_guard<std::mutex> guard(ProcessEndLock());
  ProcessEndHandler() = std::move(handler);
  ProcessEndOwner = ProcessEndHandler() ? getpid() : 0;
}

void RunProcessEndHandler() {
  const pid_t self = getpid();
  if (ProcessEndOwner != self && ProcessEndRunning != self) return;
  // The toolkit's threads may each find the connection lost and end the process at once: a
  // second way out waits here until the first has run the handler.
  std::lock_guard<std::mutex> guard(ProcessEndLock());
  if (ProcessEndOwner != self) return;
  ProcessEndRunning = self;
  ProcessEndOwner = 0;
  const std::function<void()> handler = std::move(ProcessEndHandler());
  ProcessEndHandler() = nullptr;
  handler();
  ProcessEndRunning = 0;
}

CWinApp* AfxGetApp() { return theApp; }

CWnd* AfxGetMainWnd() { return theApp ? theApp->m_pMainWnd : nullptr; }

QPalette DarkPalette() {
  const QColor window(0x35, 0x35, 0x35);
  QPalette dark(window, window);
  const QColor text(0xEE, 0xEE, 0xEE);
  const QColor disabled(0x80, 0x80, 0x80);
  dark.setColor(QPalette::WindowText, text);
  dark.setColor(QPalette::ButtonText, text);
  dark.setColor(QPalette::Text, text);
  dark.setColor(QPalette::Base, QColor(0x25, 0x25, 0x25));
  dark.setColor(QPalette::AlternateBase, QColor(0x40, 0x40, 0x40));
  dark.setColor(QPalette::ToolTipBase, QColor(0x25, 0x25, 0x25));
  dark.setColor(QPalette::ToolTipText, text);
  dark.setColor(QPalette::PlaceholderText, disabled);
  dark.setColor(QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
  dark.setColor(QPalette::HighlightedText, Qt::black);
  dark.setColor(QPalette::Link, QColor(0x5A, 0xA8, 0xF0));
  dark.setColor(QPalette::LinkVisited, QColor(0xB0, 0x8C, 0xF0));
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
    dark.setColor(QPalette::Disabled, role, disabled);
  return dark;
}

int AfxWinMain(int argc, char** argv) {
  // The command line as the system hands it over: the words after the program name.
  static std::string commandLine;
  commandLine.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) commandLine += ' ';
    commandLine += argv[i];
  }
  static int qtArgc;
  qtArgc = argc;
  std::unique_ptr<QApplication> qtApp;
  if (!QCoreApplication::instance()) qtApp = std::make_unique<QApplication>(qtArgc, argv);
  // The program lives in its modal runs; closing a message box while the main window is
  // hidden must not end it.
  QGuiApplication::setQuitOnLastWindowClosed(false);
  InstallAccessibleInterfaces();
  // SCHEDULE_PALETTE=dark shows every window in a dark palette (for screenshots and for tests
  // of the look); the desktop's own palette otherwise.
  if (qgetenv("SCHEDULE_PALETTE") == "dark") QApplication::setPalette(DarkPalette());
  CWinApp* app = AfxGetApp();
  if (!app) return 0;
  app->m_lpCmdLine = commandLine.c_str();
  if (!app->InitInstance()) return app->ExitInstance();
  return app->Run();
}
