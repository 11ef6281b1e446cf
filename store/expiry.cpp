#include "core/event_codes.h"
#include "core/messages.h"
#include "platform/timebase.h"
#include "platform/messages.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <cstdio>
#include <string>

void WriteEventStatus(int n, int value) { WriteEventText(n, "status", std::to_string(value).c_str()); }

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
    if (frequency != kOnce) return;
    int status = ReadEventInt(n, "status", 1);
    int hour = ReadEventInt(n, "hour", 0);
    int minute = ReadEventInt(n, "minute", 0);
    int date = ReadEventInt(n, "date", 1);
    int month = ReadEventInt(n, "month", 1);
    int year = FullYear(ReadEventInt(n, "year", 90));
    bool expired = MomentIsEarlier(year, month, date, hour, minute, now.wYear, now.wMonth, now.wDay, now.wHour,
                                   now.wMinute);
    if (expired && status != 0) {
      SendMessageA(AfxGetMainWnd(), WM_SCHED_EXPIRED, static_cast<WPARAM>(n), 0);
      WriteEventText(n, "status", "0");
    }
  });
}
