// The real program's command line, run without a display under a fake clock (Monday
// 5 March 2001 10:30, UTC, the C locale): what each option prints, its exit status, and what it
// does to SCHEDULE.INI.
#include "e2e/program_run.h"

#include "platform/profile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Checks the scheduler's command line from outside: Run starts the program as a separate process
// that ends by itself, and the tests compare its exit status, both output streams and the INI
// file. Only that file carries state from one call to the next, so within a test a call works on
// what earlier ones stored, and Value reads the stored keys back. The clock is the same for every
// call, which is why expected dates and default times can be written out as literals.
constexpr const char* kClock = "2001-03-05 10:30:00";

// Five events: daily with wake-up, one-time today, weekly disabled, hourly, one-time passed
// (and without a description).
const char kEvents[] =
    "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=1\nwakeup=1\ncommandline=/bin/true\n"
    "description=Morning backup\nEventID=1\n"
    "[Event2]\nfrequency=0\nHour=12\nMinute=15\ndate=5\nmonth=3\nyear=1\naction=2\nwakeup=0\n"
    "commandline=Lunch\ndescription=Lunch\nEventID=2\n"
    "[Event3]\nfrequency=4\nHour=9\nMinute=30\nday=3\nstatus=0\naction=1\nwakeup=0\ncommandline=/bin/true\n"
    "description=Weekly report\nEventID=3\n"
    "[Event4]\nfrequency=1\nHour=0\nMinute=45\naction=1\nwakeup=0\ncommandline=/bin/true\n"
    "description=Hourly sync\nEventID=4\n"
    "[Event5]\nfrequency=0\nHour=8\nMinute=0\ndate=1\nmonth=3\nyear=1\naction=1\nwakeup=1\n"
    "commandline=/bin/true\ndescription=\nEventID=5\n";

class CommandLine : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  }
  ProgramRun::CommandResult Run(const std::vector<std::string>& arguments,
                                const std::vector<std::pair<std::string, std::string>>& env = {}) {
    return run.Command(kClock, arguments, env);
  }
  std::string Value(int n, const char* key) {
    return ReadProfileString(run.Ini(), "Event" + std::to_string(n), key, "<none>");
  }
  ProgramRun run;
};

TEST_F(CommandLine, HelpAndVersionPrintAndEndWithoutADisplay) {
  ProgramRun::CommandResult help = Run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: scheduler [/h | --tray]\n", 0), 0u) << help.out;
  for (const char* option : {"--list", "--next", "--add", "--remove", "--enable", "--disable", "--frequency",
                             "--wakeup", "--description", "--tray"})
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  EXPECT_EQ(help.error, "");
  ProgramRun::CommandResult version = Run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "scheduler 1.0\n");
  EXPECT_EQ(version.error, "");
}

TEST_F(CommandLine, ListAndNext) {
  run.WriteIni(kEvents);
  ProgramRun::CommandResult list = Run({"--list"});
  EXPECT_EQ(list.status, 0);
  // The last column is the next occurrence as seen from 10:30. Event 1 (8:00) has passed today and
  // moves to 6 March, event 4 (minute 45) still falls in this hour, and the disabled event 3 and
  // the expired event 5 have none. Event 5 has no description and is listed as "Event 1", so that
  // text is not its number in the list.
  EXPECT_EQ(list.out,
            "1\tMorning backup\tEvery day\t8:00 AM\t2001-03-06 08:00\n"
            "2\tLunch\tOnce\t3/5/01 - 12:15 PM\t2001-03-05 12:15\n"
            "3\tWeekly report\tEvery week\tDisabled\t\n"
            "4\tHourly sync\tEvery hour\t45 minutes past every hour\t2001-03-05 10:45\n"
            "5\tEvent 1\tOnce\t3/1/01 - 8:00 AM\t\n");
  EXPECT_EQ(list.error, "");
  ProgramRun::CommandResult next = Run({"--next"});
  EXPECT_EQ(next.status, 0);
  // The first line is the earliest of all coming events, 10:45 before 12:15. The second is the
  // earliest with wakeup=1: event 5 has it too, but its moment is gone, which leaves event 1.
  EXPECT_EQ(next.out,
            "event\t4\t2001-03-05 10:45\tHourly sync\n"
            "wakeup\t1\t2001-03-06 08:00\tMorning backup\n");
  // Nothing to come: nothing printed. No file: no events.
  run.WriteIni("[Event1]\nfrequency=2\nHour=8\nMinute=0\nstatus=0\nEventID=1\n");
  EXPECT_EQ(Run({"--next"}).out, "");
  std::remove(run.Ini().c_str());
  ProgramRun::CommandResult none = Run({"--list"});
  EXPECT_EQ(none.status, 0);
  EXPECT_EQ(none.out, "");
}

