#include "app/event_file_watch.h"

#include "engine/dispatch.h"
#include "platform/window.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <sys/stat.h>

#include <optional>

namespace {

// What tells one state of the file from another without reading it.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};

  bool operator==(const FileIdentity& other) const {
    if (exists != other.exists) return false;
    if (!exists) return true;
    return device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
           changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
  }
  bool operator!=(const FileIdentity& other) const { return !(*this == other); }
};

FileIdentity IdentityOf(const std::string& path) {
  FileIdentity identity;
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return identity;
  identity.exists = true;
  identity.device = status.st_dev;
  identity.inode = status.st_ino;
  identity.size = status.st_size;
  identity.modified = status.st_mtim;
  identity.changed = status.st_ctim;
  return identity;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class EventFileWatch : public QObject {
public:
  EventFileWatch(CWnd* window, const std::string& path)
      : QObject(window->Widget()), window_(window), path_(path), seen_(IdentityOf(path)) {
    settle_.setSingleShot(true);
    settle_.setInterval(kEventFileSettleMs);
    QObject::connect(&settle_, &QTimer::timeout, this, [this] { Refresh(); });
    // The folder tells of a file that is renamed over the old one (an atomic write, an
    // editor's save) or made anew; the file itself tells of writes into it.
    QObject::connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Check(); });
    QObject::connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Check(); });
    watcher_.addPath(QString::fromStdString(FolderOf(path_)));
    WatchFile();
  }

  void NoteOwnWrite(const std::string& file) {
    if (file != path_) return;
    own_ = IdentityOf(path_);
  }

private:
  // The file's inode watch ends when the file is replaced; the new file is watched again.
  void WatchFile() {
    QString file = QString::fromStdString(path_);
    if (!watcher_.files().contains(file) && IdentityOf(path_).exists) watcher_.addPath(file);
  }

  void Check() {
    WatchFile();
    FileIdentity now = IdentityOf(path_);
    if (now == seen_) return;
    seen_ = now;
    if (own_ && now == *own_) return;
    if (!settle_.isActive()) settle_.start();
  }

  void Refresh() {
    // The start-up's own first refresh reads the file; until it is done (the tick not yet
    // started), the change waits.
    if (!LastCheckTime || *LastCheckTime == 0) {
      settle_.start();
      return;
    }
    SendMessageA(window_, WM_SCHED_REFRESH, 0, 0);
  }

  CWnd* window_;
  std::string path_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  FileIdentity seen_;
  std::optional<FileIdentity> own_;  // the file as the program's last write left it
};

QPointer<EventFileWatch>& CurrentWatch() {
  static QPointer<EventFileWatch> watch;
  return watch;
}

}  // namespace

void StartEventFileWatch(CWnd* window, const std::string& path) {
  if (!window || !window->Widget() || path.empty()) return;
  delete CurrentWatch().data();
  CurrentWatch() = new EventFileWatch(window, path);
}

void NoteOwnEventFileWrite(const std::string& file, bool written) {
  if (written && CurrentWatch()) CurrentWatch()->NoteOwnWrite(file);
}
