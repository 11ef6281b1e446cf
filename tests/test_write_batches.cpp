// The editor's OK through the real editor: all of its writes are one atomic rewrite of the file.
#include "editor_harness.h"

#include <sys/inotify.h>
#include <unistd.h>

using namespace editor_test;

namespace {

// Counts the renames onto SCHEDULE.INI in a folder: each atomic rewrite of the file is one.
int RenamesDuring(const std::string& folder, const std::function<void()>& act) {
  // Non-blocking, so that the read loop below ends with an error once the queue is empty instead
  // of waiting for another event.
  int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The watch has to be in place before act() runs. IN_MOVED_TO reports the new name of a file
  // renamed into the folder; plain writes do not show up.
  inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO);
  act();
  int count = 0;
  alignas(inotify_event) char buffer[8192];
  // The kernel queues the events, so they can be read after act() has finished. One read may
  // return several.
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + got;) {
      auto* event = reinterpret_cast<inotify_event*>(at);
      if (event->len && std::string(event->name) == "SCHEDULE.INI") ++count;
      // Events vary in length: a fixed header, then len bytes for the name and its padding.
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(fd);
  return count;
}

class WriteBatchTest : public EditorTest {};

TEST_F(WriteBatchTest, TheEditorsOkIsOneRewrite) {
  const std::string daily =
      "[Event1]\nfrequency=2\nHour=9\nMinute=15\nday=-1\ndate=5\nmonth=0\nyear=1\nAction=1\n"
      "Wakeup=0\nCommandLine=/bin/sh -c true\nDescription=Daily\nEventID=3\n";
  struct Case {
    const char* name;
    int mode;
  };
  const Case cases[] = {{"edit", 2}, {"copy", 3}, {"new", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts again from the single Event1, so the Event2 made by the copy is gone before
    // the new one. This write comes before the counting starts.
    WriteIni(daily);
    const int renames = RenamesDuring(dir.path(), [&] {
      EXPECT_EQ(RunEditor(c.mode,
                          [&](CDialog& d) {
                            SetText(d, kDescription, "Changed");
                            SetText(d, kCommandLine, "/bin/sh -c true");
                            Choose(d, kFrequency, 2);
                            Click(d, IDOK);
                          }),
                IDOK);
    });
    EXPECT_EQ(renames, 1);
    // Editing changes Event1 in place, while copying and creating put their result in Event2.
    EXPECT_EQ(Key(c.mode == 2 ? "Event1" : "Event2", "description"), "Changed");
    EXPECT_EQ(Key(c.mode == 2 ? "Event1" : "Event2", "CommandLine"), "/bin/sh -c true");
  }
}

}  // namespace
