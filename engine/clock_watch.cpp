#include "engine/clock_watch.h"

#include "engine/next_occurrence.h"
#include "platform/file_stamp.h"
#include "platform/timebase.h"

#include <QSocketNotifier>

#include <sys/timerfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

namespace {

struct Mark {
  bool set = false;
  std::int64_t wall = 0;
  std::int64_t elapsed = 0;
};

Mark& LastMark() {
  static Mark mark;
  return mark;
}

// What identifies one version of the zone's file: its path and its stamp.
struct ZoneFile {
  std::string path;
  FileStamp stamp;

  bool operator==(const ZoneFile& other) const { return path == other.path && stamp == other.stamp; }
};

// The file the C library reads the zone from: TZ's (a leading colon dropped; a relative name
// under TZDIR or /usr/share/zoneinfo), or /etc/localtime without TZ. An empty TZ is UTC: no
// file.
std::string ZoneFilePath() {
  const char* tz = std::getenv("TZ");
  if (!tz) return "/etc/localtime";
  if (*tz == ':') ++tz;
  if (*tz == '\0') return "";
  if (*tz == '/') return tz;
  const char* dir = std::getenv("TZDIR");
  return std::string(dir && *dir ? dir : "/usr/share/zoneinfo") + "/" + tz;
}

ZoneFile CurrentZoneFile() {
  ZoneFile file;
  file.path = ZoneFilePath();
  file.stamp = StampOf(file.path);
  return file;
}

// glibc reads the zone again at tzset when TZ is unset and /etc/localtime changed, but not when
// TZ holds the same text as before: then TZ is set to another zone for a moment.
void ReadZoneAgain() {
  if (const char* tz = std::getenv("TZ")) {
    const std::string kept = tz;
    setenv("TZ", "UTC0", 1);
    tzset();
    setenv("TZ", kept.c_str(), 1);
  }
  tzset();
}

struct SetWatch {
  int fd = -1;
  QSocketNotifier* notifier = nullptr;
  std::function<void()> onSet;
};

SetWatch& Watch() {
  static SetWatch watch;
  return watch;
}

// An absolute expiry far ahead, cancelled by every setting of the clock.
bool ArmSetWatch(int fd) {
  itimerspec far{};
  far.it_value.tv_sec = static_cast<std::time_t>(7258118400LL);  // 2200-01-01
  return timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr) == 0;
}

}  // namespace

void MarkClock() {
  Mark& mark = LastMark();
  mark.set = true;
  mark.wall = ClockMilliseconds();
  mark.elapsed = ElapsedMilliseconds();
}

ClockChange ClockChangeSinceMark() {
  const Mark& mark = LastMark();
  if (!mark.set) return ClockChange::None;
  const std::int64_t wall = ClockMilliseconds() - mark.wall;
  if (!ElapsedClockKnown()) return wall < -kClockJumpSlackMs ? ClockChange::Backward : ClockChange::None;
  const std::int64_t drift = wall - (ElapsedMilliseconds() - mark.elapsed);
  if (drift > kClockJumpSlackMs) return ClockChange::Forward;
  if (drift < -kClockJumpSlackMs) return ClockChange::Backward;
  return ClockChange::None;
}

std::int64_t UnsetClockMilliseconds() {
  const Mark& mark = LastMark();
  if (!mark.set || !ElapsedClockKnown()) return -1;
  return mark.wall + (ElapsedMilliseconds() - mark.elapsed);
}

std::int64_t ElapsedSinceMarkMilliseconds() {
  const Mark& mark = LastMark();
  if (!mark.set || !ElapsedClockKnown()) return -1;
  return ElapsedMilliseconds() - mark.elapsed;
}

namespace {

struct NotedZone {
  bool noted = false;
  ZoneFile file;
  std::string tz;
};

NotedZone& Noted() {
  static NotedZone zone;
  return zone;
}

std::string CurrentTz() {
  const char* tz = std::getenv("TZ");
  return tz ? std::string("=") + tz : std::string();
}

}  // namespace

void NoteZone() {
  NotedZone& zone = Noted();
  zone.noted = true;
  zone.file = CurrentZoneFile();
  zone.tz = CurrentTz();
}

bool ZoneChanged() {
  NotedZone& zone = Noted();
  if (!zone.noted) {
    NoteZone();
    return false;
  }
  ZoneFile file = CurrentZoneFile();
  std::string tz = CurrentTz();
  if (file == zone.file && tz == zone.tz) return false;
  zone.file = std::move(file);
  zone.tz = std::move(tz);
  ReadZoneAgain();
  ForgetKeptTimeValue();
  return true;
}

void StartClockSetWatch(std::function<void()> onSet) {
  StopClockSetWatch();
  SetWatch& watch = Watch();
  int fd = timerfd_create(CLOCK_REALTIME, TFD_CLOEXEC | TFD_NONBLOCK);
  if (fd < 0) return;
  if (!ArmSetWatch(fd)) {
    close(fd);
    return;
  }
  watch.fd = fd;
  watch.onSet = std::move(onSet);
  watch.notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  QObject::connect(watch.notifier, &QSocketNotifier::activated, [] {
    SetWatch& current = Watch();
    if (current.fd < 0) return;
    std::uint64_t expirations = 0;
    const ssize_t got = read(current.fd, &expirations, sizeof expirations);
    const bool cancelled = got < 0 && errno == ECANCELED;
    ArmSetWatch(current.fd);
    if (cancelled && current.onSet) current.onSet();
  });
}

void StopClockSetWatch() {
  SetWatch& watch = Watch();
  delete watch.notifier;
  watch.notifier = nullptr;
  if (watch.fd >= 0) close(watch.fd);
  watch.fd = -1;
  watch.onSet = nullptr;
}
