// Many writers of one SCHEDULE.INI at once, through the real program's command line: every
// change is kept, each on its own event, and a file that cannot be read is never replaced.
#include "e2e/program_run.h"

#include "platform/profile.h"
#include "platform/profile_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr const char* kClock = "2001-03-05 10:30:00";

std::string Daily(int n, const std::string& description, const std::string& extra = "") {
  return "[Event" + std::to_string(n) +
         "]\nfrequency=2\nHour=8\nMinute=0\naction=2\nwakeup=0\ncommandline=" + description +
         " message\ndescription=" + description + "\n" + extra;
}

class Writers : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  }
  std::string Value(int n, const char* key) {
    return ReadProfileString(run.Ini(), "Event" + std::to_string(n), key, "<none>");
  }
  int Events() {
    int n = 0;
    while (Value(n + 1, "frequency") != "<none>") ++n;
    return n;
  }
  static std::vector<std::string> AddOf(const std::string& description) {
    return {"--add",   "--frequency", "daily", "--time",        "09:00",    "--action",
            "message", "--command",   "hello", "--description", description};
  }
  ProgramRun run;
};

// 100 adds at once, all reported done: the file holds every one of them, and the number each
// printed is the number its event has (a script's "--disable $(--add ...)" names its own event).
TEST_F(Writers, ParallelAddsKeepEveryEventAndEachPrintsItsOwnNumber) {
  run.WriteIni(Daily(1, "first"));
  std::vector<std::vector<std::string>> adds;
  for (int i = 0; i < 100; ++i) adds.push_back(AddOf("add " + std::to_string(i)));
  const std::vector<ProgramRun::CommandResult> results = run.Commands(kClock, adds);
  std::set<int> numbers;
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(results[i].status, 0) << results[i].error;
    const int n = std::atoi(results[i].out.c_str());
    numbers.insert(n);
    EXPECT_EQ(Value(n, "description"), "add " + std::to_string(i)) << "the number printed names another event";
  }
  EXPECT_EQ(Events(), 101);
  EXPECT_EQ(numbers.size(), 100u);
  EXPECT_EQ(Value(1, "description"), "first");
  // Every id is the event's own.
  std::set<std::string> ids;
  for (int n = 1; n <= Events(); ++n) ids.insert(Value(n, "EventID"));
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(Events()));
}

// Two adds on a file that is not there yet: both events are in the file that one of them made.
TEST_F(Writers, TwoAddsOnAMissingFileKeepBoth) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ::unlink(run.Ini().c_str());
    const std::vector<ProgramRun::CommandResult> results = run.Commands(kClock, {AddOf("one"), AddOf("two")});
    ASSERT_EQ(results[0].status, 0) << results[0].error;
    ASSERT_EQ(results[1].status, 0) << results[1].error;
    ASSERT_EQ(Events(), 2);
    EXPECT_NE(results[0].out, results[1].out);
  }
}

// A command given while another program renumbers the events changes the event it named when
// it began, or, when that event is gone, nothing; the window's Delete and the command line's
// --remove handle the same hand-written files, without "EventID".
TEST_F(Writers, CommandsNameTheirEventWhateverTheNumbersDo) {
  // Without ids, as written by hand: --disable, --enable and --remove work as in the window.
  const std::string handWritten = Daily(1, "alpha") + Daily(2, "bravo") + Daily(3, "charlie");
  std::string crlf;
  for (char c : handWritten) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  run.WriteIni(crlf);
  ProgramRun::CommandResult disabled = run.Command(kClock, {"--disable", "2"});
  EXPECT_EQ(disabled.status, 0) << disabled.error;
  EXPECT_EQ(Value(2, "status"), "0");
  EXPECT_EQ(run.Command(kClock, {"--enable", "2"}).status, 0);
  EXPECT_EQ(Value(2, "status"), "1");
  ProgramRun::CommandResult removed = run.Command(kClock, {"--remove", "2"});
  EXPECT_EQ(removed.status, 0) << removed.error;
  EXPECT_EQ(Events(), 2);
  EXPECT_EQ(Value(1, "description"), "alpha");
  EXPECT_EQ(Value(2, "description"), "charlie");
  EXPECT_NE(ReadFile(run.Ini()).find("\r\n"), std::string::npos) << "the file keeps its line ends";

  // A disable of the last event racing its removal: the event is disabled and then removed, or
  // removed and the disable finds it gone. Never a status written to a number no event has.
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    run.WriteIni(Daily(1, "alpha") + Daily(2, "bravo") + Daily(3, "charlie") + Daily(4, "delta"));
    const std::vector<ProgramRun::CommandResult> results =
        run.Commands(kClock, {{"--disable", "4"}, {"--remove", "4"}});
    EXPECT_EQ(results[1].status, 0) << results[1].error;
    if (results[0].status != 0) {
      EXPECT_TRUE(results[0].error.find("There is no event 4") != std::string::npos ||
                  results[0].error.find("changed or deleted this event meanwhile") != std::string::npos)
          << results[0].error;
    }
    const std::string text = ReadFile(run.Ini());
    EXPECT_EQ(text, Daily(1, "alpha") + Daily(2, "bravo") + Daily(3, "charlie")) << text;
  }
}

