// The real main window run in process: the program's state at its start values, SCHEDULE.INI
// and the planner library in a temporary folder, no locale and no settings file, the simulated
// power driver, no program started and every message box answered OK unless the suite plays
// the user otherwise.
#pragma once

#include "app/scheduler_dlg.h"
#include "companions/power_driver/simulated_driver.h"
#include "platform/dialog.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "res/templates.h"
#include "support/program_state.h"
#include "support/test_support.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

class MainWindowFixture : public ProgramStateFixture {
protected:
  MainWindowFixture() {
    // The program's own date and time conventions: no locale, no settings file.
    setenv("LC_ALL", "C", 1);
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    RegisterProgramResources();
    SetProgramDirectoryForTesting(dir.path());
    SetLaunchRecorderForTesting([](const std::string&) { return true; });
    SetMessageBoxResponderForTesting([](const std::string&, const std::string&, UINT) { return IDOK; });
    driver = RegisterSimulatedPowerDriver();
  }
  ~MainWindowFixture() override { app.m_pMainWnd = nullptr; }

  std::string Ini() const { return dir.File("SCHEDULE.INI"); }
  void WriteIni(const std::string& content) { WriteFile(Ini(), content); }

  // Runs the main window in its modal run as the program's main window; hook runs for every
  // modal run that starts meanwhile, the main window's (template 102) included. Returns the
  // main window's result.
  INT_PTR RunMainWindow(const std::function<void(CDialog&)>& hook) {
    SetModalRunHookForTesting(hook);
    CSchedulerDlg window;
    app.m_pMainWnd = &window;
    INT_PTR result = window.DoModal();
    app.m_pMainWnd = nullptr;
    SetModalRunHookForTesting(nullptr);
    return result;
  }

  CWinApp app;
  TempDir dir;
  std::shared_ptr<SimulatedPowerDriver> driver;
};
