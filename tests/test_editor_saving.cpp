// The editor's OK: the checks of the moment and the program file with their messages, a new
// event handed to the planner library, an edited event rewritten in place.
#include "editor_harness.h"

#include "core/event_codes.h"
#include "core/text_library.h"
#include "res/resource_ids.h"

using namespace editor_test;

namespace {

// The expected texts are read through GetText, the same lookup by resource id, so a reworded
// message does not break these tests.
std::string T(int id) { return GetText(id); }
// For a text whose ampersand must not reach the file: the stored description of a new power event
// is compared with this form.
std::string Plain(int id) { return StripAmpersand(GetText(id)); }

// The tests pass the editor's mode as a number: 1 new, 2 edit and 3 copy for a program event, 4
// new, 5 edit and 6 copy for a power event. Edits rewrite Event1, while new and copied events are
// added as a further section.
class EditorSavingTest : public EditorTest {
protected:
  // Opens the editor, lets change set the controls and presses OK; a refused OK leaves the
  // editor open after its message, and then Cancel ends it. Returns the dialog's result.
  INT_PTR Save(int mode, const std::function<void(CDialog&)>& change, int index = 1) {
    return RunEditor(
        mode,
        [&](CDialog& d) {
          change(d);
          // The count is taken after change has run, so only a message raised by OK itself counts
          // as a refusal. It is compared with the old count and not with zero, because boxes keeps
          // earlier messages until a test clears it.
          std::size_t shown = boxes.size();
          Click(d, IDOK);
          if (boxes.size() != shown) Click(d, IDCANCEL);
        },
        index);
  }
};

// A full path to a file that exists, so the program check passes and cannot disturb a test about
// something else.
constexpr const char* kProgram = "/bin/sh";

// A daily program event: nothing in it depends on the date.
const char* const kDailyProgram =
    "[Event1]\nfrequency=2\nFrequency=2\nHour=9\nMinute=15\nday=-1\ndate=5\nmonth=0\nyear=1\nAction=1\n"
    "Wakeup=0\nCommandLine=/bin/sh -c true\nDescription=Daily\nEventID=3\n";

// AM/PM is 1 or 2. On the 12-hour clock 12 counts as 0 and PM adds 12: 12 AM gives 0, 12 PM gives
// 12, 11 PM gives 23. On the 24-hour clock the AM/PM value is ignored, so hour 0 with PM stays 0.
TEST_F(EditorSavingTest, HourIsStoredOnTheTwentyFourHourClock) {
  const struct {
    int use24, hour, amPm, stored;
  } cases[] = {
      {0, 12, 1, 0}, {0, 12, 2, 12}, {0, 1, 2, 13}, {0, 11, 1, 11}, {0, 11, 2, 23}, {1, 0, 2, 0}, {1, 23, 1, 23},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + (c.amPm == 2 ? " PM" : " AM") + " 24h " + std::to_string(c.use24));
    // Set before Save opens the dialog, so the editor runs with this clock from the start.
    Use24Hour = c.use24;
    // Each row starts again from Hour=9, a value no row expects, so an OK that failed to write the
    // hour would fail in every row.
    WriteIni(kDailyProgram);
    EXPECT_EQ(Save(2,
                   [&](CDialog& d) {
                     SetSpin(d, kHourSpin, c.hour);
                     SetSpin(d, kAmPmSpin, c.amPm);
                   }),
              IDOK);
    EXPECT_EQ(Key("Event1", "Hour"), std::to_string(c.stored));
  }
  // A new event goes through the same conversion.
  Use24Hour = 0;
  WriteIni("");
  EXPECT_EQ(Save(1,
                 [&](CDialog& d) {
                   // Daily, because a one-time event at 12 AM today would be refused as past: the
                   // clock stands at 10:29.
                   Choose(d, kFrequency, 2);
                   SetText(d, kCommandLine, kProgram);
                   SetSpin(d, kHourSpin, 12);
                   SetSpin(d, kAmPmSpin, 1);
                 }),
            IDOK);
  EXPECT_EQ(Key("Event1", "Hour"), "0");
}