// A file the user may not read is no empty file: it is told, and nothing is written over it.
TEST_F(Writers, AFileThatCannotBeReadIsToldAndNeverReplaced) {
  if (::geteuid() == 0 && std::system("id -u nobody >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "running as root without the user nobody";
  run.WriteIni(Daily(1, "alpha") + Daily(2, "bravo"));
  const std::string before = ReadFile(run.Ini());
  ::chmod(run.Ini().c_str(), 0200);
  std::vector<std::pair<std::string, std::string>> env;
  ProgramRun::CommandResult added, listed;
  if (::geteuid() == 0) {
    // Root reads any file: the commands run as another user, who owns the folder and the file.
    const std::string folder = run.Dir().substr(0, run.Dir().size() - 1);
    ASSERT_EQ(std::system(("chown -R nobody " + folder + " " + run.StateDir().substr(0, run.StateDir().rfind('/')) +
                           " 2>/dev/null; chmod 0755 " + run.StateDir().substr(0, run.StateDir().rfind('/')))
                              .c_str()),
              0);
    const std::string runAs = "setpriv --reuid=nobody --regid=nogroup --clear-groups env FAKETIME='@" +
                              std::string(kClock) + "' LD_PRELOAD=\"$(ls /usr/lib/*/faketime/libfaketimeMT.so.1)\" " +
                              run.Dir() + "scheduler ";
    auto asNobody = [&](const std::string& arguments, ProgramRun::CommandResult* result) {
      const std::string out = run.Scratch("out"), error = run.Scratch("error");
      result->status = WEXITSTATUS(std::system((runAs + arguments + " >" + out + " 2>" + error).c_str()));
      result->out = ReadFile(out);
      result->error = ReadFile(error);
    };
    asNobody("--list", &listed);
    asNobody("--add --frequency daily --time 09:00 --action message --command hi", &added);
  } else {
    listed = run.Command(kClock, {"--list"});
    added = run.Command(kClock, AddOf("new"));
  }
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.error.find("unreadable (Permission denied)"), std::string::npos) << listed.error;
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(added.status, 1);
  EXPECT_NE(added.error.find("chmod u+r"), std::string::npos) << added.error;
  ::chmod(run.Ini().c_str(), 0600);
  EXPECT_EQ(ReadFile(run.Ini()), before) << "the file is as it was";
}

// The command line uses what the window uses: a file others may change is refused by both, and
// a write keeps the file's access control list.
TEST_F(Writers, TheCommandLineRefusesAFileOthersMayChangeAndKeepsTheFilesAcl) {
  run.WriteIni(Daily(1, "alpha"));
  ::chmod(run.Ini().c_str(), 0666);
  ProgramRun::CommandResult listed = run.Command(kClock, {"--list"});
  EXPECT_EQ(listed.status, 1);
  EXPECT_NE(listed.error.find("other users may change it (mode 0666)"), std::string::npos) << listed.error;
  EXPECT_EQ(listed.out, "");
  EXPECT_EQ(run.Command(kClock, AddOf("new")).status, 1);
  ::chmod(run.Ini().c_str(), 0600);
  EXPECT_EQ(Events(), 1);

  if (std::system("command -v setfacl >/dev/null && command -v getfacl >/dev/null") != 0)
    GTEST_SKIP() << "setfacl is not installed";
  const std::string ini = run.Ini();
  if (std::system(("setfacl -m u:nobody:--- " + ini + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "the file system keeps no access control lists";
  const std::string out = run.Scratch("acl");
  std::system(("getfacl -cp " + ini + " >" + out + ".before 2>/dev/null").c_str());
  ASSERT_EQ(run.Command(kClock, AddOf("new")).status, 0);
  std::system(("getfacl -cp " + ini + " >" + out + ".after 2>/dev/null").c_str());
  EXPECT_NE(ReadFile(out + ".before").find("user:nobody:---"), std::string::npos);
  EXPECT_EQ(ReadFile(out + ".after"), ReadFile(out + ".before"));
  EXPECT_EQ(Events(), 2);
}

// What --add does with its defaults and its blanks.
TEST_F(Writers, AddWithEveryDefaultIsForTheNextMinute) {
  run.WriteIni("");
  ProgramRun::CommandResult added = run.Command("2001-03-05 23:59:30", {"--add", "--command", "true"});
  ASSERT_EQ(added.status, 0) << added.error;
  EXPECT_EQ(Value(1, "frequency"), "0");
  EXPECT_EQ(Value(1, "Hour"), "0");
  EXPECT_EQ(Value(1, "Minute"), "0");
  EXPECT_EQ(Value(1, "date"), "6");
  EXPECT_EQ(Value(1, "month"), "3");
}

// A link in the program's folder that another user could have made is not followed.
TEST_F(Writers, ALinkAnotherUserCouldHaveMadeIsNotFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make a link of another user's";
  const std::string victim = run.Scratch("victim.txt");
  WriteFile(victim, "precious\n");
  // A folder that everybody may write, sticky, as /tmp: another user's link in it.
  const std::string folder = run.Dir().substr(0, run.Dir().size() - 1);
  ::chmod(folder.c_str(), 01777);
  ::unlink(run.Ini().c_str());
  ASSERT_EQ(::symlink(victim.c_str(), run.Ini().c_str()), 0);
  ASSERT_EQ(::lchown(run.Ini().c_str(), 65534, 65534), 0);
  ProgramRun::CommandResult added = run.Command(kClock, AddOf("new"));
  EXPECT_EQ(added.status, 1);
  EXPECT_NE(added.error.find("a link that user"), std::string::npos) << added.error;
  EXPECT_EQ(ReadFile(victim), "precious\n");
  ::chmod(folder.c_str(), 0755);
}

}  // namespace

namespace {

class WindowWriters : public Writers {
protected:
  std::string Told() {
    std::string told;
    for (const std::string& line : run.Lines(run.MessageLog())) told += line + "\n";
    return told;
  }
  static std::string Program(int n, int hour, int minute, const std::string& out) {
    return "[Event" + std::to_string(n) + "]\nfrequency=2\nhour=" + std::to_string(hour) +
           "\nminute=" + std::to_string(minute) + "\naction=1\nwakeup=0\ncommandline=/bin/sh -c \"echo " +
           std::to_string(n) + " >> " + out + "\"\ndescription=e" + std::to_string(n) +
           "\nEventID=" + std::to_string(n) + "\n";
  }
};

// The file made writable by others while the window runs: told once when the watch sees it,
// as at the start.
TEST_F(WindowWriters, AFileMadeWritableByOthersIsToldOnce) {
  run.WriteIni(Daily(1, "alpha"));
  run.Start("2001-03-05 10:30:00");
  ProgramRun::WaitFor([] { return false; }, 2000);
  ::chmod(run.Ini().c_str(), 0666);
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return Told().find("other users may change it") != std::string::npos; }, 10000))
      << Told();
  WriteFile(run.Ini(), Daily(1, "alpha") + Daily(2, "bravo"));  // a further change, still refused
  ProgramRun::WaitFor([] { return false; }, 2000);
  const std::string told = Told();
  EXPECT_EQ(told.find("other users may change it"), told.rfind("other users may change it")) << told;
  EXPECT_TRUE(run.Terminate());
}

// The program's folder removed (rm -rf, mv) and made again with a new SCHEDULE.INI: its
// events are performed.
TEST_F(WindowWriters, TheWatchFindsItsFolderAgain) {
  const std::string out = run.Scratch("performed");
  const std::string folder = run.Dir().substr(0, run.Dir().size() - 1);
  run.WriteIni(Daily(1, "alpha"));
  run.Start("2001-03-05 10:29:50");
  ProgramRun::WaitFor([] { return false; }, 2000);
  // rm -rf, then the folder made anew.
  std::filesystem::remove_all(folder);
  ProgramRun::WaitFor([] { return false; }, 1000);
  std::filesystem::create_directories(folder);
  run.WriteIni(Program(1, 10, 31, out));
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return run.Lines(out).size() == 1; }, 90000)) << "never performed";
  // mv away, then a new folder of that name.
  std::filesystem::rename(folder, folder + ".old");
  ProgramRun::WaitFor([] { return false; }, 1000);
  std::filesystem::create_directories(folder);
  run.WriteIni(Program(1, 10, 32, out));
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return run.Lines(out).size() == 2; }, 90000)) << "never performed";
  EXPECT_TRUE(run.Terminate());
}

