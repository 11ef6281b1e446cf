/*
 * Turns off the one-time events whose moment has passed. A reference moment is settled first, and
 * the walk over the stored events then compares each enabled one-time event with it. For an
 * expired event the main window is told first, and only afterwards is the status written, through
 * a change bound to the event's identity.
 */
#include "companions/planner/event_keys.h"
#include "core/event_codes.h"
#include "core/messages.h"
#include "platform/messages.h"
#include "platform/timebase.h"
#include "store/event_identity.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <cstdio>
#include <string>

void WriteEventStatus(int n, int value) { WriteEventText(n, kStatusKey, std::to_string(value).c_str()); }

void ExpirePastEvents(long long before, const std::function<bool(int n)>& waiting) {
  SYSTEMTIME now;
  GetLocalTime(&now);
  // A value of -1 keeps the current local time. Otherwise the broken-down fields replace it:
  // tm_year counts from 1900 and tm_mon from 0, so 101 and 2 become 2001 and 3.
  if (before != -1) {
    const std::tm fields = BreakTimeValue(static_cast<TimeValue>(before));
    now.wYear = static_cast<WORD>(fields.tm_year + 1900);
    now.wMonth = static_cast<WORD>(fields.tm_mon + 1);
    now.wDay = static_cast<WORD>(fields.tm_mday);
    now.wHour = static_cast<WORD>(fields.tm_hour);
    now.wMinute = static_cast<WORD>(fields.tm_min);
  }
  // Only a one-time event's section is looked up a second time, for its numbers.
  WalkEvents(kFrequencyKey, [&](int n, int frequency) {
    if (frequency != kOnce) return;
    const EventNumbers numbers = ReadEventNumbers(n);
    const int status = numbers.status;
    const int hour = numbers.hour;
    const int minute = numbers.minute;
    const int date = numbers.date.value_or(1);
    const int month = numbers.month;
    const int year = FullYear(numbers.year.value_or(90));
    bool expired =
        MomentIsEarlier(year, month, date, hour, minute, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    // An empty waiting holds nothing back. It is asked last, so it sees only expired events that
    // are still enabled.
    if (expired && status != 0 && !(waiting && waiting(n))) {
      // The notice waits for the user; the status goes to the event told, wherever it is then.
      const EventIdentity told = IdentifyEvent(n);
      SendMessageA(AfxGetMainWnd(), WM_SCHED_EXPIRED, static_cast<WPARAM>(n), 0);
      EventChange change(told, EventMatch::kSameEvent);
      change.Set(kStatusKey, "0");
      change.Apply();
    }
  });
}
