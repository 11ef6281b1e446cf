// The main window's commands on the selected event: edit, copy, enable and disable, delete,
// the list's selection and double click.
#include "main_window_harness.h"
#include "res/resource_ids.h"

namespace {

using namespace main_window_test;

class MainCommandsTest : public MainWindowHarness {};

TEST_F(MainCommandsTest, BuiltInEventIsNotEditedButCanBeCopied) {
  struct Case {
    int action;
    DialogRun copy;
  };
  // A DialogRun holds template, mode and event number. Copying event 2 expects mode 3 for a
  // program event and 6 for a power event; editing, in the next test, expects 2 and 5.
  const Case cases[] = {{1, {kProgramEventTemplate, 3, 2}}, {4, {kPowerEventTemplate, 6, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // Scheduler=1 is what makes the event built-in: the next test writes a similar section without
    // that key, and there the editor opens.
    WriteIni(Daily(1) + Section(2, "frequency=2\nhour=9\nminute=0\naction=" + std::to_string(c.action) +
                                       "\nScheduler=1\nEventID=2\n"));
    boxes.clear();
    dialogs.clear();
    Run([&](CSchedulerDlg& window) {
      ClickLine(window, 1);
      Click(window, kEditButtonId);
      EXPECT_TRUE(dialogs.empty()) << "no editor for a built-in event";
      // A failed ASSERT leaves the lambda, so boxes[0] is read only when it exists.
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, GetText(kOwnEventNotEditableText));
      EXPECT_EQ(boxes[0].caption, GetText(kSchedulerText));
      EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_ICONINFORMATION));
      DoubleClickLine(window, 1);
      EXPECT_TRUE(dialogs.empty());
      // The first refusal is still in boxes, so the double click's own box makes two.
      EXPECT_EQ(boxes.size(), 2u) << "the double click is refused alike";
      Click(window, kCopyButtonId);
      EXPECT_EQ(dialogs, std::vector<DialogRun>{c.copy});
    });
  }
}

