// The application object CWinApp and the program's entry.
#pragma once

#include "platform/win_types.h"

#include <functional>
#include <string>

class CWnd;
class QPalette;

// The application object; exactly one exists.
class CWinApp {
public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();
  virtual int ExitInstance();  // the process exit code
  // The event loop until the application quits, then ExitInstance.
  virtual int Run();

  const char* m_pszAppName;
  const char* m_lpCmdLine;  // the command line after the program name, words joined by blanks
  int m_nCmdShow;           // SW_SHOWNORMAL unless the program changes it
  CWnd* m_pMainWnd;
  const char* m_pszHelpFilePath;

private:
  std::string appName_;
};

CWinApp* AfxGetApp();

// A dark palette in the style's own tones, which SCHEDULE_PALETTE=dark gives every window.
QPalette DarkPalette();

// Work that must run however the process ends while it is set, once: at exit(), which the
// toolkit calls when the X server goes away, and at the toolkit's _exit() when the Wayland
// compositor goes away (the program's own _exit, app/main.cpp, runs it first). Only in the
// process that set it: a child between fork and exec runs nothing. An empty function clears it.
void SetProcessEndHandler(std::function<void()> handler);
// Runs the handler when one is set in this process, and clears it.
void RunProcessEndHandler();

// The program's entry: makes the QApplication when there is none, fills the command line,
// then InitInstance; FALSE -> ExitInstance, else Run. Returns the exit code.
int AfxWinMain(int argc, char** argv);
