// The program folder and what is found and started from it: paths never cut, the command-line
// words, the program search shared by the editor's check and the launch, and the command lines
// that are not started.
#include "companions/planner/planner_library.h"
#include "core/settings.h"
#include "engine/actions.h"
#include "main_window_harness.h"
#include "platform/help.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "res/resource_ids.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace main_window_test;

namespace {

// A real folder below base whose path is at least length bytes long.
std::string DeepFolder(const std::string& base, std::size_t length) {
  std::string folder = base;
  while (folder.size() < length) folder += "/a-folder-of-the-long-path-" + std::to_string(folder.size());
  fs::create_directories(folder);
  return folder;
}

TEST(ProgramPaths, FoldersOfAnyRealLengthAreKeptWhole) {
  TempDir dir;
  ProgramPathsScope restore(dir.path());
  for (std::size_t length : {250u, 300u, 4000u}) {
    const std::string folder = DeepFolder(dir.path(), length);
    ASSERT_TRUE(SetProgramPaths(folder.c_str()));
    EXPECT_EQ(std::string(ProgramDir), folder + "/");
    EXPECT_EQ(std::string(IniPath), folder + "/SCHEDULE.INI");
    EXPECT_EQ(std::string(HelpPath), folder + "/SCHEDULE.HLP");
  }
  // Longer than any path the system gives: nothing cut, nothing set.
  const std::string beyond = "/" + std::string(PATH_MAX + 8, 'x');
  EXPECT_FALSE(SetProgramPaths(beyond.c_str()));
  EXPECT_STREQ(IniPath, "");
}

TEST(ProgramPaths, TheProgramsOwnFolderIsTheFolderOfItsFile) {
  char path[PATH_MAX];
  ASSERT_GT(GetModuleFileNameA(nullptr, path, sizeof path), 0u);
  const std::string own = path;
  EXPECT_EQ(ProgramDirectory(), own.substr(0, own.rfind('/') + 1));
  EXPECT_TRUE(fs::exists(own));
}

// The help viewer is opened on the whole path of a deep program folder.
TEST(ProgramPaths, HelpOpensFromADeepFolder) {
  TempDir dir;
  const std::string folder = DeepFolder(dir.path(), 300);
  ProgramPathsScope paths(folder);
  fs::copy_file(std::string(SCHEDULER_BIN_DIR) + "/SCHEDULE.HLP", HelpPath);
  ASSERT_TRUE(WinHelpA(nullptr, HelpPath, HELP_CONTENTS, 0));
  HelpViewerState state = HelpViewerStateForTesting();
  EXPECT_TRUE(state.open);
  EXPECT_EQ(state.file, folder + "/SCHEDULE.HLP");
  EXPECT_FALSE(state.text.empty());
  WinHelpA(nullptr, HelpPath, HELP_QUIT, 0);
}

// Every word over these characters, up to five of them, comes back from its quoted form
// unchanged and as one word, also with an argument after it.
TEST(CommandLineWords, QuotedWordsSplitBackUnchanged) {
  const std::string alphabet = "a\" \n\t";
  std::vector<std::string> words = {""};
  for (std::size_t start = 0, length = 1; length <= 5; ++length) {
    std::size_t end = words.size();
    for (std::size_t i = start; i < end; ++i)
      for (char c : alphabet) words.push_back(words[i] + c);
    start = end;
  }
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string quoted = QuoteCommandWord(words[i]);
    ASSERT_EQ(SplitCommandLine(quoted + " 7"), (std::vector<std::string>{words[i], "7"}))
        << "word [" << words[i] << "] quoted as [" << quoted << "]";
    ASSERT_FALSE(HasLineBreakBetweenWords(quoted + " 7")) << quoted;
  }
}

