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

namespace {

// Five minutes back on the wall clock are five minutes back in time, except when the clocks
// changed within them: after they went forward the moment lies in the skipped hour, ahead of
// now, and the catch-up would find nothing (not even the event that woke the computer); after
// they went back it lies an hour and five minutes back, and events performed before a
// suspend would be performed again. Then the start of the current minute less five minutes
// is taken.
TimeValue FiveMinutesInTime(TimeValue wallClockBack) {
  const TimeValue now = CurrentTimeValue();
  if (now == -1) return wallClockBack;
  const TimeValue minuteStart = now - now % 60;
  // A minute's slack: the wall clock was read a moment before now.
  if (wallClockBack <= minuteStart - 300 && wallClockBack >= minuteStart - 360) return wallClockBack;
  return minuteStart - 300;
}

}  // namespace

UINT TickPeriod(int second) { return static_cast<UINT>(61000 - 1000 * second); }

void TickScan() {
  if (NextEventMoment.month == 0) return;
  TimeValue due = NextEventTimeValue();
  TimeValue now = CurrentTimeValue();
  // An earliest moment that already lies before the last check dispatches too: a one-time
  // event whose "status" could not be written, or a minute of the hour the clocks went back
  // over, found again by a refresh. Waiting for it to lie inside the window would stop every
  // later event until something else refreshed; the walk's own window keeps it from being
  // performed a second time.
  if (LastCheckTime && due != -1 && due <= now) DispatchDueEvents();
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
  TimeValue from = FiveMinutesInTime(MakeTimeValue(year, month, day, hour, minute, 0));
  // After a short suspend the five minutes reach back before the last tick's check, and what
  // lies before that check has been performed already.
  if (LastCheckTime && *LastCheckTime > from && *LastCheckTime <= CurrentTimeValue()) from = *LastCheckTime;
  ReplaceLastCheckTime(from);
  DispatchDueEvents();
}
