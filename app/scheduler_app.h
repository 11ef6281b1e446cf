// The application object: one instance only, the window class, the text library, the "/h"
// and "--tray" switches, and the main window's modal run, which is the program's whole life.
#pragma once

#include "platform/dialog.h"

extern int ClassRegistered;

// The switch that starts the program hidden to the notification area, as OK hides it.
constexpr const char* kTraySwitch = "--tray";

class CSchedulerApp : public CWinApp {
public:
  CSchedulerApp();
  BOOL InitInstance() override;
  int ExitInstance() override;
};

// 1 when no other scheduler runs; 0 when one was found and asked to come to the front.
int ActivatePreviousInstance();