// The section starts as a disabled one-time event with a weekday and a month, so the switch to
// daily has stale values to clear.
TEST_F(EditorSavingTest, EditedEventIsRewrittenInPlaceAndEnabled) {
  WriteIni(
      "; my events\n[Event1]\nfrequency=0\nHour=9\nMinute=15\nday=3\ndate=20\nmonth=7\nyear=1\nstatus=0\n"
      "Action=1\nWakeup=0\nCommandLine=/bin/sh -c true\nDescription=Once\nEventID=3\nScheduler=0\n"
      "[Event2]\nfrequency=1\n");
  EXPECT_EQ(Save(2,
                 [&](CDialog& d) {
                   Choose(d, kFrequency, 2);  // daily: no weekday, no month
                   SetChecked(d, kWakeup, true);
                   SetText(d, kDescription, "Every day");
                 }),
            IDOK);
  // Daily turns day 3 into -1 and month 7 into 0, while date and year stay. Status goes from 0 to
  // 1, since OK enables the event again. EventID and Scheduler must come through unchanged.
  const std::pair<const char*, const char*> expected[] = {
      {"frequency", "2"},
      {"Hour", "9"},
      {"Minute", "15"},
      {"day", "-1"},
      {"date", "20"},
      {"month", "0"},
      {"year", "1"},
      {"status", "1"},
      {"action", "1"},
      {"wakeup", "1"},
      {"commandline", "/bin/sh -c true"},
      {"description", "Every day"},
      {"EventID", "3"},
      {"Scheduler", "0"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Key("Event1", key), value) << key;
  EXPECT_EQ(Key("Event2", "frequency"), "1");
  // An edit must not add a section; a third event here would mean that it was registered as new.
  EXPECT_EQ(Key("Event3", "frequency"), "<missing>");
  // rfind with position 0 can match only at the start of the file, so this checks that the user's
  // leading comment line is still first.
  EXPECT_EQ(ReadFile(IniPath).rfind("; my events\n", 0), 0u);
  EXPECT_TRUE(boxes.empty());
}

// The event's moment is the first second of its minute, and it is refused only when it lies before
// now. At 10:29:30 an event for 10:29 is 30 seconds late; at 10:29:00 it is equal to now and
// passes.
TEST_F(EditorSavingTest, OneTimeEventMustNotLieInThePast) {
  // Now: 5 March 2001 10:29:30 unless the row says otherwise.
  const struct {
    // Years have two digits: 80 is taken as 1980 and 79 as 2079. monthItem counts from 0, so 2 is
    // March. The second belongs to the clock, not to the event.
    int year, monthItem, day, hour, amPm, minute, second;
    bool accepted;
  } cases[] = {
      {80, 2, 5, 10, 2, 30, 30, false},                                 // 1980
      {79, 2, 5, 10, 2, 30, 30, true},                                  // 2079
      {1, 2, 5, 10, 1, 29, 30, false},                                  // the current minute, half of it gone
      {1, 2, 5, 10, 1, 29, 0, true},                                    // the current minute, at its first second
      {1, 2, 5, 10, 1, 30, 30, true},   {1, 2, 5, 10, 2, 0, 30, true},  // 10 PM today
      {1, 2, 5, 12, 1, 0, 30, false},                                   // 12 AM today
      {1, 1, 31, 10, 2, 0, 30, false},                                  // 31 February: 3 March
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("year " + std::to_string(c.year) + " month " + std::to_string(c.monthItem + 1) + " day " +
                 std::to_string(c.day) + " " + std::to_string(c.hour) + ":" + std::to_string(c.minute) +
                 (c.amPm == 2 ? " PM" : " AM"));
    WriteIni("");
    boxes.clear();
    // The clock must be set before the editor opens, because a new event's controls start from the
    // current time. Only the second differs between rows.
    clock.Set(2001, 3, 5, 10, 29, c.second);
    INT_PTR result = Save(1, [&](CDialog& d) {
      SetText(d, kCommandLine, kProgram);
      SetSpin(d, kYearSpin, c.year);
      SetSelection(d, kMonth, c.monthItem);
      SetSpin(d, kDaySpin, c.day);
      SetSpin(d, kHourSpin, c.hour);
      SetSpin(d, kAmPmSpin, c.amPm);
      SetSpin(d, kMinuteSpin, c.minute);
    });
    if (c.accepted) {
      EXPECT_EQ(result, IDOK);
      EXPECT_TRUE(boxes.empty());
      // The year is stored as the control shows it, in two digits: the row for 2079 stores 79.
      EXPECT_EQ(Key("Event1", "year"), std::to_string(c.year));
    } else {
      EXPECT_EQ(result, IDCANCEL);
      // An ASSERT, because the lines below index boxes[0], which must exist.
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, T(kMomentPassedText));
      EXPECT_EQ(boxes[0].caption, T(kSchedulerText));
      EXPECT_EQ(boxes[0].style, MB_OK);
      // A refused OK followed by Cancel must leave no trace in the file.
      EXPECT_EQ(Key("Event1", "frequency"), "<missing>");
    }
  }
  // Only a one-time event is tested.
  WriteIni("");
  boxes.clear();
  EXPECT_EQ(Save(1,
                 [&](CDialog& d) {
                   SetText(d, kCommandLine, kProgram);
                   Choose(d, kFrequency, 4);
                   // The same year that the first row sees refused as 1980; a weekly event (4) is
                   // accepted with it.
                   SetSpin(d, kYearSpin, 80);
                 }),
            IDOK);
  EXPECT_TRUE(boxes.empty());
}