// A list far longer than one piece of output, its events read by several readers: every event
// once, in order, the descriptions left empty numbered on through the whole list, and --next
// finds the one event due first, wherever it lies.
TEST_F(CommandLine, ALongListComesWholeAndInOrder) {
  constexpr int kCount = 30000;
  std::string text;
  for (int n = 1; n <= kCount; ++n) {
    const bool first = n == 23456;  // the only one due at 10:31
    text += "[Event" + std::to_string(n) + "]\nfrequency=2\nHour=" + std::to_string(first ? 10 : 11 + n % 12) +
            "\nMinute=" + std::to_string(first ? 31 : n % 60) + "\naction=2\nwakeup=0\ncommandline=x\ndescription=" +
            (n % 7 == 0 ? std::string() : "d" + std::to_string(n)) + "\nEventID=" + std::to_string(n) + "\n\n";
  }
  run.WriteIni(text);
  ProgramRun::CommandResult list = Run({"--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.error, "");
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < list.out.size();) {
    const std::size_t end = list.out.find('\n', at);
    ASSERT_NE(end, std::string::npos) << "an unended last line";
    lines.push_back(list.out.substr(at, end - at));
    at = end + 1;
  }
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(kCount));
  int placeholder = 0;
  for (int n = 1; n <= kCount; ++n) {
    const std::string description = n % 7 == 0 ? "Event " + std::to_string(++placeholder) : "d" + std::to_string(n);
    const std::string start = std::to_string(n) + "\t" + description + "\tEvery day\t";
    ASSERT_EQ(lines[n - 1].substr(0, start.size()), start) << "line " << n;
  }
  EXPECT_EQ(lines[23456 - 1], "23456\td23456\tEvery day\t10:31 AM\t2001-03-05 10:31");
  EXPECT_EQ(Run({"--next"}).out, "event\t23456\t2001-03-05 10:31\td23456\n");
}

