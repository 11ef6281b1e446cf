// The real program in German: chosen by the locale of messages, its message boxes and, on a
// real X server (Xvfb), its window caption and the editor's caption are German.
#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

#include <string>
#include <vector>

namespace {

// A one-time event of 09:00 on 5 March 2001: expired when the program starts later that day.
const char kExpiredEvent[] =
    "[Event1]\nfrequency=0\nHour=9\nMinute=0\ndate=5\nmonth=3\nyear=1\naction=1\nwakeup=0\n"
    "commandline=/bin/true\ndescription=Old\nEventID=1\n";

struct LocaleCase {
  const char* all;
  const char* messages;
  const char* lang;
  bool german;
};

class EndToEndTranslation : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  }
};

TEST_F(EndToEndTranslation, MessageBoxesComeInTheLanguageOfTheMessagesLocale) {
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
    run.SetEnv("SCHEDULE_DRIVER", "none");
    run.WriteIni(kExpiredEvent);
    run.Start("2001-03-05 10:00:00");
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

// ---- On a real X server ----

std::string Output(const QString& program, const QStringList& arguments, const QProcessEnvironment& env,
                   int timeoutMs = 20000) {
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(program, arguments);
  if (!process.waitForFinished(timeoutMs)) {
    process.kill();
    process.waitForFinished();
    return std::string();
  }
  return process.readAllStandardOutput().trimmed().toStdString();
}

// An Xvfb of its own, on the first free display, which it reports through a pipe.
class Xserver {
public:
  Xserver() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    process_.setProgram(QStringLiteral("Xvfb"));
    process_.setArguments({"-displayfd", QString::number(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    process_.setChildProcessModifier([fd = fds[0]] { ::close(fd); });
    process_.start();
    ::close(fds[1]);
    if (!process_.waitForStarted(5000)) {
      ::close(fds[0]);
      return;
    }
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xserver() {
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      if (!process_.waitForFinished(5000)) process_.kill();
      process_.waitForFinished();
    }
  }
  const std::string& display() const { return display_; }

private:
  QProcess process_;
  std::string display_;
};

TEST_F(EndToEndTranslation, TheWindowAndTheEditorOnARealDisplayHaveGermanCaptions) {
  for (const char* tool : {"Xvfb", "xdotool"})
    if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
  Xserver x;
  ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
  ProgramRun run;
  run.SetEnv("LC_ALL", "");
  run.SetEnv("LC_MESSAGES", "");
  run.SetEnv("LANG", "de_DE.UTF-8");
  run.SetEnv("QT_QPA_PLATFORM", "xcb");
  run.SetEnv("DISPLAY", x.display());
  run.WriteIni(
      "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=1\nwakeup=0\ncommandline=/bin/true\ndescription=Daily\n"
      "EventID=1\n");
  run.Start("2001-03-05 10:00:00");

  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("DISPLAY", QString::fromStdString(x.display()));
  const std::string window =
      Output("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Zeitplaner - "}, env);
  ASSERT_FALSE(window.empty()) << "no window with a German caption appeared";
  const std::string id = window.substr(window.rfind('\n') + 1);
  EXPECT_EQ(Output("xdotool", {"getwindowname", QString::fromStdString(id)}, env).rfind("Zeitplaner - ", 0), 0u);

  // Alt+N, the mnemonic of the German "&Neu", opens the editor for a new event.
  Output("xdotool", {"windowfocus", "--sync", QString::fromStdString(id)}, env);
  Output("xdotool", {"key", "--clearmodifiers", "alt+n"}, env);
  const std::string editor = Output("xdotool", {"search", "--sync", "--onlyvisible", "--name", "^Neu\\.\\.\\.$"}, env);
  EXPECT_FALSE(editor.empty()) << "no editor titled \"Neu...\" appeared";
  EXPECT_TRUE(run.Terminate());
}

}  // namespace
