// The real program in German: chosen by the locale of messages, its message boxes and its
// command line, and on a real X server (Xvfb) the captions of its window, its editor and the
// message program are German.
#include "e2e/program_run.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <string>
#include <vector>

namespace {

// A one-time event of 09:00 on 5 March 2001: expired when the program starts later that day.
const char kExpiredEvent[] =
    "[Event1]\nfrequency=0\nHour=9\nMinute=0\ndate=5\nmonth=3\nyear=1\naction=1\nwakeup=0\n"
    "commandline=/bin/true\ndescription=Old\nEventID=1\n";

// The variables stand in their order of precedence: a non-empty LC_ALL beats LC_MESSAGES, which
// beats LANG. An empty string counts as not set, so the choice passes on to the next one.
struct LocaleCase {
  const char* all;
  const char* messages;
  const char* lang;
  bool german;
};

class EndToEndTranslation : public ::testing::Test {
protected:
  // A skip in SetUp keeps the test body from running. The expected texts depend on the pretended
  // date, such as the event that has expired by 10:00.
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

TEST_F(EndToEndTranslation, MessageBoxesComeInTheLanguageOfTheMessagesLocale) {
  // In the second row LC_MESSAGES=C overrules the German LANG, so the boxes are English. In the
  // third LC_ALL overrules LANG=C, and the Austrian locale gets the same German texts as de_DE.
  const LocaleCase cases[] = {
      {"", "", "de_DE.UTF-8", true},
      {"", "C", "de_DE.UTF-8", false},
      {"de_AT.UTF-8", "", "C", true},
      {"", "", "en_US.UTF-8", false},
  };
  for (const LocaleCase& c : cases) {
    SCOPED_TRACE(std::string("LC_ALL=") + c.all + " LC_MESSAGES=" + c.messages + " LANG=" + c.lang);
    ProgramRun run;
    run.SetEnv("LC_ALL", c.all);
    run.SetEnv("LC_MESSAGES", c.messages);
    run.SetEnv("LANG", c.lang);
    // The first box expected below, about VEXALINK.VXD, goes with this setting; the second comes
    // from the expired event.
    run.SetEnv("SCHEDULE_DRIVER", "none");
    run.WriteIni(kExpiredEvent);
    run.Start("2001-03-05 10:00:00");
    // This must be an ASSERT: the checks below index boxes[0] and boxes[1], which a shorter log
    // would not have.
    ASSERT_TRUE(ProgramRun::WaitFor([&] { return run.Lines(run.MessageLog()).size() >= 2; }, 15000));
    const std::vector<std::string> boxes = run.Lines(run.MessageLog());
    if (c.german) {
      EXPECT_EQ(boxes[0], "Zeitplaner\tDie Datei VEXALINK.VXD kann nicht ge\u00f6ffnet werden.");
      EXPECT_EQ(boxes[1],
                "Zeitplaner\tEin einmaliges Ereignis wurde f\u00e4llig, w\u00e4hrend der Zeitplaner nicht lief. "
                "Es wurde deaktiviert.");
    } else {
      EXPECT_EQ(boxes[0], "Scheduler\tCannot open VEXALINK.VXD file");
      EXPECT_EQ(boxes[1],
                "Scheduler\tA one-time event came due while the Scheduler was not running. It has been disabled.");
    }
    EXPECT_TRUE(run.Terminate());
  }
}

TEST_F(EndToEndTranslation, TheCommandLineSpeaksGermanAndKeepsItsOptionsAndFormats) {
  ProgramRun run;
  run.WriteIni(
      "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=1\nwakeup=0\ncommandline=/bin/true\ndescription=Daily\n"
      "EventID=1\n");
  // LC_ALL is emptied because the runs otherwise have LC_ALL=C, which would win over LANG, as the
  // last check of this test shows.
  const std::vector<std::pair<std::string, std::string>> german = {{"LC_ALL", ""}, {"LANG", "de_DE.UTF-8"}};
  ProgramRun::CommandResult help = run.Command("2001-03-05 10:30:00", {"--help"}, german);
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 matches only at the very start, so this compares the first line and
  // leaves the rest of the help open.
  EXPECT_EQ(help.out.rfind("Aufruf: scheduler [/h | --tray]\n", 0), 0u) << help.out;
  ProgramRun::CommandResult missing = run.Command("2001-03-05 10:30:00", {"--remove", "9"}, german);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.error, "Es gibt kein Ereignis 9.\n");
  ProgramRun::CommandResult list = run.Command("2001-03-05 10:30:00", {"--list"}, german);
  EXPECT_EQ(list.status, 0);
  // At 10:30 on 5 March the 8:00 of that day has passed, so the next moment is 08:00 on 6 March.
  // Only the frequency is translated; the time keeps its AM.
  EXPECT_EQ(list.out, "1\tDaily\tT\u00e4glich\t8:00 AM\t2001-03-06 08:00\n") << "the next moment keeps its format";
  ProgramRun::CommandResult english = run.Command("2001-03-05 10:30:00", {"--remove", "9"});
  EXPECT_EQ(english.error, "There is no event 9.\n") << "LC_ALL=C stays English";
}

// ---- On a real X server ----

std::string Output(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                   int timeoutMs = 60000) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  // Also false when the program could not be started. The second wait collects the killed process
  // before its QProcess is destroyed; callers take the empty result as "no such window".
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return std::string();
  }
  return process.readAllStandardOutput().trimmed().toStdString();
}

