// The program in a poor environment: an event file it cannot write, a full disk, no [intl]
// settings, no notification area, no system bus, no wake-up alarm. It says what the user must
// know, runs on, and loses no event.
#include "scheduler_run.h"
#include "support/test_support.h"

#include "companions/power_driver/real_driver.h"
#include "core/text_library.h"
#include "platform/tray.h"
#include "power/power_driver.h"
#include "res/resource_ids.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSystemTrayIcon>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>

namespace {

// Sets or clears the immutable flag: a file that not even root may replace.
bool SetImmutable(const std::string& path, bool on) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// A small file system of its own, gone with the object.
class TmpfsMount {
public:
  TmpfsMount(const std::string& path, const char* options) : path_(path) {
    ::mkdir(path.c_str(), 0755);
    mounted_ = ::mount("tmpfs", path.c_str(), "tmpfs", 0, options) == 0;
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  bool MakeReadOnly() { return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

private:
  std::string path_;
  bool mounted_ = false;
};

// Fills the file system that holds folder until a write fails for want of space.
void FillUp(const std::string& folder) {
  int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  char block[4096] = {};
  while (fd >= 0 && ::write(fd, block, sizeof block) > 0) {
  }
  std::size_t small = 1;
  while (fd >= 0 && ::write(fd, block, small) > 0) {
  }
  if (fd >= 0) ::close(fd);
}

class BadEnvironment : public SchedulerRun {
protected:
  // No test here has a bus: none reaches the machine's own logind or session.
  BadEnvironment() {
    setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent", 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent", 1);
  }

  // A one-time event at 10:31 and a daily one at 10:32, started at 10:30:30.
  static std::string TwoEvents() {
    return EventSectionText(1, 0, 10, 31, OneTimeKeys(2001, 3, 5)) + EventSectionText(2, 2, 10, 32);
  }
  void RunTenMinutes(const std::function<void(CSchedulerDlg&)>& more = nullptr) {
    SetClock(LocalMs(2001, 3, 5, 10, 30, 30));
    Run([&](CSchedulerDlg& window) {
      TickUntil(window, LocalMs(2001, 3, 5, 10, 40, 1), [](std::int64_t) { QCoreApplication::processEvents(); });
      QCoreApplication::processEvents();
      if (more) more(window);
    });
  }
  static std::string Caption(CSchedulerDlg& window) {
    std::string caption;
    window.GetWindowText(caption);
    return caption;
  }
};

// ---- An event file that cannot be written ----------------------------------------------

// Where SCHEDULE.INI cannot be written: the program folder and what the notice gives as the
// cause; no folder where this machine cannot make such a place (then the case is skipped).
struct Place {
  std::string folder;
  std::string reason;
};

struct Unwritable {
  const char* what;
  // Puts SCHEDULE.INI with the content there; undo steps run before the place goes.
  std::function<Place(TempDir&, const std::string&, std::vector<std::function<void()>>&)> prepare;
};

// The one-time event is performed though its "status" cannot be set to 0, the daily event
// after it is performed too (the one-time event's moment stays the earliest and lies behind
// the tick), a single notice names the file and the cause, and the file stays as it was. The
// one-time event still enabled in the file is told as expired by the next sweep.
TEST_F(BadEnvironment, UnwritableEventFileIsToldOnceAndLosesNoEvent) {
  const Unwritable cases[] = {
      {"a read-only folder",
       [](TempDir& place, const std::string& ini, std::vector<std::function<void()>>& undo) {
         const std::string folder = place.File("ro");
         if (geteuid() != 0) {
           ::mkdir(folder.c_str(), 0755);
           WriteFile(folder + "/SCHEDULE.INI", ini);
           ::chmod(folder.c_str(), 0555);
           undo.push_back([folder] { ::chmod(folder.c_str(), 0755); });
           return Place{folder, "Permission denied"};
         }
         // Root writes through permission bits; a read-only mount stops it.
         auto mount = std::make_shared<TmpfsMount>(folder, "size=256k");
         if (!mount->Mounted()) return Place{};
         WriteFile(folder + "/SCHEDULE.INI", ini);
         if (!mount->MakeReadOnly()) return Place{};
         undo.push_back([mount] {});
         return Place{folder, "Read-only file system"};
       }},
      {"an immutable file",
       [](TempDir& place, const std::string& ini, std::vector<std::function<void()>>& undo) {
         const std::string folder = place.path();
         const std::string file = folder + "/SCHEDULE.INI";
         WriteFile(file, ini);
         if (!SetImmutable(file, true)) return Place{};
         undo.push_back([file] { SetImmutable(file, false); });
         return Place{folder, "Operation not permitted"};
       }},
      {"a full disk",
       [](TempDir& place, const std::string& ini, std::vector<std::function<void()>>& undo) {
         const std::string folder = place.File("full");
         auto mount = std::make_shared<TmpfsMount>(folder, "size=64k");
         if (!mount->Mounted()) return Place{};
         WriteFile(folder + "/SCHEDULE.INI", ini);
         FillUp(folder);
         undo.push_back([mount] {});
         return Place{folder, "No space left on device"};
       }},
  };
  for (const Unwritable& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir place;
    std::vector<std::function<void()>> undo;
    const std::string ini = TwoEvents();
    const Place where = c.prepare(place, ini, undo);
    const std::string& folder = where.folder;
    if (folder.empty()) {
      std::printf("[  SKIPPED ] %s: this machine cannot make one here\n", c.what);
      for (auto& step : undo) step();
      continue;
    }
    SetProgramDirectoryForTesting(folder);
    launches.clear();
    boxes.clear();
    // At the end a resume: its sweep finds the one-time event still enabled in the file.
    RunTenMinutes([](CSchedulerDlg& window) {
      window.OnTimer(ResumeTimer);
      QCoreApplication::processEvents();
    });
    ASSERT_EQ(TimesOf("ev1").size(), 1u);
    EXPECT_EQ(TimesOf("ev1")[0].substr(0, 8), "10:31:01");
    EXPECT_EQ(TimesOf("ev2").size(), 1u) << "the event after the unwritten one";
    ASSERT_EQ(boxes.size(), 2u) << "one notice for the run of failures, then the sweep's";
    EXPECT_EQ(boxes[0].caption, "Scheduler");
    EXPECT_NE(boxes[0].text.find(folder + "/SCHEDULE.INI"), std::string::npos) << boxes[0].text;
    EXPECT_NE(boxes[0].text.find(where.reason), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[1].text, GetText(kOneTimeEventExpiredText));
    EXPECT_EQ(ReadFile(folder + "/SCHEDULE.INI"), ini) << "the file as it was";
    for (auto& step : undo) step();
    SetProgramDirectoryForTesting(dir.path());
  }
}

// When the space comes back, the next write goes through and nothing is left behind.
TEST_F(BadEnvironment, FullDiskWritesAgainOnceThereIsSpace) {
  TempDir place;
  const std::string folder = place.File("full");
  TmpfsMount mount(folder, "size=64k");
  if (!mount.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
  WriteFile(folder + "/SCHEDULE.INI", TwoEvents());
  FillUp(folder);
  SetProgramDirectoryForTesting(folder);
  RunTenMinutes([&](CSchedulerDlg& window) {
    ASSERT_EQ(StatusOf(1), "");
    ::unlink((folder + "/filler").c_str());
    window.OnToggleStatus();  // the selected line: the one-time event, disabled
    EXPECT_EQ(StatusOf(1), "0");
  });
  EXPECT_EQ(boxes.size(), 1u);
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename(), "SCHEDULE.INI") << "no temporary file left";
  SetProgramDirectoryForTesting(dir.path());
}

// ---- No [intl] anywhere -------------------------------------------------------------------

// Without a locale of its own and without a settings file that has [intl], the program's
// defaults hold: M/d/yy and the 12-hour clock without a leading zero. Nothing is told.
TEST_F(BadEnvironment, NoIntlSettingsGiveTheDefaultConventions) {
  struct Case {
    const char* what;
    const char* locale;
    const char* config;  // XDG_CONFIG_HOME: "" unset
    const char* home;    // HOME: "" unset
    const char* file;    // content of scheduler/intl.ini under the config folder, nullptr: none
  } cases[] = {
      {"C locale, no config folders", "C", "", "", nullptr},
      {"C locale, no settings file", "C", "config", "home", nullptr},
      {"a settings file without [intl]", "C", "config", "home", "[other]\nsDate=.\niTime=1\n"},
      {"an empty settings file", "POSIX", "config", "home", ""},
      {"a locale that is not installed", "xx_YY.UTF-8", "config", "home", nullptr},
      {"a relative config folder", "C", "relative", "", "[intl]\niTime=1\n"},
  };
  WriteIni(EventSectionText(1, 2, 8, 0));
  const char* oldHome = std::getenv("HOME");
  const std::string savedHome = oldHome ? oldHome : "";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setenv("LC_ALL", c.locale, 1);
    const std::string config =
        *c.config == '\0' ? "" : (std::string(c.config) == "relative" ? "relative" : dir.File(c.config));
    if (config.empty())
      unsetenv("XDG_CONFIG_HOME");
    else
      setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    if (*c.home == '\0')
      unsetenv("HOME");
    else
      setenv("HOME", dir.File(c.home).c_str(), 1);
    if (c.file) {
      std::filesystem::create_directories(dir.File(c.config) + "/scheduler");
      WriteFile(dir.File(c.config) + "/scheduler/intl.ini", c.file);
    }
    UseIntlLocaleForTesting("");
    boxes.clear();
    SetClock(LocalMs(2001, 3, 5, 10, 30, 45));
    Run([&](CSchedulerDlg& window) {
      EXPECT_EQ(Caption(window), "Scheduler - 3/5/01 - 10:30 AM");
      auto* list = static_cast<CListBox*>(window.GetDlgItem(kEventListId));
      std::string line;
      list->GetText(0, line);
      EXPECT_NE(line.find("\t 8:00 " + std::string(GetText(kAmText))), std::string::npos) << line;
    });
    EXPECT_TRUE(boxes.empty());
    if (c.file) std::filesystem::remove_all(dir.File(c.config));
  }
  if (oldHome)
    setenv("HOME", savedHome.c_str(), 1);
  else
    unsetenv("HOME");
  setenv("LC_ALL", "C", 1);
  setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  UseIntlLocaleForTesting("");
}

// ---- No notification area --------------------------------------------------------------------

// OK hides the window all the same (its icon waits for a tray that may come later); the tick
// goes on, and starting the program again brings the window back.
TEST_F(BadEnvironment, NoTrayHidesAndSchedulesOnAndASecondStartShowsTheWindow) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable()) << "the offscreen platform has no tray";
  WriteIni(EventSectionText(1, 2, 10, 32));
  SetClock(LocalMs(2001, 3, 5, 10, 30, 30));
  Run([&](CSchedulerDlg& window) {
    window.ShowWindow(SW_SHOWNORMAL);
    window.OnOK();
    EXPECT_FALSE(window.IsWindowVisible());
    EXPECT_TRUE(TrayIconStateForTesting(&window, 0).exists);
    TickUntil(window, LocalMs(2001, 3, 5, 10, 35, 1));
    EXPECT_EQ(TimesOf("ev1").size(), 1u) << "performed while hidden";
    window.BringForward();
    EXPECT_TRUE(window.IsWindowVisible());
  });
  EXPECT_TRUE(boxes.empty());
}