TEST(CommandLineWords, MessageProgramLineKeepsTheFolderOneWord) {
  struct Case {
    const char* folder;
    const char* line;
  };
  const Case cases[] = {
      {"/opt/tools/", "/opt/tools/NOTIVOX.EXE 7"},
      {"/home/me/my tools/", "\"/home/me/my tools/NOTIVOX.EXE\" 7"},
      {"/home/me/say \"hi\"/", "\"/home/me/say \"\"\"hi\"\"\"/NOTIVOX.EXE\" 7"},
      {"/home/me/no\xc2\xa0"
       "break/",
       "\"/home/me/no\xc2\xa0"
       "break/NOTIVOX.EXE\" 7"},  // a no-break space
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MessageProgramLine(c.folder, 7), c.line);
    EXPECT_EQ(SplitCommandLine(c.line), (std::vector<std::string>{std::string(c.folder) + "NOTIVOX.EXE", "7"}));
  }
  // Never cut, whatever the folder's length.
  const std::string deep = "/" + std::string(3000, 'd') + "/";
  EXPECT_EQ(MessageProgramLine(deep.c_str(), 12), deep + "NOTIVOX.EXE 12");
}

TEST(CommandLineWords, LineBreaksBetweenWordsAreFound) {
  struct Case {
    const char* line;
    bool between;
  };
  const Case cases[] = {
      {"/bin/true", false},
      {"/bin/echo one\ntwo", true},
      {"/bin/echo one\r\n/bin/echo two", true},
      {"/bin/echo one\n", false},  // nothing after it
      {"\n/bin/echo one", false},  // nothing before it
      {"/bin/echo \"one\ntwo\"", false},
      {"notify-send \"Title\" \"line one\r\nline two\"", false},
      {"/bin/echo \"one\"\ntwo", true},
  };
  for (const Case& c : cases) EXPECT_EQ(HasLineBreakBetweenWords(c.line), c.between) << c.line;
}

// The editor's check (OpenFile) and the launch find programs the same way: a name with a '/'
// as given, a bare name in the program folder and then PATH, never in the working folder.
TEST(ProgramSearch, TheEditorsCheckAndTheLaunchAgree) {
  TempDir dir;
  const std::string programFolder = dir.File("program"), pathFolder = dir.File("onpath"), work = dir.File("work");
  for (const std::string& folder : {programFolder, pathFolder, work}) fs::create_directories(folder);
  for (const std::string& file : {programFolder + "/beside", pathFolder + "/onpath-tool", work + "/in-work",
                                  programFolder + "/both", pathFolder + "/both", pathFolder + "/not-runnable"}) {
    WriteFile(file, "#!/bin/sh\n");
    fs::permissions(file, fs::perms::owner_all);
  }
  // A file beside the scheduler that may not be run hides nothing on the PATH.
  WriteFile(programFolder + "/not-runnable", "data\n");
  fs::permissions(programFolder + "/not-runnable", fs::perms::owner_read | fs::perms::owner_write);
  WriteFile(programFolder + "/data-only", "data\n");
  fs::permissions(programFolder + "/data-only", fs::perms::owner_read | fs::perms::owner_write);
  fs::create_directories(programFolder + "/a-folder");
  SetProgramDirectoryForTesting(programFolder);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (pathFolder + "::/nonexistent").c_str(), 1);
  const fs::path oldWork = fs::current_path();
  fs::current_path(work);

  struct Case {
    std::string name;
    std::string found;
  };
  const std::vector<Case> cases = {
      {"beside", programFolder + "/beside"},
      {"onpath-tool", pathFolder + "/onpath-tool"},
      {"both", programFolder + "/both"},  // the program folder comes first
      {"in-work", ""},                    // a bare name is not taken from the working folder
      {"./in-work", "./in-work"},
      {work + "/in-work", work + "/in-work"},
      {"a-folder", ""},
      {"not-runnable", pathFolder + "/not-runnable"},
      {"data-only", ""},
      {programFolder + "/data-only", programFolder + "/data-only"},  // a path is taken as given
      {"missing", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FindProgramFile(c.name), c.found) << c.name;
    OFSTRUCT info;
    HFILE result = OpenFile(c.name.c_str(), &info, OF_EXIST);
    EXPECT_EQ(result != HFILE_ERROR, !c.found.empty()) << c.name;
    if (result != HFILE_ERROR) {
      EXPECT_EQ(std::string(info.szPathName), c.found);
    }
  }

  fs::current_path(oldWork);
  ::setenv("PATH", oldPath.c_str(), 1);
  SetProgramDirectoryForTesting("");
}

