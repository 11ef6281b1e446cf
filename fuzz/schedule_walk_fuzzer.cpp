// A whole walk of any bytes as SCHEDULE.INI: the list lines, the next moments and the wake-up
// moment, the minute tick, the dispatch of due events, the catch-up and the expiry sweep, then
// the list again after their status writes.
//
// The input is the file. An optional section [Fuzz] of it sets the clock and the user's
// conventions (the system ignores every section that is not an event):
//   now=<seconds since 1970>  lastcheck=<seconds before now>  clock24=0|1  lzero=0|1
//   order=0|1|2  mwidth=  dwidth=  ywidth=  sdate=<text>  stime=<text>
// Properties checked: one list line per event; a due event's moment lies in the stretch
// examined; every write leaves a file whose walk still ends.
#include "core/settings.h"
#include "engine/calendar.h"
#include "engine/dispatch.h"
#include "engine/next_occurrence.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/walk_stubs.h"
#include "platform/profile.h"
#include "platform/timebase.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t kDefaultNow = 983788198;  // 2001-03-05 10:29:58 UTC

int FuzzInt(const char* key, int defaultValue) {
  return static_cast<int>(GetPrivateProfileIntA("Fuzz", key, defaultValue, IniPath));
}

void SetText(char* target, std::size_t size, const char* key, const char* defaultValue) {
  char value[16];
  GetPrivateProfileStringA("Fuzz", key, defaultValue, value, sizeof value, IniPath);
  std::snprintf(target, size, "%s", value);
}

// The clock and the conventions of this run.
void SetUpRun(std::int64_t* now) {
  *now = static_cast<std::uint32_t>(FuzzInt("now", static_cast<int>(kDefaultNow)));
  const std::int64_t at = *now * 1000 + 1;
  SetClockForTesting([at] { return at; });
  Use24Hour = FuzzInt("clock24", 0);
  LeadingZeroTime = FuzzInt("lzero", 0);
  DateOrder = FuzzInt("order", 0);
  MonthFieldWidth = FuzzInt("mwidth", 1);
  DayFieldWidth = FuzzInt("dwidth", 1);
  YearFieldWidth = FuzzInt("ywidth", 2);
  SetText(DateSeparator, sizeof DateSeparator, "sdate", "/");
  SetText(TimeSeparator, sizeof TimeSeparator, "stime", ":");
  FillDaysInMonth();
  NextEventMoment = EventMoment{};
  NextWakeMoment = EventMoment{};
  WakePending = 0;
}

// The next moment of every event from a few references, each through the time value.
void WalkMoments() {
  const EventMoment refs[] = {{2, 29, 2000, 23, 59}, {12, 31, 2037, 23, 59}, {4, 31, 2001, 0, 0}, {1, 1, 1970, 0, 0}};
  WalkEvents("frequency", [&](int n, int frequency) {
    const EventTimeKeys keys = ReadEventTimeKeys(EventSection(n));
    for (std::uint32_t weekday = 0; weekday < 7; weekday += 3)
      for (const EventMoment& ref : refs) {
        const EventMoment moment = NextMomentFrom(frequency, keys, ref, weekday);
        const TimeValue value = MomentToTimeValue(moment);
        FUZZ_CHECK(value >= -1);
        if (!FrequencyHasRule(frequency)) FUZZ_CHECK(moment == EventMoment{});
      }
  });
}

void CheckList() {
  const std::vector<std::string> lines = BuildEventLines();
  FUZZ_CHECK(static_cast<int>(lines.size()) == CountEvents());
  for (const std::string& line : lines) FUZZ_CHECK(line.find("\t ") != std::string::npos);
}

void CheckDispatch(std::int64_t now) {
  const int back = FuzzInt("lastcheck", 120);
  const std::int64_t lastCheck = now - static_cast<std::uint32_t>(back) % 100000000u;
  ReplaceLastCheckTime(lastCheck < 0 ? 0 : static_cast<TimeValue>(lastCheck));
  const int events = CountEvents();
  fuzz::PerformedEvents().clear();
  TickScan();
  DispatchDueEvents();
  for (const fuzz::Performed& performed : fuzz::PerformedEvents()) {
    FUZZ_CHECK(performed.n >= 1 && performed.n <= events);
    FUZZ_CHECK(performed.status == 1);
  }
  CatchUpMissedEvents();
  delete LastCheckTime;
  LastCheckTime = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool prepared = [] {
    SetProgramPaths(fuzz::ScratchFolder().c_str());
    // A zone with daylight saving, so moments in the skipped and the doubled hour occur.
    setenv("TZ", "Europe/Berlin", 1);
    tzset();
    return true;
  }();
  (void)prepared;
  fuzz::ReplaceFile(IniPath, std::string(reinterpret_cast<const char*>(data), size));

  std::int64_t now = 0;
  SetUpRun(&now);
  CheckList();
  ComputeNextMoments();
  FUZZ_CHECK(WakePending <= 1);
  WalkMoments();
  CheckDispatch(now);
  ExpirePastEvents();
  CheckList();
  FormatCaption();
  return 0;
}