// ---- No system bus ---------------------------------------------------------------------------

// No power notifications: a suspend goes unheard, and the first tick after it comes late. That
// tick performs each event of the sleep once, and the one-time event among them is performed,
// not expired.
TEST_F(BadEnvironment, NoSystemBusStartsQuietlyAndTheLateTickPerformsTheSleepsEventsOnce) {
  WriteIni(EventSectionText(1, 2, 10, 32) + EventSectionText(2, 1, 0, 15) +
           EventSectionText(3, 0, 12, 0, OneTimeKeys(2001, 3, 5)));
  SetClock(LocalMs(2001, 3, 5, 10, 30, 30));
  Run([&](CSchedulerDlg& window) {
    TickUntil(window, LocalMs(2001, 3, 5, 10, 33, 1));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"TAMBORUN.EXE", "ev1"}));
    launches.clear();
    TickAt(window, LocalMs(2001, 3, 5, 14, 0, 40));
    EXPECT_EQ(Lines(), (std::vector<std::string>{"ev2", "ev3"}));
    EXPECT_EQ(StatusOf(3), "0");
    TickUntil(window, LocalMs(2001, 3, 5, 14, 20, 1));
    window.OnTimer(ResumeTimer);  // a later resume's sweep
    EXPECT_EQ(Lines(), (std::vector<std::string>{"ev2", "ev3", "ev2"})) << "14:15, the next hour's";
  });
  EXPECT_TRUE(boxes.empty()) << "no expiry notice for a performed event";
}