// One press of OK runs both checks: the first failure does not stop the second, so the user learns
// of both faults at once. Year 99 means 1999, and a new event is one-time until another frequency
// is chosen.
TEST_F(EditorSavingTest, BothMessagesShowTheDateOneFirst) {
  WriteIni("");
  EXPECT_EQ(Save(1,
                 [&](CDialog& d) {
                   SetSpin(d, kYearSpin, 99);
                   SetText(d, kCommandLine, "");
                 }),
            IDCANCEL);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, T(kMomentPassedText));
  EXPECT_EQ(boxes[1].text, T(kProgramNotFoundText));
  for (const MessageBoxSeen& box : boxes) {
    EXPECT_EQ(box.caption, T(kSchedulerText));
    EXPECT_EQ(box.style, MB_OK);
  }
  // The file was empty at the start and must still be, so neither failed check let a partial event
  // through.
  EXPECT_EQ(ReadFile(IniPath), "");
}

// The name ends at the first blank or line break, and what follows is not examined: an existing
// /bin/sh as second word does not rescue a missing program. Line breaks before the name are
// skipped, blanks are not. A bare name is searched along PATH.
TEST_F(EditorSavingTest, ProgramFileIsLookedUpByTheFirstWordOnly) {
  const struct {
    int action;
    const char* text;
    bool accepted;
  } cases[] = {
      {1, "", false},
      {1, "/bin/sh -c true", true},
      {1, "sh -c true", true},  // along PATH
      {1, "/nonexistent/program /bin/sh", false},
      {1, " /bin/sh", false},  // blanks before the name belong to it
      {1, "/bin", false},      // a folder is no program
      {1, "sh\n", true},       // line breaks around the command are no part of the name
      {1, "\r\nsh -c true\r\n", true},
      {1, "sh\n-c true", true},
      {1, "\n\n", false},
      {2, "", true},  // a message is not tested
      {3, "", true},
  };
  // Indexed by the action code of the row. Codes start at 1, so the 0 in front is only a filler
  // and is never clicked.
  const int radios[] = {0, kActionProgram, kActionMessage, kActionSuspend};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.action) + " '" + c.text + "'");
    WriteIni("");
    boxes.clear();
    INT_PTR result = Save(1, [&](CDialog& d) {
      // Daily keeps the date check out of the way. A new event is one-time at the current minute,
      // which has already begun, and would add a message of its own to the one expected below.
      Choose(d, kFrequency, 2);
      Click(d, radios[c.action]);
      // The suspend row also goes to the command line field: the empty text that is refused for
      // action 1 must be accepted for action 3.
      SetText(d, c.action == 2 ? kMessageText : kCommandLine, c.text);
    });
    EXPECT_EQ(result, c.accepted ? IDOK : IDCANCEL);
    if (c.accepted) {
      EXPECT_TRUE(boxes.empty());
      // Proves that the radio button clicked above decided the stored code.
      EXPECT_EQ(Key("Event1", "action"), std::to_string(c.action));
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text, T(kProgramNotFoundText));
      EXPECT_EQ(Key("Event1", "frequency"), "<missing>");
    }
  }
}

