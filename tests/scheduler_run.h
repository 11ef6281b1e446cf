// The real main window run in process under a clock that the test moves: the tick is called
// the way the timer would call it, every launch and every message box is recorded with the
// moment it came.
#pragma once

#include "app/scheduler_dlg.h"
#include "companions/power_driver/simulated_driver.h"
#include "core/settings.h"
#include "engine/dispatch.h"
#include "engine/next_occurrence.h"
#include "platform/dialog.h"
#include "platform/intl.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/timebase.h"
#include "res/resource_ids.h"
#include "res/templates.h"
#include "store/event_list.h"
#include "support/main_window_fixture.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Epoch milliseconds of a moment in universal time: exact instants, whatever the local zone.
inline std::int64_t UtcMs(int year, int month, int day, int hour, int minute, int second = 0) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  return static_cast<std::int64_t>(timegm(&fields)) * 1000;
}

// "HH:MM:SS ZONE" of an instant in the local zone, as a user would read the clock.
inline std::string LocalClock(std::int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm fields{};
  localtime_r(&seconds, &fields);
  char text[40];
  std::strftime(text, sizeof text, "%H:%M:%S %Z", &fields);
  return text;
}

inline std::string LocalDate(std::int64_t ms) {
  std::time_t seconds = static_cast<std::time_t>(ms / 1000);
  std::tm fields{};
  localtime_r(&seconds, &fields);
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", &fields);
  return text;
}

// The local zone for as long as the object lives.
class ZoneScope {
public:
  explicit ZoneScope(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ZoneScope() {
    if (old_)
      setenv("TZ", old_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  ZoneScope(const ZoneScope&) = delete;
  ZoneScope& operator=(const ZoneScope&) = delete;

private:
  std::optional<std::string> old_;
};

// One section of SCHEDULE.INI whose command line is "evN", recorded, not run. Keys of a
// one-time event (date, month, year) are added by the caller through extra.
inline std::string EventSectionText(int n, int frequency, int hour, int minute, const std::string& extra = "") {
  return "[Event" + std::to_string(n) + "]\nfrequency=" + std::to_string(frequency) + "\nhour=" + std::to_string(hour) +
         "\nminute=" + std::to_string(minute) + "\naction=1\nwakeup=0\ncommandline=ev" + std::to_string(n) +
         "\ndescription=event " + std::to_string(n) + "\nEventID=" + std::to_string(n) + "\n" + extra;
}

inline std::string OneTimeKeys(int year, int month, int date) {
  return "date=" + std::to_string(date) + "\nmonth=" + std::to_string(month) + "\nyear=" + std::to_string(year % 100) +
         "\n";
}

class SchedulerRun : public MainWindowFixture {
protected:
  struct Launch {
    std::int64_t ms;
    std::string line;
  };
  struct Box {
    std::int64_t ms;
    std::string caption;
    std::string text;
  };

  SchedulerRun() : now_(std::make_shared<std::int64_t>(0)) {
    auto clock = now_;
    SetClockForTesting([clock] { return *clock; });
    SetLaunchRecorderForTesting([this](const std::string& line) {
      launches.push_back({*now_, line});
      return true;
    });
    SetMessageBoxResponderForTesting([this](const std::string& caption, const std::string& text, UINT) {
      boxes.push_back({*now_, caption, text});
      return IDOK;
    });
  }

  void SetClock(std::int64_t ms) { *now_ = ms; }
  std::int64_t Clock() const { return *now_; }

  // Starts the main window at the clock's moment; check runs inside its modal run, after the
  // start-up; the window is closed as the session's end closes it.
  void Run(const std::function<void(CSchedulerDlg&)>& check) {
    RunMainWindow([&](CDialog& dialog) {
      if (dialog.TemplateId() != kMainWindowTemplate) return;
      auto& window = static_cast<CSchedulerDlg&>(dialog);
      check(window);
      window.StopScheduling();
      window.EndDialog(IDCANCEL);
    });
  }

  // The tick as timer 1 brings it: at second 1 of every minute after the clock's moment, up to
  // untilMs. before(t) runs just before the tick at t.
  void TickUntil(CSchedulerDlg& window, std::int64_t untilMs,
                 const std::function<void(std::int64_t)>& before = nullptr) {
    for (std::int64_t t = (*now_ / 60000 + 1) * 60000 + 1000; t <= untilMs; t += 60000) {
      *now_ = t;
      if (before) before(t);
      window.OnTimer(ScheduleTick);
    }
  }
  // One tick at the given moment, however late it comes.
  void TickAt(CSchedulerDlg& window, std::int64_t ms) {
    *now_ = ms;
    window.OnTimer(ScheduleTick);
  }

  // The local clock of every launch of command line.
  std::vector<std::string> TimesOf(const std::string& line) const {
    std::vector<std::string> times;
    for (const Launch& launch : launches)
      if (launch.line == line) times.push_back(LocalClock(launch.ms));
    return times;
  }
  int CountOn(const std::string& line, const std::string& localDate) const {
    int count = 0;
    for (const Launch& launch : launches)
      if (launch.line == line && LocalDate(launch.ms) == localDate) ++count;
    return count;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (const Launch& launch : launches) lines.push_back(launch.line);
    return lines;
  }

  // "status" of event n as the file holds it ("" when the key is missing).
  std::string StatusOf(int n) const {
    char value[16];
    GetPrivateProfileStringA(("Event" + std::to_string(n)).c_str(), "status", "", value, sizeof value, IniPath);
    return value;
  }

  std::vector<Launch> launches;
  std::vector<Box> boxes;

private:
  std::shared_ptr<std::int64_t> now_;
};
