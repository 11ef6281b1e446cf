// The real program starting what its events name: command lines that do not fit or hold a line
// break, a program beside the scheduler, the message program in a folder with a double quote.
#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string Event(int n, int hour, int minute, int action, const std::string& commandLine) {
  return "[Event" + std::to_string(n) + "]\nfrequency=2\nHour=" + std::to_string(hour) +
         "\nMinute=" + std::to_string(minute) + "\nday=-1\ndate=5\nmonth=3\nyear=1\naction=" + std::to_string(action) +
         "\nwakeup=0\ncommandline=" + commandLine + "\ndescription=event " + std::to_string(n) +
         "\nEventID=" + std::to_string(n) + "\n";
}

// The files below folder, at any depth.
std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (!entry.is_directory()) files.push_back(entry.path().string());
  return files;
}

// The processes whose program file is path, with their arguments.
std::vector<std::pair<int, std::vector<std::string>>> ProcessesOf(const std::string& path) {
  std::vector<std::pair<int, std::vector<std::string>>> found;
  std::error_code listing;
  for (const auto& entry : fs::directory_iterator("/proc", listing)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    if (fs::read_symlink(entry.path() / "exe", error).string() != path) continue;
    std::ifstream in(entry.path() / "cmdline");
    std::vector<std::string> arguments;
    std::string argument;
    while (std::getline(in, argument, '\0')) arguments.push_back(argument);
    found.emplace_back(std::stoi(name), arguments);
  }
  return found;
}

class EndToEndLaunch : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

// A stored line of 256 bytes or more was cut to 255 and the cut command run: "touch .../LASTFILE"
// made ".../LAS" (or a file named by a cut folder name). Now it starts nothing and tells once; a
// line of exactly 255 bytes runs.
TEST_F(EndToEndLaunch, CommandLineBeyond255BytesIsNotStartedAndToldOnce) {
  ProgramRun run;
  const std::string top = run.Scratch("target");
  std::string folder = top;
  while (folder.size() < 240) folder += "/deeper-folder";
  fs::create_directories(folder);
  const std::string tooLong = "touch " + folder + "/LASTFILE";
  ASSERT_GT(tooLong.size(), 255u);
  std::string fits = "touch " + folder + "/";
  fits += std::string(255 - fits.size(), 'F');
  ASSERT_EQ(fits.size(), 255u);
  // The first is due in the catch-up at the start, before the main window is shown.
  run.WriteIni(Event(1, 10, 29, 1, tooLong) + Event(2, 10, 30, 1, fits));
  run.Start("2001-03-05 10:29:50");
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return !run.Lines(run.MessageLog()).empty(); }, 20000)) << "told";
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return fs::exists(fits.substr(6)); }, 20000)) << "the line that fits ran";
  ProgramRun::WaitFor([] { return false; }, 2000);
  EXPECT_EQ(FilesBelow(top), std::vector<std::string>{fits.substr(6)}) << "only the line that fits made its file";
  std::vector<std::string> messages = run.Lines(run.MessageLog());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Scheduler\t", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("event 1"), std::string::npos) << messages[0];
  EXPECT_NE(messages[0].find("255"), std::string::npos) << messages[0];
  EXPECT_TRUE(run.Running());
  EXPECT_TRUE(run.Terminate());
}

// Without a shell only the first line of a command line with a line break would be the command
// (the others its arguments): such a line is refused with a notice. A line break inside double
// quotes is part of an argument and is passed on as typed.
TEST_F(EndToEndLaunch, LineBreakBetweenCommandsIsRefusedWithANotice) {
  ProgramRun run;
  const std::string first = run.Scratch("first"), second = run.Scratch("second"), quoted = run.Scratch("quoted");
  const std::string twoLines = "/bin/sh -c \"echo ran >> " + first + "\"\x1dntouch " + second;
  const std::string breakInQuotes = "/bin/sh -c \"printf 'a\x1dnb' > " + quoted + "\"";
  run.WriteIni(Event(1, 10, 30, 1, twoLines) + Event(2, 10, 30, 1, breakInQuotes));
  run.Start("2001-03-05 10:29:50");
  ASSERT_TRUE(ProgramRun::WaitFor([&] { return fs::exists(quoted); }, 20000)) << "the quoted line break ran";
  ProgramRun::WaitFor([] { return false; }, 2000);
  EXPECT_EQ(ReadFile(quoted), "a\nb");
  EXPECT_FALSE(fs::exists(first)) << "not the first line alone";
  EXPECT_FALSE(fs::exists(second));
  std::vector<std::string> messages = run.Lines(run.MessageLog());
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].rfind("Scheduler\t", 0), 0u) << messages[0];
  EXPECT_NE(messages[0].find("line break"), std::string::npos) << messages[0];
  EXPECT_TRUE(run.Terminate());
}

// The editor's check finds a program beside the scheduler; the launch must find it too.
TEST_F(EndToEndLaunch, ProgramBesideTheSchedulerIsStartedByItsBareName) {
  ProgramRun run;
  const std::string script = run.Dir() + "beside-the-scheduler";
  WriteFile(script, "#!/bin/sh\necho \"$1\" >> " + run.Scratch("beside") + "\n");
  fs::permissions(script, fs::perms::owner_all);
  run.WriteIni(Event(1, 10, 30, 1, "beside-the-scheduler started"));
  run.Start("2001-03-05 10:29:50");
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return !run.Lines(run.Scratch("beside")).empty(); }, 20000));
  EXPECT_EQ(run.Lines(run.Scratch("beside")), std::vector<std::string>{"started"});
  EXPECT_TRUE(run.Lines(run.MessageLog()).empty());
  EXPECT_TRUE(run.Terminate());
}

// A double quote in the program folder's path broke the message program's line: it was never
// started. Now its path is quoted so that it stays one word.
TEST_F(EndToEndLaunch, MessageProgramStartsFromAFolderWithDoubleQuotesAndBlanks) {
  ProgramRun run("the \"quoted\" folder");
  run.WriteIni(Event(1, 10, 30, 2, "Hello"));
  run.Start("2001-03-05 10:29:50");
  const std::string notivox = run.Dir() + "NOTIVOX.EXE";
  std::vector<std::pair<int, std::vector<std::string>>> started;
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return !(started = ProcessesOf(notivox)).empty(); }, 20000))
      << "the message program runs";
  for (const auto& [pid, arguments] : started) {
    EXPECT_EQ(arguments, (std::vector<std::string>{notivox, "1"}));
    ::kill(pid, SIGTERM);
  }
  EXPECT_TRUE(run.Terminate());
}

}  // namespace
