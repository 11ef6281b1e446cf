// SCHEDULE.INI as users keep it, through the real main window: copied sections that share an
// id or have none, a link into a folder of dotfiles, a FIFO, a link to a device, a huge file,
// a file or folder that other users may change.
#include "main_window_harness.h"

#include "companions/planner/planner_library.h"
#include "core/event_codes.h"
#include "platform/profile.h"
#include "res/resource_ids.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>
#include <algorithm>
#include <climits>

namespace {

using namespace main_window_test;

constexpr int kDelete = kDeleteButtonId;

// Counts the renames onto one name in a folder: each atomic rewrite of the file is one.
class RenameCounter {
public:
  RenameCounter(const std::string& folder, std::string name) : name_(std::move(name)) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~RenameCounter() { ::close(fd_); }
  int Count() {
    alignas(inotify_event) char buffer[8192];
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        if (event->len && name_ == event->name) ++count_;
        at += sizeof(inotify_event) + event->len;
      }
    }
    return count_;
  }

private:
  int fd_;
  std::string name_;
  int count_ = 0;
};

// A daily event at 08:00 with the given id line ("" for none), as a hand-written file has it.
std::string Copied(int n, const std::string& idLine) {
  return Section(
      n, "frequency=2\nhour=8\nminute=0\naction=1\nwakeup=0\ncommandline=run" + std::to_string(n) + "\n" + idLine);
}

std::vector<std::string> TemporaryFiles(const std::string& folder) {
  std::vector<std::string> found;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir))
      if (std::string(entry->d_name).find(".tmp.") != std::string::npos) found.push_back(entry->d_name);
    ::closedir(dir);
  }
  return found;
}

class EventFileTest : public MainWindowHarness {
protected:
  EventFileTest() {
    SetLaunchRecorderForTesting([this](const std::string& command) {
      launched.push_back(command);
      return true;
    });
  }
  // The start-up message about the file, if any.
  std::vector<Box> FileMessages() const {
    std::vector<Box> found;
    for (const Box& box : boxes)
      if (box.text.find("SCHEDULE.INI") != std::string::npos) found.push_back(box);
    return found;
  }
  static std::vector<std::string> Descriptions(CSchedulerDlg& window) {
    std::vector<std::string> shown;
    for (const std::string& line : Lines(window)) shown.push_back(line.substr(0, line.find('\t')));
    return shown;
  }
  std::vector<std::string> launched;
};

TEST_F(EventFileTest, DeleteRemovesExactlyTheSelectedEvent) {
  struct Case {
    const char* name;
    std::vector<std::string> ids;  // the "EventID" line of each event
    int line;                      // the line deleted
  };
  const Case cases[] = {
      {"copies of the help's sample", {"EventID=1\n", "EventID=1\n", "EventID=1\n"}, 1},
      {"the last copy", {"EventID=1\n", "EventID=1\n", "EventID=1\n"}, 2},
      {"no ids at all", {"", "", ""}, 1},
      {"the first of events without ids", {"", "", ""}, 0},
      {"no id among ids", {"EventID=5\n", "", "EventID=7\n"}, 1},
      {"a shared id beside an event of its own", {"EventID=5\n", "EventID=6\n", "EventID=5\n", "EventID=999\n", ""}, 2},
      {"an id of its own", {"EventID=5\n", "EventID=6\n", "EventID=5\n"}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string ini;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < c.ids.size(); ++i) {
      ini += Copied(static_cast<int>(i) + 1, c.ids[i]);
      if (static_cast<int>(i) != c.line) expected.push_back("event " + std::to_string(i + 1));
    }
    WriteIni(ini);
    boxes.clear();
    int writes = -1;
    Run([&](CSchedulerDlg& window) {
      RenameCounter renames(dir.path(), "SCHEDULE.INI");
      ClickLine(window, c.line);
      Click(window, kDelete);
      writes = renames.Count();
      EXPECT_EQ(Descriptions(window), expected);
    });
    // An event with an id of its own is removed in one rewrite; one without first gets a fresh
    // id in a rewrite of its own, each under the writers' lock.
    const std::string& id = c.ids[static_cast<std::size_t>(c.line)];
    const bool own = !id.empty() && std::count(c.ids.begin(), c.ids.end(), id) == 1;
    EXPECT_EQ(writes, own ? 1 : 2);
    ASSERT_EQ(boxes.size(), 1u) << boxes.back().text;  // the question only
    // The file holds exactly the other events, renumbered, each with its own command.
    for (std::size_t n = 1; n <= expected.size(); ++n) {
      EXPECT_EQ(ReadEventText(static_cast<int>(n), "description", "", 100), expected[n - 1]);
      EXPECT_EQ(ReadEventText(static_cast<int>(n), "commandline", "", 100), "run" + expected[n - 1].substr(6));
    }
    EXPECT_EQ(CountEvents(), static_cast<int>(expected.size()));
  }
}