TEST_F(EndToEndTranslation, TheWindowAndTheEditorOnARealDisplayHaveGermanCaptions) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  // Declared before run, so it is destroyed after it and the display object outlives the program's
  // run.
  XDisplay x;
  const std::string display = x.Start();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  ProgramRun run;
  run.SetEnv("LC_ALL", "");
  run.SetEnv("LC_MESSAGES", "");
  run.SetEnv("LANG", "de_DE.UTF-8");
  run.SetEnv("QT_QPA_PLATFORM", "xcb");
  run.SetEnv("DISPLAY", display);
  run.WriteIni(
      "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=1\nwakeup=0\ncommandline=/bin/true\ndescription=Daily\n"
      "EventID=1\n");
  run.Start("2001-03-05 10:00:00");

  // For xdotool, which runs as the test's own child and gets nothing from run.SetEnv.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(display));
  const std::string window = Output("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Zeitplaner - "}, env);
  ASSERT_FALSE(window.empty()) << "no window with a German caption appeared";
  // The search prints one window id per line and the last is taken: "12\n34" gives "34". With a
  // single line rfind returns npos, and npos + 1 wraps to 0, which keeps the whole string.
  const std::string id = window.substr(window.rfind('\n') + 1);
  EXPECT_EQ(Output("xdotool", {"getwindowname", QString::fromStdString(id)}, env).rfind("Zeitplaner - ", 0), 0u);

  // Alt+N, the mnemonic of the German "&Neu", opens the editor for a new event.
  Output("xdotool", {"windowfocus", "--sync", QString::fromStdString(id)}, env);
  Output("xdotool", {"key", "--clearmodifiers", "alt+n"}, env);
  // The name is a regular expression, hence the escaped dots and the anchors. With --sync the
  // search blocks until a match, so a missing editor shows as Output's timeout.
  const std::string editor = Output("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Neu\\.\\.\\.$"}, env);
  EXPECT_FALSE(editor.empty()) << "no editor titled \"Neu...\" appeared";
  EXPECT_TRUE(run.Terminate());
}

TEST_F(EndToEndTranslation, TheMessageProgramOnARealDisplayHasAGermanCaption) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  XDisplay x;
  const std::string display = x.Start();
  ASSERT_FALSE(display.empty()) << "Xvfb did not start";
  ProgramRun run;
  // The scheduler itself is not started here: run supplies only the folder and the event, whose
  // description "Bins" begins the expected caption.
  run.WriteIni(
      "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=2\ncommandline=Put the bins out\n"
      "description=Bins\nEventID=1\n");
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // Either variable, inherited from the caller's environment, would win over the LANG set below.
  env.remove("LC_ALL");
  env.remove("LC_MESSAGES");
  env.insert("LANG", "de_DE.UTF-8");
  env.insert("DISPLAY", QString::fromStdString(display));
  env.insert("QT_QPA_PLATFORM", "xcb");
  // A socket path that does not exist keeps the message program off the session bus of whoever
  // runs the tests.
  env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
  QProcess message;
  message.setProcessEnvironment(env);
  message.start(QString::fromStdString(run.Dir() + "NOTIVOX.EXE"), {"1"});
  ASSERT_TRUE(message.waitForStarted(5000));
  const std::string window =
      Output("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Bins - Nachricht$"}, env);
  EXPECT_FALSE(window.empty()) << "no message window titled \"Bins - Nachricht\" appeared";
  // The program is still showing its window, so it is ended by force and waited for before the
  // QProcess and the display go away.
  message.kill();
  message.waitForFinished(5000);
}

}  // namespace
