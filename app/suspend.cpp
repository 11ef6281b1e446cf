// The suspend that a due suspend event asks for: handed to the fast-suspend program when it is
// in charge, else confirmed by a one-minute countdown and then sent two seconds later by the
// main window's timer 5.
#include "app/countdown_dlg.h"

#include "core/messages.h"
#include "platform/main_window.h"
#include "platform/window.h"
#include "power/power_driver.h"

namespace {

constexpr DWORD FastSuspendBits = 0xF;
constexpr const char* FastSuspendTitle = " Zephyr Wake";
// What the fast-suspend program takes as a request to suspend.
constexpr UINT FastSuspendRequest = WM_USER + 100;
constexpr UINT SuspendDelay = 2000;

}  // namespace

void StartSuspend() {
  if (QueryFastSuspend() & FastSuspendBits) {
    // Its program suspends the computer its own way; without its window the request is dropped.
    if (HWND fastSuspend = FindWindowA(nullptr, FastSuspendTitle)) PostMessageA(fastSuspend, FastSuspendRequest, 0, 0);
    return;
  }
  SuspendConfirmed = 0;
  CCountdownDlg countdown;
  countdown.DoModal();
  if (SuspendConfirmed == 1) SetTimer(AfxGetMainWnd(), SuspendTimer, SuspendDelay, nullptr);
}