TEST_F(CommandLine, AddStoresTheEditorsFields) {
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::pair<const char*, const char*>> values;  // keys of the new section
  };
  // Besides plain storing, the rows pin down conversions and defaults: 2004 is stored as 4, friday
  // as 5, and a frequency may be given as its number. Without --description the text follows the
  // action, and a power event gets wakeup=1 without --wakeup being given.
  const Case cases[] = {
      {{"--add", "--frequency", "daily", "--time", "08:15", "--command", "/bin/true", "--description", "Backup"},
       {{"frequency", "2"},
        {"Hour", "8"},
        {"Minute", "15"},
        {"day", "-1"},
        {"month", "0"},
        {"action", "1"},
        {"wakeup", "0"},
        {"commandline", "/bin/true"},
        {"description", "Backup"}}},
      {{"--add", "--frequency", "weekly", "--day", "friday", "--time", "17:00", "--action", "message", "--command",
        "Two\nlines", "--wakeup"},
       {{"frequency", "4"},
        {"day", "5"},
        {"action", "2"},
        {"wakeup", "1"},
        {"commandline", "Two\nlines"},
        {"description", "Show a message"}}},
      {{"--add", "--time", "23:59", "--date", "29", "--month", "2", "--year", "2004", "--command", "true"},
       {{"frequency", "0"},
        {"Hour", "23"},
        {"date", "29"},
        {"month", "2"},
        {"year", "4"},
        {"description", "Run a program"}}},
      {{"--add"},
       {{"frequency", "0"},
        {"Hour", "10"},
        {"Minute", "30"},
        {"date", "5"},
        {"month", "3"},
        {"year", "1"},
        {"commandline", ""}}},
      {{"--add", "--frequency", "monthly", "--date", "31", "--time", "6:05", "--action", "power"},
       {{"frequency", "5"},
        {"date", "31"},
        {"Hour", "6"},
        {"Minute", "5"},
        {"action", "4"},
        {"wakeup", "1"},
        {"description", "New power event"}}},
      {{"--add", "--frequency", "3", "--action", "suspend", "--time", "22:00"},
       {{"frequency", "3"}, {"action", "3"}, {"wakeup", "0"}, {"commandline", ""}}},
  };
  // Emptied once, before the loop: the events pile up from case to case, so the first one stored
  // is number 1.
  run.WriteIni("");
  int n = 0;
  for (const Case& c : cases) {
    ++n;
    SCOPED_TRACE(n);
    // A bare --add is the editor's new event as it opens: a program without a command, refused.
    ProgramRun::CommandResult added = Run(c.arguments);
    // A refused case stores no section, so the counter steps back. The bare --add is the fourth
    // case; the monthly event after it is therefore stored as event 4 and the suspend as event 5.
    if (c.arguments.size() == 1) {
      EXPECT_EQ(added.status, 1);
      EXPECT_EQ(added.error, "The program of the command line cannot be found. Check its name and folder.\n");
      --n;
      continue;
    }
    EXPECT_EQ(added.status, 0) << added.error;
    EXPECT_EQ(added.out, std::to_string(n) + "\n");
    EXPECT_EQ(added.error, "");
    for (const auto& [key, value] : c.values) EXPECT_EQ(Value(n, key), value) << key;
    EXPECT_EQ(Value(n, "EventID"), std::to_string(n));
  }
}

TEST_F(CommandLine, AddRefusesWhatTheEditorRefuses) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string error;
    std::vector<std::pair<std::string, std::string>> env = {};
  };
  const std::string passed = "The time of this one-time event has already passed. Choose a time in the future.\n";
  const std::string missing = "The program of the command line cannot be found. Check its name and folder.\n";
  const Case cases[] = {
      {{"--add", "--time", "10:29", "--command", "true"}, 1, passed},
      {{"--add", "--command", "no-such-program-here"}, 1, missing},
      {{"--add", "--year", "2000", "--command", "no-such-program-here"}, 1, passed + missing},
      {{"--add", "--frequency", "daily", "--command", "\ntrue\n"}, 0, ""},  // line breaks around it
      // A value not understood is a command line not understood: 2, as for an unknown option.
      {{"--add", "--time", "8:60", "--command", "true"}, 2, "\"8:60\" is not a value of --time.\n"},
      {{"--add", "--frequency", "yearly"}, 2, "\"yearly\" is not a value of --frequency.\n"},
      {{"--add", "--frequency", "sometimes"}, 2, "\"sometimes\" is not a value of --frequency.\n"},
      {{"--remove", "x"}, 2, "\"x\" is not a value of --remove.\n"},
      // Blanks at the ends of a value would be dropped by the event file.
      {{"--add", "--frequency", "daily", "--command", "true", "--description", " Stand-up"},
       1,
       "The text of --description may not begin or end with a blank: the event file would not keep it. Leave the "
       "blank out.\n"},
      {{"--add", "--date", "30", "--month", "2", "--command", "true"},
       1,
       "Day 30 is beyond the end of the month, which has 28 days.\n"},
      {{"--add", "--frequency", "daily", "--month", "3", "--command", "true"},
       1,
       "--month is not used by an event of the frequency \"Every day\".\n"},
      {{"--add", "--frequency", "daily", "--command", "true", "--description", "one\ntwo"},
       1,
       "The description must be a single line.\n"},
      {{"--add", "--frequency", "daily", "--action", "message", "--command", std::string(300, 'x')},
       1,
       "The text of --command may hold at most 255 bytes.\n"},
      {{"--add", "--frequency", "daily", "--command", "true", "--wakeup"},
       1,
       "This computer cannot be woken at a set time, so an event cannot wake it or suspend it.\n",
       {{"SCHEDULE_DRIVER_WAKE", "0"}}},
      {{"--add", "--frequency", "daily", "--action", "power"},
       1,
       "This computer cannot be woken at a set time, so an event cannot wake it or suspend it.\n",
       {{"SCHEDULE_DRIVER_WAKE", "0"}}},
      {{"--add", "--action", "suspend", "--command", "x"},
       1,
       "--command cannot be given here. See scheduler --help.\n"},
      {{"--bogus"}, 2, "Unknown option --bogus. See scheduler --help.\n"},
      {{"--frequency", "daily"}, 2, "--frequency cannot be given here. See scheduler --help.\n"},
      {{"--add", "--time"}, 2, "The option --time needs a value.\n"},
      {{"--list", "--next"}, 2, "--next cannot be given here. See scheduler --help.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    run.WriteIni(kEvents);
    ProgramRun::CommandResult result = Run(c.arguments, c.env);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.error, c.error);
    if (c.status != 0) {
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(ReadFile(run.Ini()), kEvents) << "the file is left as it was";
    }
  }
}