bool WaitForFile(const std::string& path) {
  QElapsedTimer timer;
  timer.start();
  while (!fs::exists(path) && timer.elapsed() < 10000) QThread::msleep(50);
  return fs::exists(path);
}

// The real launch (no recorder) of a bare name that lies beside the scheduler.
TEST(ProgramSearch, ABareNameBesideTheSchedulerIsStarted) {
  TempDir dir;
  const std::string marker = dir.File("started");
  WriteFile(dir.File("beside"), "#!/bin/sh\necho \"$1\" > " + marker + "\n");
  fs::permissions(dir.File("beside"), fs::perms::owner_all);
  SetProgramDirectoryForTesting(dir.path());
  EXPECT_GT(WinExec("beside the-argument", SW_SHOW), 31u);
  EXPECT_TRUE(WaitForFile(marker));
  EXPECT_EQ(ReadFile(marker), "the-argument\n");
  EXPECT_EQ(WinExec("not-beside-and-not-on-the-path", SW_SHOW), 2u);
  // A line break between commands is never started by the launch itself.
  EXPECT_EQ(WinExec(("beside one\n" + dir.File("beside") + " two").c_str(), SW_SHOW), 2u);
  SetProgramDirectoryForTesting("");
}

// A started program runs on its own: in a session of its own, and once it has ended the
// scheduler has taken its end, so that no zombie of it stays behind.
TEST(ProgramSearch, AStartedProgramRunsInASessionOfItsOwnAndLeavesNoZombie) {
  TempDir dir;
  const std::string marker = dir.File("started");
  WriteFile(dir.File("own-session"),
            "#!/bin/sh\nps -o pid=,sid= -p $$ > " + marker + ".new\nmv " + marker + ".new " + marker + "\n");
  fs::permissions(dir.File("own-session"), fs::perms::owner_all);
  SetProgramDirectoryForTesting(dir.path());
  ASSERT_GT(WinExec("own-session", SW_SHOW), 31u);
  ASSERT_TRUE(WaitForFile(marker));
  int pid = 0, session = 0;
  ASSERT_EQ(std::sscanf(ReadFile(marker).c_str(), "%d %d", &pid, &session), 2) << ReadFile(marker);
  EXPECT_EQ(session, pid);
  // Its process goes altogether once the event loop has taken its end.
  const std::string process = "/proc/" + std::to_string(pid);
  QElapsedTimer timer;
  timer.start();
  while (fs::exists(process) && timer.elapsed() < 10000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    QThread::msleep(10);
  }
  EXPECT_FALSE(fs::exists(process)) << "a zombie of the started program is left";
  SetProgramDirectoryForTesting("");
}

// The real main window: refused lines come from its dispatch, the notice is its message box.
class Refusals : public MainWindowHarness {
protected:
  Refusals() {
    SetLaunchRecorderForTesting([this](const std::string& line) {
      if (line != "TAMBORUN.EXE") launched.push_back(line);  // the planner loader, at every start
      return true;
    });
  }
  // Event 1 every hour at the minute before the clock's, with the stored command line: the
  // start-up's catch-up performs it.
  static std::string Hourly(const std::string& commandLine) {
    return Section(1, "frequency=1\nminute=29\naction=1\nwakeup=0\ncommandline=" + commandLine + "\nEventID=1\n");
  }
  // Performs event 1 again the dispatcher's way (its 256-byte buffer), as at its next hour.
  static void PerformAgain() {
    char text[256];
    GetPrivateProfileStringA("Event1", "commandline", "", text, sizeof text, IniPath);
    PerformAction(1, 1, 1, text, 0);
    QCoreApplication::processEvents();
  }
  std::vector<std::string> Notices() const {
    std::vector<std::string> notices;
    for (const Box& box : boxes) {
      EXPECT_EQ(box.caption, "Scheduler");
      notices.push_back(box.text);
    }
    return notices;
  }
  std::vector<std::string> launched;
};

