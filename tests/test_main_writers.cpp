// The main window's changes while another program changes SCHEDULE.INI: the real editor and
// the real Delete question are open while the real command line removes an event, and OK
// changes the event the user saw, or, when it is gone, nothing in its place.
#include "main_window_harness.h"
#include "res/resource_ids.h"

#include <QProcess>

namespace {

using namespace main_window_test;

// Without "EventID", as a user writes the file by hand.
std::string Event(int n, const char* name, int hour) {
  return "[Event" + std::to_string(n) + "]\nfrequency=2\nHour=" + std::to_string(hour) +
         "\nMinute=0\naction=2\nwakeup=0\ncommandline=" + name + " message\ndescription=" + name + "\n";
}

class MainWritersTest : public MainWindowHarness {
protected:
  void SetUp() override {
    MainWindowHarness::SetUp();
    CopyProgramFiles(SCHEDULER_BIN_DIR, dir.path() + "/");
  }
  // The real command line on the same file, as another program would run it.
  int Command(const QStringList& arguments) {
    QProcess command;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("QT_QPA_PLATFORM");
    env.insert("SCHEDULE_DRIVER", "simulated");
    command.setProcessEnvironment(env);
    command.start(QString::fromStdString(dir.File("scheduler")), arguments);
    command.waitForFinished(20000);
    return command.exitCode();
  }
  std::string Value(int n, const char* key) { return ReadEventText(n, key, "<none>", 256); }
};

TEST_F(MainWritersTest, EditorOkChangesTheEventItShowedWhereverItIsNow) {
  WriteIni(Event(1, "alpha", 7) + Event(2, "bravo", 8) + Event(3, "charlie", 9));
  onDialog = [&](CDialog& editor) {
    EXPECT_EQ(Command({"--remove", "1"}), 0);
    editor.GetDlgItem(kDescriptionId)->SetWindowText("bravo edited");
    QTest::mouseClick(editor.GetDlgItem(IDOK)->Widget(), Qt::LeftButton);
  };
  Run([&](CSchedulerDlg& window) {
    ClickLine(window, 1);
    Click(window, kEditButtonId);
  });
  EXPECT_TRUE(boxes.empty()) << boxes.front().text;
  EXPECT_EQ(Value(1, "description"), "bravo edited");
  EXPECT_EQ(Value(1, "Hour"), "8");
  EXPECT_EQ(Value(2, "description"), "charlie");
  EXPECT_EQ(Value(2, "commandline"), "charlie message");
  EXPECT_EQ(Value(2, "Hour"), "9");
  EXPECT_EQ(Value(3, "frequency"), "<none>");
}

TEST_F(MainWritersTest, EditorOkOfAnEventRemovedMeanwhileOffersANewEvent) {
  struct Case {
    const char* name;
    int answer;  // to the notice that the event is gone
    std::vector<std::string> descriptions;
  };
  const Case cases[] = {{"saved as a new event", IDOK, {"alpha", "charlie", "bravo edited"}},
                        {"back to the editor, then cancelled", IDCANCEL, {"alpha", "charlie"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(Event(1, "alpha", 7) + Event(2, "bravo", 8) + Event(3, "charlie", 9));
    boxes.clear();
    answers = {c.answer};
    onDialog = [&](CDialog& editor) {
      EXPECT_EQ(Command({"--remove", "2"}), 0);
      editor.GetDlgItem(kDescriptionId)->SetWindowText("bravo edited");
      QTest::mouseClick(editor.GetDlgItem(IDOK)->Widget(), Qt::LeftButton);
      // Back in the editor: what the user typed is still there.
      if (editor.IsModalRunning()) {
        std::string text;
        editor.GetDlgItem(kDescriptionId)->GetWindowText(text);
        EXPECT_EQ(text, "bravo edited");
        editor.EndDialog(IDCANCEL);
      }
    };
    Run([&](CSchedulerDlg& window) {
      ClickLine(window, 1);
      Click(window, kEditButtonId);
    });
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, GetText(kChangedWhileEditedText));
    std::vector<std::string> descriptions;
    for (int n = 1; Value(n, "frequency") != "<none>"; ++n) descriptions.push_back(Value(n, "description"));
    EXPECT_EQ(descriptions, c.descriptions);
    EXPECT_EQ(Value(2, "commandline"), "charlie message");
  }
}

TEST_F(MainWritersTest, DeleteRemovesTheEventItAskedAboutWhereverItIsNow) {
  WriteIni(Event(1, "alpha", 7) + Event(2, "bravo", 8) + Event(3, "charlie", 9));
  onBox = [&](const Box& box) {
    if (box.text == GetText(kReallyDeleteText)) {
      EXPECT_EQ(Command({"--remove", "1"}), 0);
    }
  };
  Run([&](CSchedulerDlg& window) {
    ClickLine(window, 1);
    Click(window, kDeleteButtonId);
  });
  onBox = nullptr;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(Value(1, "description"), "charlie");
  EXPECT_EQ(Value(1, "Hour"), "9");
  EXPECT_EQ(Value(2, "frequency"), "<none>");
}

}  // namespace

namespace {

using namespace main_window_test;

// The same fixture: the real program beside the window.
class CommandLineAsWindowTest : public MainWritersTest {};

// A hand-written CR LF file without "EventID": --remove, --enable and --disable leave the file
// the window's Delete, Enable and Disable leave.
TEST_F(CommandLineAsWindowTest, CommandsOnAHandWrittenFileDoWhatTheWindowDoes) {
  std::string ini;
  for (const char* line : {"; kept by hand",
                           "[Event1]",
                           "frequency=2",
                           "Hour=7",
                           "Minute=0",
                           "action=2",
                           "commandline=alpha",
                           "description=alpha",
                           "[Event2]",
                           "frequency=2",
                           "Hour=8",
                           "Minute=0",
                           "action=2",
                           "commandline=bravo",
                           "description=bravo",
                           "status=0",
                           "[Event3]",
                           "frequency=2",
                           "Hour=9",
                           "Minute=0",
                           "action=2",
                           "commandline=charlie",
                           "description=charlie"})
    ini += std::string(line) + "\r\n";
  struct Case {
    const char* name;
    int button;
    QStringList command;
  };
  const Case cases[] = {{"delete", kDeleteButtonId, {"--remove", "2"}},
                        {"enable", kToggleButtonId, {"--enable", "2"}},
                        {"disable", kToggleButtonId, {"--disable", "3"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(ini);
    Run([&](CSchedulerDlg& window) {
      ClickLine(window, c.command[1].toInt() - 1);
      Click(window, c.button);
    });
    const std::string byWindow = ReadFile(Ini());
    WriteIni(ini);
    EXPECT_EQ(Command(c.command), 0);
    EXPECT_EQ(ReadFile(Ini()), byWindow);
    EXPECT_NE(byWindow, ini);
  }
}

}  // namespace
