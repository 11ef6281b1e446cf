#include "engine/dispatch.h"

#include "engine/actions.h"
#include "engine/calendar.h"
#include "engine/next_occurrence.h"
#include "platform/main_window.h"
#include "platform/window.h"
#include "store/event_store.h"

#include <string>

TimeValue* LastCheckTime = nullptr;
int CatchUpRun = 0;

void ReplaceLastCheckTime(TimeValue value) {
  delete LastCheckTime;
  LastCheckTime = new TimeValue(value);
}

UINT TickPeriod(int second) { return static_cast<UINT>(61000 - 1000 * second); }

void TickScan() {
  if (NextEventMoment.month == 0) return;
  TimeValue due = MomentToTimeValue(NextEventMoment);
  TimeValue now = CurrentTimeValue();
  if (LastCheckTime && *LastCheckTime <= due && due <= now) DispatchDueEvents();
}

void DispatchDueEvents() {
  TimeValue lastCheck = LastCheckTime ? *LastCheckTime : CurrentTimeValue();
  std::tm fields = BreakTimeValue(lastCheck);
  EventMoment ref{static_cast<std::uint32_t>(fields.tm_mon + 1), static_cast<std::uint32_t>(fields.tm_mday),
                  static_cast<std::uint32_t>(fields.tm_year + 1900), static_cast<std::uint32_t>(fields.tm_hour),
                  static_cast<std::uint32_t>(fields.tm_min)};
  std::uint32_t weekday = static_cast<std::uint32_t>(fields.tm_wday);
  TimeValue now = CurrentTimeValue();
  int suspendRequested = 0;

  WalkEvents("Frequency", [&](int n, int frequency) {
    int status = ReadEventInt(n, "status", 1);
    EventMoment moment = NextMomentOf(EventSection(n), frequency, ref, weekday);
    TimeValue due = FrequencyHasRule(frequency) ? MomentToTimeValue(moment) : -1;
    // A moment that cannot be represented (-1) is never due.
    if (due == -1 || due < lastCheck || due >= now) return;
    int action = ReadEventInt(n, "action", 0);
    char text[256];
    std::string commandLine = ReadEventText(n, "commandline", "", sizeof text);
    std::snprintf(text, sizeof text, "%s", commandLine.c_str());
    if (frequency == 0) WriteEventText(n, "status", "0");
    if (PerformAction(n, action, status, text, CatchUpRun)) suspendRequested = 1;
  });

  SendMessageA(AfxGetMainWnd(), WM_SCHED_REFRESH, 0, 0);
  if (suspendRequested) StartSuspend();
}

void CatchUpMissedEvents() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  int year = now.wYear, month = now.wMonth, day = now.wDay, hour = now.wHour, minute = now.wMinute;
  SetFebruaryLength(static_cast<std::uint32_t>(year));
  for (int step = 0; step < 5; ++step) {
    if (minute > 0) {
      --minute;
      continue;
    }
    minute = 59;
    if (hour > 0) {
      --hour;
      continue;
    }
    hour = 23;
    if (--day == 0) {
      if (--month == 0) {
        month = 12;
        --year;
        day = 31;
      } else {
        day = static_cast<int>(DaysInMonth[month]);
      }
    }
  }
  ReplaceLastCheckTime(MakeTimeValue(year, month, day, hour, minute, 0));
  DispatchDueEvents();
}