TEST_F(EventFileTest, ALinkedFileIsWrittenThroughItsLink) {
  const std::string dotfiles = dir.File("dotfiles");
  ASSERT_EQ(::mkdir(dotfiles.c_str(), 0755), 0);
  const std::string target = dotfiles + "/SCHEDULE.INI";
  WriteFile(target, Daily(1) + Daily(2) + Daily(3));
  ASSERT_EQ(::symlink("dotfiles/SCHEDULE.INI", Ini().c_str()), 0);
  Run([&](CSchedulerDlg& window) {
    ClickLine(window, 0);
    Click(window, kToggle);  // disable event 1
    ClickLine(window, 1);
    Click(window, kDelete);  // remove event 2
    EXPECT_EQ(Descriptions(window), (std::vector<std::string>{"event 1", "event 3"}));
  });
  struct stat info {};
  ASSERT_EQ(::lstat(Ini().c_str(), &info), 0);
  EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays a link";
  const std::string stored = ReadFile(target);
  EXPECT_NE(stored.find("status=0"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("event 2"), std::string::npos) << stored;
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{});
  EXPECT_EQ(TemporaryFiles(dotfiles), std::vector<std::string>{});
  // The next start reads the same events through the link.
  Run([&](CSchedulerDlg& window) {
    EXPECT_EQ(Descriptions(window), (std::vector<std::string>{"event 1", "event 3"}));
  });
}

// A file the program must not read: the start tells so once, naming the file, lists nothing,
// performs nothing and leaves the file as it is, also when the user acts.
void ExpectRefused(EventFileTest& test, const std::vector<Box>& messages, const std::string& why) {
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].caption, GetText(kSchedulerText));
  EXPECT_NE(messages[0].text.find(IniPath), std::string::npos) << messages[0].text;
  EXPECT_NE(messages[0].text.find(why), std::string::npos) << messages[0].text;
  (void)test;
}