TEST_F(Refusals, ALineThatDoesNotFitIsNeverStartedAndToldOncePerRun) {
  const std::string fits = "/bin/touch /tmp/" + std::string(255 - 16, 'f');
  ASSERT_EQ(fits.size(), 255u);
  const std::string tooLong = fits + "LASTFILE";
  WriteIni(Hourly(tooLong));
  Run([&](CSchedulerDlg&) {
    QCoreApplication::processEvents();
    PerformAgain();  // the next hour: not told again
  });
  EXPECT_TRUE(launched.empty()) << "not the line cut to 255 bytes";
  std::vector<std::string> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("event 1, \"event 1\""), std::string::npos) << notices[0];
  EXPECT_NE(notices[0].find("263 bytes"), std::string::npos) << notices[0];

  boxes.clear();
  ResetLaunchRefusalsForTesting();
  WriteIni(Hourly(fits));
  Run([&](CSchedulerDlg&) { QCoreApplication::processEvents(); });
  EXPECT_EQ(launched, std::vector<std::string>{fits});
  EXPECT_TRUE(boxes.empty());
}

// A cut inside a character of several bytes leaves the buffer under 255 bytes: the stored line
// still decides.
TEST_F(Refusals, ALineCutInsideACharacterIsNotStartedEither) {
  std::string accents = "/bin/echo " + std::string(122, ' ');
  for (int i = 0; i < 62; ++i) accents += "\xc3\xa9";
  ASSERT_EQ(accents.size(), 256u);
  WriteIni(Hourly(accents));
  Run([&](CSchedulerDlg&) { QCoreApplication::processEvents(); });
  EXPECT_TRUE(launched.empty());
  EXPECT_EQ(Notices().size(), 1u);
}

TEST_F(Refusals, ALineBreakBetweenCommandsIsRefusedOneInsideQuotesIsStarted) {
  WriteIni(Hourly("/bin/echo one\x1dn/bin/echo two"));
  Run([&](CSchedulerDlg&) { QCoreApplication::processEvents(); });
  EXPECT_TRUE(launched.empty());
  std::vector<std::string> notices = Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_NE(notices[0].find("line break"), std::string::npos);

  boxes.clear();
  WriteIni(Hourly("notify-send \"two\x1dnlines\""));
  Run([&](CSchedulerDlg&) { QCoreApplication::processEvents(); });
  EXPECT_EQ(launched, std::vector<std::string>{"notify-send \"two\nlines\""});
  EXPECT_TRUE(boxes.empty());
}

// The list of a program folder of over 250 bytes: IniPath was cut at 255 and the list was empty.
class DeepProgramFolder : public MainWindowHarness {};

TEST_F(DeepProgramFolder, TheListShowsTheEventsOfTheWholePath) {
  const std::string folder = DeepFolder(dir.path(), 300);
  SetProgramDirectoryForTesting(folder);
  WriteFile(folder + "/SCHEDULE.INI", Daily(1) + Daily(2));
  Run([&](CSchedulerDlg& window) {
    EXPECT_EQ(std::string(IniPath), folder + "/SCHEDULE.INI");
    EXPECT_EQ(PlannerFile(), IniPath);
    auto* list = static_cast<CListBox*>(window.GetDlgItem(kEventListId));
    EXPECT_EQ(list->GetCount(), 2);
    std::string line;
    list->GetText(1, line);
    EXPECT_EQ(line.rfind("event 2", 0), 0u) << line;
  });
}

}  // namespace
