#include "app/event_file_watch.h"

#include "engine/dispatch.h"
#include "platform/file_stamp.h"
#include "platform/window.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

namespace {

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class EventFileWatch : public QObject {
public:
  EventFileWatch(CWnd* window, const std::string& path)
      : QObject(window->Widget()), window_(window), path_(path), seen_(StampOf(path)) {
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
    own_ = StampOf(path_);
  }

private:
  // The file's inode watch ends when the file is replaced; the new file is watched again.
  void WatchFile() {
    QString file = QString::fromStdString(path_);
    if (!watcher_.files().contains(file) && StampOf(path_).exists) watcher_.addPath(file);
  }

  void Check() {
    WatchFile();
    FileStamp now = StampOf(path_);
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
  FileStamp seen_;
  std::optional<FileStamp> own_;  // the file as the program's last write left it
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
