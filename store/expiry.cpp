#include "core/event_codes.h"
#include "core/messages.h"
#include "platform/messages.h"
#include "platform/timebase.h"
#include "store/event_identity.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <cstdio>
#include <string>

void WriteEventStatus(int n, int value) { WriteEventText(n, "status", std::to_string(value).c_str()); }

void ExpirePastEvents(long long before, const std::function<bool(int n)>& waiting) {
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
  // One lookup of a one-time event's section for its moment and status.
  static const ProfileIntKey kKeys[] = {{"status", 1}, {"hour", 0},  {"minute", 0},
                                        {"date", 1},   {"month", 1}, {"year", 90}};
  static const ProfileIntKeys keys(kKeys, sizeof kKeys / sizeof kKeys[0]);
  WalkEvents("frequency", [&](int n, int frequency) {
    if (frequency != kOnce) return;
    int read[sizeof kKeys / sizeof kKeys[0]];
    ReadEventInts(n, keys, read);
    int status = read[0];
    int hour = read[1];
    int minute = read[2];
    int date = read[3];
    int month = read[4];
    int year = FullYear(read[5]);
    bool expired =
        MomentIsEarlier(year, month, date, hour, minute, now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute);
    if (expired && status != 0 && !(waiting && waiting(n))) {
      // The notice waits for the user; the status goes to the event told, wherever it is then.
      const EventIdentity told = IdentifyEvent(n);
      SendMessageA(AfxGetMainWnd(), WM_SCHED_EXPIRED, static_cast<WPARAM>(n), 0);
      EventChange change(told, EventMatch::kSameEvent);
      change.Set("status", "0");
      change.Apply();
    }
  });
}