// ---- No wake-up alarm --------------------------------------------------------------------------

// The real driver with neither an alarm timer nor an RTC file: timed wake-up is not offered, the
// power-event button is off, and an event that asked for a wake-up is still performed at its
// minute while the computer is on. The driver says nothing to the user.
TEST_F(BadEnvironment, NoRtcOffersNoWakeUpAndStillPerformsWakeEvents) {
  setenv("SCHEDULE_RTC_WAKEALARM", dir.File("no-rtc/wakealarm").c_str(), 1);
  setenv("SCHEDULE_ALARM_TIMER", "0", 1);
  RegisterRealPowerDriver(RealDriverOptions::FromEnvironment());
  std::string ini = EventSectionText(1, 2, 10, 32);
  ini.replace(ini.find("wakeup=0"), 8, "wakeup=1");
  WriteIni(ini);
  SetClock(LocalMs(2001, 3, 5, 10, 30, 30));
  Run([&](CSchedulerDlg& window) {
    EXPECT_NE(DriverHandle, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WakeupAvailable, 0);
    EXPECT_FALSE(window.GetDlgItem(kPowerEventButtonId)->IsWindowEnabled());
    EXPECT_EQ(WakePending, 1u) << "the event still asks for it";
    TickUntil(window, LocalMs(2001, 3, 5, 10, 35, 1));
    EXPECT_EQ(TimesOf("ev1").size(), 1u);
  });
  EXPECT_TRUE(boxes.empty());
  unsetenv("SCHEDULE_RTC_WAKEALARM");
  unsetenv("SCHEDULE_ALARM_TIMER");
}

}  // namespace