// A companion program that another user could have put beside the scheduler is not started;
// the user's own is.
TEST_F(WindowWriters, ACompanionProgramOfAnotherUserIsNotStarted) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  const std::string started = run.Scratch("loader-started");
  const std::string loader = run.Dir() + "TAMBORUN.EXE";
  WriteFile(loader, "#!/bin/sh\necho started >> " + started + "\n");
  ::chmod(loader.c_str(), 0755);
  ASSERT_EQ(::chown(loader.c_str(), 65534, 65534), 0);
  run.WriteIni(Daily(1, "alpha"));
  run.Start("2001-03-05 10:30:00");
  ProgramRun::WaitFor([] { return false; }, 3000);
  EXPECT_FALSE(std::filesystem::exists(started)) << "another user's loader ran";
  EXPECT_TRUE(run.Terminate());
  ASSERT_EQ(::chown(loader.c_str(), 0, 0), 0);
  run.Start("2001-03-05 10:30:00");
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return std::filesystem::exists(started); }, 10000)) << "the own one ran not";
  EXPECT_TRUE(run.Terminate());
}

// A full disk: the one-time event is performed and the failed status write told; a start soon
// after does not perform it again, and its status is written once the disk has room.
TEST_F(WindowWriters, AStatusThatCouldNotBeWrittenIsNotPerformedAgain) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
  const std::string full = run.Scratch("full");
  std::filesystem::create_directories(full);
  if (std::system(("mount -t tmpfs -o size=64k tmpfs " + full + " 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::string out = run.Scratch("performed");
  const std::string ini =
      "[Event1]\nfrequency=0\nhour=10\nminute=30\ndate=5\nmonth=3\nyear=1\naction=1\nwakeup=0\n"
      "commandline=/bin/sh -c \"echo 1 >> " +
      out + "\"\ndescription=once\nEventID=1\n";
  WriteFile(full + "/SCHEDULE.INI", ini);
  ::unlink(run.Ini().c_str());
  ASSERT_EQ(::symlink((full + "/SCHEDULE.INI").c_str(), run.Ini().c_str()), 0);
  // Fill what is left.
  std::system(("dd if=/dev/zero of=" + full + "/filler bs=1k count=1024 2>/dev/null").c_str());
  run.Start("2001-03-05 10:29:57");
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return run.Lines(out).size() == 1; }, 20000));
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return Told().find("could not be saved") != std::string::npos; }, 5000))
      << Told();
  EXPECT_TRUE(run.Terminate());
  EXPECT_EQ(ReadFile(full + "/SCHEDULE.INI"), ini) << "the status was written after all";
  // A start two minutes later: its catch-up knows of the run.
  run.Start("2001-03-05 10:32:00");
  ProgramRun::WaitFor([] { return false; }, 4000);
  EXPECT_EQ(run.Lines(out).size(), 1u) << "performed again";
  // Room again: the next tick writes the status.
  ::unlink((full + "/filler").c_str());
  EXPECT_TRUE(ProgramRun::WaitFor(
      [&] { return ReadProfileString(full + "/SCHEDULE.INI", "Event1", "status", "") == "0"; }, 90000));
  EXPECT_TRUE(run.Terminate());
  EXPECT_EQ(run.Lines(out).size(), 1u);
  std::system(("umount " + full).c_str());
}

}  // namespace
