#include "app/event_file_watch.h"

#include "core/text_library.h"
#include "engine/dispatch.h"
#include "platform/file_stamp.h"
#include "platform/message_box.h"
#include "platform/window.h"
#include "res/resource_ids.h"
#include "store/event_store.h"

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
    // A folder that is removed (rm -rf, mv) takes its watch with it: its parent's watch tells
    // when it goes and when it is made again; while neither is there, it is looked for every
    // two seconds.
    lookForFolder_.setInterval(kEventFileSettleMs * 8);
    QObject::connect(&lookForFolder_, &QTimer::timeout, this, [this] { Check(); });
    WatchFolder();
    WatchFile();
    told_ = EventFileProblem();
  }

  void NoteOwnWrite(const std::string& file) {
    if (file != path_) return;
    own_ = StampOf(path_);
  }

private:
  // A watch lives on the inode it was set on: a folder or file removed, or moved away, and
  // made anew under its name is watched again. The watcher may still list a path whose inode
  // went away, so the inode is compared, not the list.
  // The folder's own watch says nothing when the folder itself goes: its parent's tells.
  void WatchFolder() {
    const std::string folder = FolderOf(path_);
    if (folder != "/") Rewatch(FolderOf(folder), &parentWatched_);
    if (Rewatch(folder, &folderWatched_)) {
      lookForFolder_.stop();
    } else if (!lookForFolder_.isActive()) {
      lookForFolder_.start();
    }
  }

  void WatchFile() { Rewatch(path_, &fileWatched_); }

  // Watches path on its present inode; false when there is nothing to watch there.
  bool Rewatch(const std::string& path, FileStamp* watched) {
    const FileStamp now = StampOf(path);
    const QString name = QString::fromStdString(path);
    const bool listed = watcher_.files().contains(name) || watcher_.directories().contains(name);
    if (listed && now.exists && watched->exists && now.device == watched->device && now.inode == watched->inode)
      return true;
    if (listed) watcher_.removePath(name);
    *watched = FileStamp{};
    if (!now.exists || !watcher_.addPath(name)) return false;
    *watched = now;
    return true;
  }

  void Check() {
    WatchFolder();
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
    // A file that has become one the program may not use (writable by others, grown past its
    // limit, unreadable) is told once, when the change is seen, as at the start.
    const std::string problem = EventFileProblem();
    if (problem != told_) {
      told_ = problem;
      if (!problem.empty()) MessageBoxA(window_, problem.c_str(), GetText(kSchedulerText), MB_ICONERROR);
    }
    SendMessageA(window_, WM_SCHED_REFRESH, 0, 0);
  }

  CWnd* window_;
  std::string path_;
  QFileSystemWatcher watcher_;
  QTimer settle_;
  QTimer lookForFolder_;
  FileStamp seen_;
  FileStamp parentWatched_;  // the inodes the watches are on
  FileStamp folderWatched_;
  FileStamp fileWatched_;
  std::string told_;              // the problem with the file last told, or empty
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