TEST_F(EventFileTest, OnlyARegularFileOfASaneSizeIsRead) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    const char* why;
  };
  const std::string due = Section(1, "frequency=2\nhour=10\nminute=28\naction=1\nwakeup=0\ncommandline=due\n");
  const Case cases[] = {
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "not a regular file"},
      {"a link to /dev/zero", [](const std::string& path) { ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0); },
       "not a regular file"},
      {"a folder", [](const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0700), 0); }, "not a regular file"},
      {"a file of 65 MB",
       [&](const std::string& path) {
         WriteFile(path, due);
         ASSERT_EQ(::truncate(path.c_str(), 65l * 1024 * 1024), 0);
       },
       "larger than 64 MB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    SetProgramDirectoryForTesting(folder.path());
    SetPlannerFileForTesting("");
    const std::string ini = folder.File("SCHEDULE.INI");
    c.make(ini);
    struct stat before {};
    ASSERT_EQ(::lstat(ini.c_str(), &before), 0);
    boxes.clear();
    launched.clear();
    Run([&](CSchedulerDlg& window) { EXPECT_TRUE(Lines(window).empty()); });
    ExpectRefused(*this, FileMessages(), c.why);
    EXPECT_EQ(std::count(launched.begin(), launched.end(), "due"), 0);
    // A write is refused and leaves the file as it is.
    EXPECT_FALSE(WritePrivateProfileStringA("Event1", "status", "0", IniPath));
    EXPECT_NE(ScheduleEvent(kDaily, 8, 0, 0, 1, 1, 1, kRunProgram, 0, 0, "x", "y"), 0);
    struct stat after {};
    ASSERT_EQ(::lstat(ini.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(TemporaryFiles(folder.path()), std::vector<std::string>{});
  }
}

TEST_F(EventFileTest, AFileOthersMayChangeIsNotRun) {
  // Due in the start's catch-up (10:28, the clock stands at 10:30:45): performed when the file
  // is used.
  const std::string ini = Section(1, "frequency=2\nhour=10\nminute=28\naction=1\nwakeup=0\ncommandline=due\n");
  const bool root = ::geteuid() == 0;
  const group* users = ::getgrnam("users");
  struct Case {
    const char* name;
    mode_t fileMode, folderMode;
    uid_t owner;      // of the file
    gid_t group;      // of the file, or -1 to keep
    const char* why;  // empty: the file is used
  };
  const uid_t me = ::geteuid();
  std::vector<Case> cases = {
      {"the user's own file", 0644, 0755, me, static_cast<gid_t>(-1), ""},
      {"writable by every user", 0666, 0755, me, static_cast<gid_t>(-1), "other users may change it (mode 0666)"},
      {"in a folder every user may change", 0644, 0777, me, static_cast<gid_t>(-1),
       "other users may change its folder"},
      {"in a shared sticky folder", 0644, 01777, me, static_cast<gid_t>(-1), ""},
  };
  if (root) {
    cases.push_back({"another user's file", 0644, 0755, 65534, static_cast<gid_t>(-1), "it belongs to user"});
    if (users)
      cases.push_back({"writable by a group of several", 0664, 0755, me, users->gr_gid, "other users may change it"});
  } else {
    std::printf("not root: the cases of another user's file and a shared group are skipped\n");
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    SetProgramDirectoryForTesting(folder.path());
    const std::string path = folder.File("SCHEDULE.INI");
    WriteFile(path, ini);
    ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
    if (c.owner != me || c.group != static_cast<gid_t>(-1)) {
      ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
    }
    ASSERT_EQ(::chmod(folder.path().c_str(), c.folderMode), 0);
    boxes.clear();
    launched.clear();
    Run([&](CSchedulerDlg& window) { EXPECT_EQ(Lines(window).size(), std::string(c.why).empty() ? 1u : 0u); });
    if (std::string(c.why).empty()) {
      EXPECT_TRUE(FileMessages().empty());
      EXPECT_EQ(std::count(launched.begin(), launched.end(), "due"), 1);
    } else {
      ExpectRefused(*this, FileMessages(), c.why);
      EXPECT_EQ(std::count(launched.begin(), launched.end(), "due"), 0);
      EXPECT_EQ(ReadFile(path), ini);
    }
    ::chmod(folder.path().c_str(), 0755);
  }
}

TEST_F(EventFileTest, AHandEditSavedDuringTheStatusWritesIsKept) {
  // Two one-time events of the day before: the start's expiry sweep shows a notice for each and
  // writes its status after the notice; the user saves a hand edit while a notice is open.
  const std::string past = "frequency=0\nhour=9\nminute=0\ndate=4\nmonth=3\nyear=1\naction=1\nwakeup=0\n";
  const std::string ini = Section(1, past + "commandline=one\n") + Section(2, past + "commandline=two\n") + Daily(3);
  struct Case {
    const char* name;
    bool byRename;  // the editor saves through a new file, or rewrites the file in place
  };
  for (const Case c : {Case{"saved by a rename", true}, Case{"rewritten in place", false}}) {
    SCOPED_TRACE(c.name);
    WriteIni(ini);
    boxes.clear();
    int notices = 0;
    onBox = [&](const Box& box) {
      if (box.text != GetText(kOneTimeEventExpiredText) || ++notices != 1) return;
      std::string edited = ReadFile(Ini());
      edited.replace(edited.find("description=event 3"), 19, "description=edited by hand");
      edited += "[Notes]\nsaved=during the notice\n";
      if (c.byRename) {
        WriteFile(Ini() + ".edit", edited);
        ASSERT_EQ(std::rename((Ini() + ".edit").c_str(), Ini().c_str()), 0);
      } else {
        WriteFile(Ini(), edited);
      }
    };
    Run([&](CSchedulerDlg& window) {
      EXPECT_EQ(Descriptions(window), (std::vector<std::string>{"event 1", "event 2", "edited by hand"}));
    });
    onBox = nullptr;
    EXPECT_EQ(notices, 2);
    EXPECT_EQ(Status(1), 0);
    EXPECT_EQ(Status(2), 0);
    const std::string stored = ReadFile(Ini());
    EXPECT_NE(stored.find("description=edited by hand"), std::string::npos) << stored;
    EXPECT_NE(stored.find("[Notes]\nsaved=during the notice\n"), std::string::npos) << stored;
  }
}

}  // namespace
