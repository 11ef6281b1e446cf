#include "app/text_library.h"
#include "engine/dispatch.h"
#include "platform/message_box.h"
#include "platform/timebase.h"
#include "platform/main_window.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <cstdio>
#include <string>

void WriteEventStatus(int n, int value) { WriteEventText(n, "status", std::to_string(value).c_str()); }

void ShowExpiredNotice(int /*n*/) {
  // While the notice is open the window runs: its list and wake-up are brought up to date first.
  const bool held = RefreshHeld == 2;
  RefreshHeld = 0;
  if (held) SendMessageA(AfxGetMainWnd(), WM_SCHED_REFRESH, 0, 0);
  char text[256];
  std::snprintf(text, sizeof text, "%s", GetText(1667));
  MessageBoxA(AfxGetMainWnd(), text, GetText(1601), MB_ICONINFORMATION);
}

void ExpirePastEvents(long long before) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  if (before != -1) {
    const std::tm fields = BreakTimeValue(static_cast<TimeValue>(before));
    now.wYear = static_cast<WORD>(fields.tm_year + 1900);
    now.wMonth = static_cast<WORD>(fields.tm_mon + 1);
    now.wDay = static_cast<WORD>(fields.tm_mday);
    now.wHour = static_cast<WORD>(fields.tm_hour);
    now.wMinute = static_cast<WORD>(fields.tm_min);
  }
  WalkEvents("frequency", [&](int n, int frequency) {
    if (frequency != 0) return;
    int status = ReadEventInt(n, "status", 1);
    int hour = ReadEventInt(n, "hour", 0);
    int minute = ReadEventInt(n, "minute", 0);
    int date = ReadEventInt(n, "date", 1);
    int month = ReadEventInt(n, "month", 1);
    int year = FullYear(ReadEventInt(n, "year", 90));
    bool expired = MomentIsEarlier(year, month, date, hour, minute, now.wYear, now.wMonth, now.wDay, now.wHour,
                                   now.wMinute);
    if (expired && status != 0) {
      ShowExpiredNotice(n);
      WriteEventText(n, "status", "0");
    }
  });
}
