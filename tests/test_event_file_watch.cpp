// The main window follows changes that other programs make to SCHEDULE.INI: appended, written
// atomically (a new file renamed over it), replaced as an editor saves (the old file moved away,
// a new one written) or rewritten in place, each seen within two seconds and again after the
// file was replaced. The program's own writes bring no refresh of their own.
#include "main_window_harness.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace {

using namespace main_window_test;

class EventFileWatchTest : public MainWindowHarness {
protected:
  // Runs the event loop until the window shows count lines; the milliseconds it took, or -1.
  static long long WaitForLines(CSchedulerDlg& window, std::size_t count, int timeoutMs = 4000) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
      if (Lines(window).size() == count) return waited.elapsed();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return Lines(window).size() == count ? waited.elapsed() : -1;
  }
  static void RunEventsFor(int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  static void Append(const std::string& path, const std::string& text) {
    int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
  }
};

TEST_F(EventFileWatchTest, OutsideChangesAreListedWithinTwoSeconds) {
  struct Case {
    const char* how;
    std::function<void(const std::string& ini, const std::string& content)> change;
  };
  const Case cases[] = {
      {"appended",
       [](const std::string& ini, const std::string& content) { Append(ini, content.substr(ReadFile(ini).size())); }},
      {"renamed over it",
       [](const std::string& ini, const std::string& content) {
         WriteFile(ini + ".new", content);
         ASSERT_EQ(std::rename((ini + ".new").c_str(), ini.c_str()), 0);
       }},
      {"replaced as an editor saves",
       [](const std::string& ini, const std::string& content) {
         ASSERT_EQ(std::rename(ini.c_str(), (ini + "~").c_str()), 0);
         WriteFile(ini, content);
       }},
      {"rewritten in place", [](const std::string& ini, const std::string& content) { WriteFile(ini, content); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    WriteIni(Daily(1));
    Run([&](CSchedulerDlg& window) {
      ASSERT_EQ(Lines(window).size(), 1u);
      c.change(Ini(), Daily(1) + Daily(2));
      long long took = WaitForLines(window, 2);
      EXPECT_GE(took, 0) << "the second event is listed";
      EXPECT_LT(took, 2000);
      // The watch goes on after a replacement: the next change is seen too.
      Append(Ini(), Daily(3));
      took = WaitForLines(window, 3);
      ASSERT_GE(took, 0) << "the third event is listed";
      EXPECT_LT(took, 2000);
      EXPECT_NE(Lines(window)[2].find("event 3"), std::string::npos);
    });
  }
}

TEST_F(EventFileWatchTest, OwnWritesBringNoRefreshAndOutsideOnesStillDo) {
  WriteIni(Daily(1) + Daily(2));
  Run([&](CSchedulerDlg& window) {
    ASSERT_EQ(Lines(window).size(), 2u);
    // A write of the program itself; the list follows it only through the refresh that every
    // change of the program sends, which this one does not.
    WriteEventText(1, "description", "changed by the program");
    RunEventsFor(1200);
    EXPECT_NE(Lines(window)[0].find("event 1"), std::string::npos) << "no refresh for the program's own write";
    Append(Ini(), Daily(3));
    ASSERT_GE(WaitForLines(window, 3), 0);
    EXPECT_NE(Lines(window)[0].find("changed by the program"), std::string::npos);
  });
}

TEST_F(EventFileWatchTest, AFileRemovedAndMadeAgainIsSeen) {
  WriteIni(Daily(1));
  Run([&](CSchedulerDlg& window) {
    ASSERT_EQ(::unlink(Ini().c_str()), 0);
    EXPECT_GE(WaitForLines(window, 0), 0) << "no file, no events";
    WriteFile(Ini(), Daily(1) + Daily(2));
    EXPECT_GE(WaitForLines(window, 2), 0);
  });
}

}  // namespace
