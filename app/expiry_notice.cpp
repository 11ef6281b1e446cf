/*
 * Runs the refresh noted during the hold, if any, then opens the expiry message box.
 */
#include "app/expiry_notice.h"

#include "core/messages.h"
#include "core/text_library.h"
#include "platform/main_window.h"
#include "platform/message_box.h"
#include "res/resource_ids.h"
#include "store/event_list.h"

#include <cstdio>

void ShowExpiredNotice(int /*n*/) {
  const bool held = RefreshHeld == 2;
  // Cleared before the send: while this is nonzero, OnSchedRefresh only sets it to 2 and returns.
  RefreshHeld = 0;
  if (held) SendMessageA(AfxGetMainWnd(), WM_SCHED_REFRESH, 0, 0);
  char text[256];
  std::snprintf(text, sizeof text, "%s", GetText(kOneTimeEventExpiredText));
  MessageBoxA(AfxGetMainWnd(), text, GetText(kSchedulerText), MB_ICONINFORMATION);
}