// The user types the program's name and presses Enter, which the field takes as a line break.
TEST_F(EditorSavingTest, ProgramTypedWithEnterAfterItPassesTheCheck) {
  WriteIni("");
  EXPECT_EQ(Save(1,
                 [&](CDialog& d) {
                   Choose(d, kFrequency, 2);
                   // Real key presses are sent to the widget instead of SetText, so the line break
                   // comes from the field's own handling of Enter.
                   QWidget* field = Control(d, kCommandLine)->Widget();
                   field->setFocus();
                   QTest::keyClicks(field, "true");
                   QTest::keyClick(field, Qt::Key_Return);
                   // Makes sure that the break really is in the field; without it the accepted OK
                   // would prove nothing about trimming the name.
                   EXPECT_EQ(TextOf(d, kCommandLine), "true\n");
                 }),
            IDOK);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorSavingTest, SuspendEventIsSavedWithoutWakeupOrText) {
  for (int mode : {1, 2}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    // The edited event starts with a wakeup, a command and another description, so the old values
    // must be overwritten and not merely left out. The new event starts from an empty file.
    WriteIni(mode == 2 ? "[Event1]\nfrequency=2\nAction=1\nWakeup=1\nCommandLine=/bin/sh\nDescription=Run a program\n"
                       : "");
    EXPECT_EQ(Save(mode,
                   [&](CDialog& d) {
                     Choose(d, kFrequency, 2);
                     // The command and the wakeup are set before suspend is chosen, so OK has to
                     // drop values that the user did enter.
                     SetText(d, kCommandLine, kProgram);
                     SetChecked(d, kWakeup, true);
                     Click(d, kActionSuspend);
                   }),
              IDOK);
    EXPECT_EQ(Key("Event1", "action"), "3");
    EXPECT_EQ(Key("Event1", "wakeup"), "0");
    EXPECT_EQ(Key("Event1", "commandline"), "");
    EXPECT_EQ(Key("Event1", "description"), T(kSuspendComputerText));
  }
}

// Rows are told apart by address, so row must be a reference into kActionRows itself; a copy would
// match no entry and the check would fail for the chosen button.
void OnlyItsButtonChecked(CDialog& d, const ActionRow& row) {
  for (const ActionRow& other : kActionRows) {
    if (other.buttonId != 0) {
      EXPECT_EQ(Checked(d, other.buttonId), &other == &row) << other.commandName;
    }
  }
}

// Every action the editor offers, as its row says: its button named and chosen alone, the
// description following it, its field under its label, and what OK stores, shown again when
// the event is edited.
TEST_F(EditorSavingTest, EachActionOfTheEditorIsChosenStoredAndShownAgainAsItsRowSays) {
  for (const ActionRow& row : kActionRows) {
    if (row.buttonId == 0) continue;  // the power event's editor has no choice
    SCOPED_TRACE(row.commandName);
    // 0 stands for an action without a text field, and the checks of the field below are skipped
    // for it.
    const int field = row.field == ActionField::kCommandLine ? kCommandLine
                      : row.field == ActionField::kMessage   ? kMessageText
                                                             : 0;
    // The command must name an existing program, or OK would refuse the event; the message text is
    // free.
    const std::string text = field == kCommandLine ? "/bin/true" : field == kMessageText ? "Stand up" : "";
    // The box is ticked for every row below, so a stored 0 shows that the action itself rules out
    // waking.
    const std::string wakeup = row.wakes == Waking::kNever ? "0" : "1";
    WriteIni("");
    EXPECT_EQ(Save(1,
                   [&](CDialog& d) {
                     Choose(d, kFrequency, 2);
                     EXPECT_EQ(TextOf(d, row.buttonId), T(row.nameText));
                     SetChecked(d, kWakeup, true);
                     Click(d, row.buttonId);
                     OnlyItsButtonChecked(d, row);
                     EXPECT_EQ(TextOf(d, kDescription), T(row.nameText));
                     // Leaves only this lambda; Save still presses OK afterwards.
                     if (field == 0) return;
                     EXPECT_TRUE(Visible(d, field));
                     EXPECT_EQ(TextOf(d, kTextLabel), T(row.fieldLabelText));
                     SetText(d, field, text);
                   }),
              IDOK);
    EXPECT_EQ(Key("Event1", "action"), std::to_string(row.code));
    EXPECT_EQ(Key("Event1", "commandline"), text);
    EXPECT_EQ(Key("Event1", "wakeup"), wakeup);
    // Opens the event just stored, so the button and the text are now read from the file and not
    // left over from the first dialog.
    Inspect(kEditProgramEvent, [&](CDialog& d) {
      OnlyItsButtonChecked(d, row);
      if (field != 0) {
        EXPECT_EQ(TextOf(d, field), text);
      }
    });
  }
}