TEST_F(MainCommandsTest, EditButtonAndDoubleClickOpenTheSameEditor) {
  struct Case {
    const char* action;  // key spelling as the planner library or a user may write it
    DialogRun editor;
  };
  // The key must be found whatever its case, and action 3 shares the program editor with action 1.
  const Case cases[] = {{"action=1", {kProgramEventTemplate, 2, 2}},
                        {"Action=4", {kPowerEventTemplate, 5, 2}},
                        {"action=3", {kProgramEventTemplate, 2, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    WriteIni(Daily(1) + Section(2, std::string("frequency=2\nhour=9\nminute=0\n") + c.action + "\nEventID=2\n"));
    dialogs.clear();
    Run([&](CSchedulerDlg& window) {
      ClickLine(window, 1);
      Click(window, kEditButtonId);
      DoubleClickLine(window, 1);
    });
    // One entry comes from the button and one from the double click, so a difference in template,
    // mode or event number fails.
    EXPECT_EQ(dialogs, (std::vector<DialogRun>{c.editor, c.editor}));
    EXPECT_TRUE(boxes.empty());
  }
}

TEST_F(MainCommandsTest, EnableAndDisable) {
  // Now is 5 March 2001 10:30:45.
  struct Case {
    const char* name;
    std::string event;
    // Event 1 is written without the key and must still give -1 after the command on event 2.
    int statusAfter;  // -1: no "status" key
    std::vector<DialogRun> editors;
    std::string buttonAfter;  // text of the toggle button after the command
  };
  // Hour and minute are left to the cases, which straddle the present: 10:30 began 45 seconds ago
  // and has passed, while 10:31 is 15 seconds ahead. Years have two digits: 1 is 2001, 79 is 2079,
  // but 99 is 1999. The cases in 2039 and 2079 lie past the end of a signed 32-bit time, so a
  // comparison that overflowed would take them for passed.
  const std::string once = "frequency=0\ndate=5\nmonth=3\nyear=1\naction=1\nEventID=2\n";
  const Case cases[] = {
      {"disabled one-time event that has passed: a new moment in the editor",
       Section(2, once + "hour=10\nminute=30\nstatus=0\n"),
       0,
       {{kProgramEventTemplate, 2, 2}},
       GetText(kEnableText)},
      {"disabled one-time power event that has passed",
       Section(2, "frequency=0\ndate=4\nmonth=3\nyear=1\nhour=23\nminute=0\naction=4\nEventID=2\nstatus=0\n"),
       0,
       {{kPowerEventTemplate, 5, 2}},
       GetText(kEnableText)},
      {"disabled one-time event ahead",
       Section(2, once + "hour=10\nminute=31\nstatus=0\n"),
       1,
       {},
       GetText(kDisableText)},
      {"disabled one-time event of a later year",
       Section(2, "frequency=0\ndate=1\nmonth=1\nyear=37\nhour=0\nminute=0\naction=1\nEventID=2\nstatus=0\n"),
       1,
       {},
       GetText(kDisableText)},
      {"disabled one-time event after January 2038",
       Section(2, "frequency=0\ndate=1\nmonth=6\nyear=39\nhour=8\nminute=0\naction=1\nEventID=2\nstatus=0\n"),
       1,
       {},
       GetText(kDisableText)},
      {"disabled one-time event of the file's last year",
       Section(2, "frequency=0\ndate=31\nmonth=12\nyear=79\nhour=23\nminute=59\naction=1\nEventID=2\nstatus=0\n"),
       1,
       {},
       GetText(kDisableText)},
      {"disabled one-time event of 1999 has passed",
       Section(2, "frequency=0\ndate=31\nmonth=12\nyear=99\nhour=23\nminute=59\naction=1\nEventID=2\nstatus=0\n"),
       0,
       {{kProgramEventTemplate, 2, 2}},
       GetText(kEnableText)},
      {"disabled daily event", Daily(2, "status=0\n"), 1, {}, GetText(kDisableText)},
      {"enabled event", Daily(2, "status=1\n"), 0, {}, GetText(kEnableText)},
      {"event without a status key counts as enabled", Daily(2), 0, {}, GetText(kEnableText)},
      {"status 2 counts as enabled here", Daily(2, "status=2\n"), 0, {}, GetText(kEnableText)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni(Daily(1) + c.event);
    dialogs.clear();
    boxes.clear();
    Run([&](CSchedulerDlg& window) {
      ClickLine(window, 1);
      Click(window, kToggle);
      // A passed one-time event stays at 0 and opens its editor instead; the other disabled events
      // go to 1 without a dialog. A missing key counts as enabled, so the command writes 0.
      EXPECT_EQ(Status(2), c.statusAfter);
      EXPECT_EQ(dialogs, c.editors);
      EXPECT_EQ(List(window).GetCurSel(), 1) << "the selection stays";
      EXPECT_EQ(Text(window, kToggle), c.buttonAfter);
    });
    EXPECT_EQ(Status(1), -1) << "the other event is not touched";
  }
}

TEST_F(MainCommandsTest, DeletingMovesTheSelectionToTheEventBehind) {
  struct Case {
    int events;
    int line;
    std::vector<std::string> descriptionsLeft;
    int selectionAfter;
  };
  const Case cases[] = {
      {3, 2, {"event 1", "event 2"}, 1},  // the last line: the new last line
      {3, 1, {"event 1", "event 3"}, 1},  // a middle line: the event that moved up
      {3, 0, {"event 2", "event 3"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    // Only event 2 is disabled, so the toggle button's text shows which event the selection landed
    // on.
    WriteIni(Daily(1) + Daily(2, "status=0\n") + Daily(3));
    boxes.clear();
    Run([&](CSchedulerDlg& window) {
      ClickLine(window, c.line);
      Click(window, kDeleteButtonId);
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, GetText(kReallyDeleteText));
      EXPECT_EQ(boxes[0].caption, GetText(kDeleteEventText));
      EXPECT_EQ(boxes[0].style, static_cast<UINT>(MB_OKCANCEL));
      std::vector<std::string> lines = Lines(window);
      ASSERT_EQ(lines.size(), c.descriptionsLeft.size());
      // The description is the part of the line before its first tab. It stays with its event when
      // the section number changes, so it tells which event was removed.
      for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].substr(0, lines[i].find('\t')), c.descriptionsLeft[i]);
      EXPECT_EQ(List(window).GetCurSel(), c.selectionAfter);
      // The button follows the event now selected.
      int n = c.selectionAfter + 1;
      EXPECT_EQ(Text(window, kToggle), GetText(ReadEventInt(n, "status", 1) == 1 ? kDisableText : kEnableText));
      EXPECT_EQ(KeepSelection, 0);
    });
    std::string ini = ReadFile(Ini());
    // Sections stay numbered without a gap: whichever of the three is deleted, the later ones move
    // down and the number 3 falls free.
    EXPECT_EQ(ini.find("[Event3]"), std::string::npos) << ini;
  }
}

TEST_F(MainCommandsTest, DeletingTheOnlyEventLeavesTheEmptyList) {
  WriteIni(Daily(1));
  Run([&](CSchedulerDlg& window) {
    // No line is clicked first: the window opens with its first line selected, otherwise this
    // command would do nothing.
    Click(window, kDeleteButtonId);
    EXPECT_TRUE(Lines(window).empty());
    for (int id : {kEditButtonId, kCopyButtonId, kToggleButtonId, kDeleteButtonId})
      EXPECT_FALSE(Enabled(window, id)) << id;
    auto* newButton = static_cast<CButton*>(window.GetDlgItem(kNewButtonId));
    // With nothing listed, New becomes the default button. The mask leaves just the button type
    // among the style bits.
    EXPECT_EQ(newButton->GetButtonStyle() & BS_TYPEMASK, static_cast<UINT>(BS_DEFPUSHBUTTON));
  });
  // The bracket is left open so that a section of any number is found.
  EXPECT_EQ(ReadFile(Ini()).find("[Event"), std::string::npos);
}

TEST_F(MainCommandsTest, DeletionCancelledOrOfAnEventGoneMeanwhileDeletesNothing) {
  struct Case {
    const char* name;
    int answer;
    bool removedMeanwhile;           // another program removes the event while the question is open
    std::vector<std::string> texts;  // the boxes shown
  };
  const Case cases[] = {
      {"question cancelled", IDCANCEL, false, {GetText(kReallyDeleteText)}},
      // The event asked about is gone: nothing else is deleted in its place, and the user is told.
      {"removed meanwhile", IDOK, true, {GetText(kReallyDeleteText), GetText(kChangedMeanwhileText)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = Daily(1) + Daily(2) + Daily(3);
    const std::string meanwhile = Daily(1) + Daily(2);
    WriteIni(ini);
    boxes.clear();
    answers = {c.answer};
    // Called while a box is open, which puts the rewrite between the question and the deletion.
    // The text is compared so that the later notice does not trigger it.
    onBox = [&](const Box& box) {
      if (c.removedMeanwhile && box.text == GetText(kReallyDeleteText)) WriteIni(meanwhile);
    };
    Run([&](CSchedulerDlg& window) {
      ClickLine(window, 2);
      std::vector<std::string> before = Lines(window);
      Click(window, kDeleteButtonId);
      if (c.removedMeanwhile) before.pop_back();  // the list shows the file as it is now
      EXPECT_EQ(Lines(window), before);
    });
    // The callback refers to this iteration's locals and must not outlive them.
    onBox = nullptr;
    // Equal sizes keep the index into c.texts within range below.
    ASSERT_EQ(boxes.size(), c.texts.size());
    for (size_t i = 0; i < boxes.size(); ++i) EXPECT_EQ(boxes[i].text, c.texts[i]);
    if (boxes.size() == 2) {
      EXPECT_EQ(boxes[1].caption, GetText(kSchedulerText));
      EXPECT_EQ(boxes[1].style, static_cast<UINT>(MB_ICONINFORMATION));
    }
    EXPECT_EQ(ReadFile(Ini()), c.removedMeanwhile ? meanwhile : ini);
  }
}

TEST_F(MainCommandsTest, ToggleButtonFollowsTheSelectedLine) {
  WriteIni(Daily(1) + Daily(2, "status=0\n") + Daily(3, "status=2\n") + Daily(4, "status=1\n"));
  Run([&](CSchedulerDlg& window) {
    const std::pair<int, int> clicks[] = {{1, kEnableText}, {0, kDisableText}, {2, kEnableText}, {3, kDisableText}};
    for (auto [line, text] : clicks) {
      ClickLine(window, line);
      EXPECT_EQ(List(window).GetCurSel(), line);
      EXPECT_EQ(Text(window, kToggle), GetText(text)) << "line " << line;
    }
  });
}

TEST_F(MainCommandsTest, CommandsWithoutASelectedLineDoNothing) {
  const std::string ini = Daily(1) + Daily(2, "status=0\n");
  WriteIni(ini);
  Run([&](CSchedulerDlg& window) {
    // The event number is the line plus one, so a command that did not check for -1 would work on
    // [Event0].
    List(window).SetCurSel(-1);
    for (int id : {kEditButtonId, kCopyButtonId, kToggleButtonId, kDeleteButtonId}) Click(window, id);
    // A double click on the empty space below the lines selects nothing.
    QListView* list = ListWidget(window);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 2));
    EXPECT_EQ(List(window).GetCurSel(), LB_ERR);
    EXPECT_EQ(Lines(window).size(), 2u);
  });
  EXPECT_TRUE(dialogs.empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(ReadFile(Ini()), ini) << "no [Event0] and no change";
}

}  // namespace