TEST_F(CommandLine, RemoveEnableAndDisable) {
  run.WriteIni(kEvents);
  EXPECT_EQ(Run({"--disable", "1"}).status, 0);
  EXPECT_EQ(Value(1, "status"), "0");
  EXPECT_EQ(Run({"--enable", "3"}).status, 0);
  EXPECT_EQ(Value(3, "status"), "1");
  // A one-time event whose moment has passed is not enabled again: it needs a new moment.
  EXPECT_EQ(Run({"--disable", "5"}).status, 0);
  // Event 5 was set for 1 March. The refusal must also leave the status at 0, as checked below.
  ProgramRun::CommandResult passed = Run({"--enable", "5"});
  EXPECT_EQ(passed.status, 1);
  EXPECT_EQ(passed.error, "The time of this one-time event has already passed. Choose a time in the future.\n");
  EXPECT_EQ(Value(5, "status"), "0");

  // Old events 3, 4 and 5 become 2, 3 and 4, so section 5 must be gone, not left behind as a copy.
  ProgramRun::CommandResult removed = Run({"--remove", "2"});
  EXPECT_EQ(removed.status, 0);
  EXPECT_EQ(removed.out + removed.error, "");
  EXPECT_EQ(Value(2, "description"), "Weekly report") << "the later events move up";
  EXPECT_EQ(Value(5, "description"), "<none>");

  // Four events remain after the removal, which makes 5 the first number out of range.
  for (const char* option : {"--remove", "--enable", "--disable"}) {
    ProgramRun::CommandResult beyond = Run({option, "5"});
    EXPECT_EQ(beyond.status, 1) << option;
    EXPECT_EQ(beyond.error, "There is no event 5.\n");
    // A word in place of a number, or no number at all, is a usage error (2), unlike a number
    // without an event (1).
    EXPECT_EQ(Run({option, "two"}).status, 2);
    EXPECT_EQ(Run({option}).status, 2);
  }
}

// The shared objects a command's process loaded, as the dynamic loader tells them
// (LD_DEBUG=files on its standard error); a window's, from its maps. Each by its name up to
// ".so", without the version: the maps name the files, the loader the names asked for.
std::set<std::string> LoadedObjects(const std::string& text) {
  std::set<std::string> names;
  static const std::regex loaded(R"((?:file=|/)([^/\s]+\.so)\b)");
  for (auto match = std::sregex_iterator(text.begin(), text.end(), loaded); match != std::sregex_iterator(); ++match)
    names.insert((*match)[1]);
  return names;
}

const char* const kWindowLibraries[] = {"libQt6Widgets.so", "libQt6Gui.so", "libQt6DBus.so", "window.so"};
// Nothing of the system needs it, nor its Kerberos and proxy libraries, which would cost the
// window's start their load.
constexpr char kNetworkLibrary[] = "libQt6Network.so";