// Hour 10, minute 29 and date 5 come from the test clock, as those controls are not touched. Day 1
// is Monday, the weekday of 5 March 2001, chosen by the weekly frequency. The id is 4, one above
// the 3 in the file, and no status is written for a new event.
TEST_F(EditorSavingTest, NewEventIsHandedToThePlannerLibrary) {
  WriteIni(kDailyProgram);
  EXPECT_EQ(Save(1,
                 [&](CDialog& d) {
                   Choose(d, kFrequency, 4);
                   Click(d, kActionMessage);
                   SetText(d, kMessageText, "Stand up");
                   SetChecked(d, kWakeup, true);
                 }),
            IDOK);
  const std::pair<const char*, const char*> expected[] = {
      {"frequency", "4"},
      {"Hour", "10"},
      {"Minute", "29"},
      {"day", "1"},
      {"date", "5"},
      {"month", "0"},
      {"year", "1"},
      {"action", "2"},
      {"wakeup", "1"},
      {"commandline", "Stand up"},
      {"description", "Show a message"},
      {"EventID", "4"},
      {"status", "<missing>"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Key("Event2", key), value) << key;
  EXPECT_EQ(Key("Event1", "description"), "Daily");
}

TEST_F(EditorSavingTest, CopyRegistersTheShownValuesAsANewEvent) {
  WriteIni(kDailyProgram);
  // Taken before the copy, so that the file can be compared byte for byte up to the point where
  // the new section begins.
  const std::string before = ReadFile(IniPath);
  // One step takes the minute from 15 to 16, which shows that the copy stores what the controls
  // show and not what the source holds.
  EXPECT_EQ(Save(3, [&](CDialog& d) { Step(d, kMinuteSpin, 1); }), IDOK);
  EXPECT_EQ(ReadFile(IniPath).rfind(before, 0), 0u) << "the original stays as it was";
  const std::pair<const char*, const char*> expected[] = {
      {"frequency", "2"},       {"Hour", "9"},    {"Minute", "16"}, {"day", "-1"},
      {"month", "0"},           {"action", "1"},  {"wakeup", "0"},  {"commandline", "/bin/sh -c true"},
      {"description", "Daily"}, {"EventID", "4"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Key("Event2", key), value) << key;
}

TEST_F(EditorSavingTest, NewPowerEventIsRegisteredWithWakeupAndItsName) {
  for (int mode : {4, 6}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    WriteIni(
        "[Event1]\nfrequency=3\nFrequency=3\nHour=6\nMinute=45\nAction=4\naction=4\nWakeup=0\n"
        "Description=Weekdays\nEventID=9\n");
    // The new one is set a minute ahead, since now has already begun.
    EXPECT_EQ(Save(mode, [&](CDialog& d) { Step(d, kMinuteSpin, mode == 4 ? 1 : 0); }), IDOK);
    // Mode 4 starts from the clock: one-time, 10:29 and one step, so 10:30. Mode 6 takes frequency
    // 3 and 6:45 from Event1. Both wake the computer although Event1 has Wakeup=0, both take the
    // standard name instead of "Weekdays", and both get id 10 after 9.
    const std::pair<std::string, std::string> expected[] = {
        {"frequency", mode == 4 ? "0" : "3"},
        {"Hour", mode == 4 ? "10" : "6"},
        {"Minute", mode == 4 ? "30" : "45"},
        {"action", "4"},
        {"wakeup", "1"},
        {"commandline", ""},
        {"description", Plain(kNewPowerEventText)},
        {"EventID", "10"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(Key("Event2", key), value) << key;
  }
}

TEST_F(EditorSavingTest, EditedPowerEventKeepsWhatTheLibraryWrote) {
  // Kept as one string so that it can be searched for as a block after the edit.
  const std::string library = "action=4\nwakeup=1\ncommandline=\ndescription=Nightly wake\nEventID=7\n";
  WriteIni("[Event1]\nfrequency=2\nHour=7\nMinute=30\nday=-1\ndate=1\nmonth=0\nyear=1\nstatus=0\n" + library);
  EXPECT_EQ(Save(5, [&](CDialog& d) { Step(d, kMinuteSpin, 1); }), IDOK);
  const std::pair<const char*, const char*> expected[] = {
      {"frequency", "2"}, {"Hour", "7"},   {"Minute", "31"},    {"day", "-1"},
      {"date", "1"},      {"month", "0"},  {"year", "1"},       {"status", "1"},
      {"action", "4"},    {"wakeup", "1"}, {"commandline", ""}, {"description", "Nightly wake"},
      {"EventID", "7"},
  };
  for (const auto& [key, value] : expected) EXPECT_EQ(Key("Event1", key), value) << key;
  const std::string file = ReadFile(IniPath);
  // Finds the five lines together, so their order and spelling are unchanged as well as their
  // values, which the loop above alone would not show.
  EXPECT_NE(file.find(library), std::string::npos) << file;
}

TEST_F(EditorSavingTest, TypedLineBreaksComeBackAsTyped) {
  WriteIni("");
  EXPECT_EQ(Save(1,
                 [&](CDialog& d) {
                   Choose(d, kFrequency, 2);
                   Click(d, kActionMessage);
                   QWidget* field = Control(d, kMessageText)->Widget();
                   QTest::keyClicks(field, "Pack the bag");
                   QTest::keyClick(field, Qt::Key_Return);
                   QTest::keyClicks(field, "and go");
                 }),
            IDOK);
  const std::string file = ReadFile(IniPath);
  // A raw break would end the value in an INI file and leave "and go" as a line of its own. It is
  // therefore stored in another form, which reading turns back into a break.
  EXPECT_EQ(file.find("\nand go"), std::string::npos) << "a value stays on one line";
  EXPECT_EQ(Key("Event1", "commandline"), "Pack the bag\nand go");

  // Opened again and saved unchanged, the text is the same.
  EXPECT_EQ(Save(2, [&](CDialog& d) { EXPECT_EQ(TextOf(d, kMessageText), "Pack the bag\nand go"); }), IDOK);
  // A second round must not convert the text again, or the value would change with each save.
  EXPECT_EQ(Key("Event1", "commandline"), "Pack the bag\nand go");

  // A command line with a line break in its arguments.
  EXPECT_EQ(Save(2,
                 [&](CDialog& d) {
                   Click(d, kActionProgram);
                   // The break lies inside the quoted argument, after the first word, so the
                   // program check sees only /bin/sh and the break has to survive storing.
                   SetText(d, kCommandLine, "/bin/sh -c 'echo one\necho two'");
                 }),
            IDOK);
  // The comparison runs while the dialog is open, before OK, so it tests what was read back from
  // the file.
  EXPECT_EQ(Save(2, [&](CDialog& d) { EXPECT_EQ(TextOf(d, kCommandLine), "/bin/sh -c 'echo one\necho two'"); }), IDOK);
}

TEST_F(EditorSavingTest, TextsAreCutAt255BytesBetweenCharacters) {
  WriteIni("");
  // The two bytes C3 A9 form one UTF-8 character and stand at positions 255 and 256. A plain cut
  // after 255 bytes would keep half of it.
  const std::string message = std::string(254, 'm') + "\xC3\xA9" + "tail";
  const std::string description = std::string(254, 'd') + "\xC3\xA9";
  EXPECT_EQ(Save(1,
                 [&](CDialog& d) {
                   Choose(d, kFrequency, 2);
                   Click(d, kActionMessage);
                   SetText(d, kMessageText, message);
                   SetText(d, kDescription, description);
                 }),
            IDOK);
  // The split character is dropped whole, so 254 bytes remain and not 255, and the tail behind it
  // is gone too.
  EXPECT_EQ(Key("Event1", "commandline"), std::string(254, 'm'));
  // The description has the same limit, here exceeded by a single byte: 254 + 2 = 256.
  EXPECT_EQ(Key("Event1", "description"), std::string(254, 'd'));
}

}  // namespace