// A command runs with Qt Core and none of the window's libraries; the window, started by the
// same program, has them all, in its module. Neither loads Qt Network.
TEST_F(CommandLine, ACommandLoadsNoneOfTheWindowsLibraries) {
  const std::vector<std::vector<std::string>> commands = {
      {"--version"},
      {"--help"},
      {"--where"},
      {"--list"},
      {"--next"},
      {"--history"},
      {"--add", "--frequency", "daily", "--time", "07:00", "--action", "message", "--command", "Tea"},
      {"--disable", "1"},
      {"--bogus"},
  };
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command.front());
    run.WriteIni(kEvents);
    ProgramRun::CommandResult result = Run(command, {{"LD_DEBUG", "files"}});
    EXPECT_EQ(result.status, command.front() == "--bogus" ? 2 : 0) << result.error;
    const std::set<std::string> loaded = LoadedObjects(result.error);
    EXPECT_EQ(loaded.count("libQt6Core.so"), 1u) << result.error;
    for (const char* library : kWindowLibraries) EXPECT_EQ(loaded.count(library), 0u) << library;
    EXPECT_EQ(loaded.count(kNetworkLibrary), 0u);
  }

  run.WriteIni(kEvents);
  run.Start(kClock);
  std::set<std::string> mapped;
  ProgramRun::WaitFor(
      [&] {
        mapped = LoadedObjects(ReadFile("/proc/" + std::to_string(run.Pid()) + "/maps"));
        return mapped.count("window.so") && mapped.count("libQt6Widgets.so");
      },
      20000);
  for (const char* library : kWindowLibraries) EXPECT_EQ(mapped.count(library), 1u) << library;
  EXPECT_EQ(mapped.count(kNetworkLibrary), 0u);
  EXPECT_TRUE(run.Terminate());
}

// Without its module beside it the program still runs every command; a start of the window
// says what is missing and fails.
TEST_F(CommandLine, WithoutTheWindowsModuleCommandsRunAndTheWindowIsRefused) {
  run.WriteIni(kEvents);
  ASSERT_EQ(std::remove((run.Dir() + "modules/window.so").c_str()), 0);
  ProgramRun::CommandResult list = Run({"--list"});
  EXPECT_EQ(list.status, 0);
  EXPECT_EQ(list.out.rfind("1\tMorning backup\tEvery day\t", 0), 0u) << list.out;
  for (const std::vector<std::string>& start : {std::vector<std::string>{}, {"--tray"}, {"/h"}}) {
    ProgramRun::CommandResult window = Run(start);
    EXPECT_EQ(window.status, 1);
    EXPECT_EQ(window.out, "");
    EXPECT_EQ(window.error.rfind("scheduler: the window cannot be started: " + run.Dir() + "modules/window.so: ", 0),
              0u)
        << window.error;
  }
}

// The window's module runs as the user who starts the program: one that another user may
// change, or in a folder another user may write, is not loaded.
TEST_F(CommandLine, AWindowsModuleOthersMayChangeIsNotLoaded) {
  run.WriteIni(kEvents);
  const std::string module = run.Dir() + "modules/window.so";
  for (const std::string& place : {module, run.Dir() + "modules"}) {
    SCOPED_TRACE(place);
    struct stat before {};
    ASSERT_EQ(::stat(place.c_str(), &before), 0);
    ASSERT_EQ(::chmod(place.c_str(), (before.st_mode & 07777) | S_IWOTH), 0);
    ProgramRun::CommandResult window = Run({});
    EXPECT_EQ(window.status, 1);
    EXPECT_EQ(window.error, "scheduler: the window cannot be started: " + module +
                                ": another user could have put it there or changed it\n");
    EXPECT_EQ(Run({"--list"}).status, 0) << "the commands need no module";
    ASSERT_EQ(::chmod(place.c_str(), before.st_mode & 07777), 0);
  }
}

}  // namespace
