// The event editor's controls as the user finds them: captions, new and stored events, the
// action choice, the browse button, Cancel, and the binding of the template's controls.
#include "editor_harness.h"

#include "core/event_codes.h"
#include "core/text_library.h"
#include "res/resource_ids.h"

#include <algorithm>
#include <cstring>

using namespace editor_test;

namespace {

std::string T(int id) { return GetText(id); }
// Control texts are compared with T, which keeps the ampersands of the library text; captions and
// the file dialog's title are compared with Plain, which drops them.
std::string Plain(int id) { return StripAmpersand(GetText(id)); }

// Adds nothing to the shared fixture; it only gives the tests here a suite name of their own.
class EditorDialogTest : public EditorTest {};

// ---- Captions ----

TEST_F(EditorDialogTest, CaptionNamesTheCommandThatOpenedTheEditor) {
  // The loop below also opens modes that load a stored event, such as 2 and 3, so one has to exist
  // first.
  WriteIni("[Event1]\nfrequency=2\nAction=1\n");
  const struct {
    int mode;
    std::string caption;
  } cases[] = {
      {1, Plain(kNewText) + "..."},   {2, Plain(kEditText) + "..."},  {3, Plain(kCopyText) + "..."},
      {4, Plain(kNewPowerEventText)}, {5, Plain(kNewPowerEventText)}, {6, Plain(kNewPowerEventText)},
  };
  for (const auto& c : cases)
    Inspect(c.mode, [&](CDialog& d) { EXPECT_EQ(Caption(d), c.caption) << "mode " << c.mode; });
}

// ---- A new event ----

TEST_F(EditorDialogTest, NewEventShowsTheTimeOfDayOnTheUsersClock) {
  // On the 12-hour clock, hours 0 and 12 both show as 12 and differ only in the AM/PM field, whose
  // spin stands at 1 for AM and 2 for PM. The leading zero setting changes the hour text alone:
  // 13:05 reads "1" or "01" with the spin at 1 either way, while the minute has two digits in each
  // row.
  const struct {
    int hour, minute, use24, leadingZero;
    const char* hourText;
    int hourPos;
    const char* amPm;  // nullptr: the AM/PM field is hidden
    int amPmPos;
    const char* minuteText;
  } cases[] = {
      {0, 25, 0, 0, "12", 12, "AM", 1, "25"},  {12, 25, 0, 0, "12", 12, "PM", 2, "25"},
      {13, 5, 0, 0, "1", 1, "PM", 2, "05"},    {13, 5, 0, 1, "01", 1, "PM", 2, "05"},
      {11, 59, 0, 0, "11", 11, "AM", 1, "59"}, {13, 5, 1, 0, "13", 13, nullptr, 0, "05"},
      {9, 0, 1, 1, "09", 9, nullptr, 0, "00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute) + " 24h " + std::to_string(c.use24) + " lz " +
                 std::to_string(c.leadingZero));
    // Each row sets the clock and both display settings before the dialog opens, so no row depends
    // on what the one before it left behind.
    clock.Set(2001, 3, 5, c.hour, c.minute, 10);
    Use24Hour = c.use24;
    LeadingZeroTime = c.leadingZero;
    Inspect(kNewProgramEvent, [&](CDialog& d) {
      EXPECT_EQ(TextOf(d, kHour), c.hourText);
      EXPECT_EQ(SpinPos(d, kHourSpin), c.hourPos);
      // The hour spin's range changes with the clock style, because midnight is 0 on the 24-hour
      // clock but 12 on the other.
      EXPECT_EQ(SpinRange(d, kHourSpin), c.use24 ? std::make_pair(0, 23) : std::make_pair(1, 12));
      EXPECT_EQ(TextOf(d, kMinute), c.minuteText);
      EXPECT_EQ(SpinPos(d, kMinuteSpin), c.minute);
      EXPECT_EQ(Visible(d, kAmPm), c.amPm != nullptr);
      EXPECT_EQ(Visible(d, kAmPmSpin), c.amPm != nullptr);
      if (c.amPm) {
        EXPECT_EQ(TextOf(d, kAmPm), c.amPm);
        EXPECT_EQ(SpinPos(d, kAmPmSpin), c.amPmPos);
      }
    });
  }
}

TEST_F(EditorDialogTest, NewEventShowsTheFourDigitYear) {
  // The spin holds only the last two digits of the year while the field shows all four: 1999
  // stands at 99 and 2000 at 0. The position alone does not tell the century, so 1980 at 80 and
  // 2037 at 37 check that the text gets the right one.
  const struct {
    int year;
    const char* text;
    int position;
  } cases[] = {{2000, "2000", 0}, {1999, "1999", 99}, {2005, "2005", 5}, {2037, "2037", 37}, {1980, "1980", 80}};
  for (const auto& c : cases) {
    clock.Set(c.year, 6, 15, 9, 0);
    Inspect(kNewProgramEvent, [&](CDialog& d) {
      EXPECT_EQ(TextOf(d, kYear), c.text);
      EXPECT_EQ(SpinPos(d, kYearSpin), c.position);
      EXPECT_EQ(SpinRange(d, kYearSpin), std::make_pair(0, 99));
    });
  }
}

TEST_F(EditorDialogTest, NewEventStartsAsAOneTimeProgramEventToday) {
  // No clock is set here, so the expected date, 5 March 2001, is the fixture's starting time.
  Inspect(kNewProgramEvent, [&](CDialog& d) {
    EXPECT_EQ(Selection(d, kFrequency), 0);
    EXPECT_EQ(TextOf(d, kDay), "5");
    EXPECT_EQ(SpinPos(d, kDaySpin), 5);
    EXPECT_EQ(SpinRange(d, kDaySpin), std::make_pair(1, 31));  // March
    // List rows count from 0, so March is row 2.
    EXPECT_EQ(Selection(d, kMonth), 2);
    EXPECT_EQ(TextOf(d, kYear), "2001");
    EXPECT_FALSE(Enabled(d, kWeekday));
    // A one-time event has no use for a weekday: the list is disabled with nothing selected, yet
    // it is still filled with its seven names.
    EXPECT_EQ(Selection(d, kWeekday), -1);
    EXPECT_EQ(TextOf(d, kWeekday), "");
    EXPECT_EQ(Send(d, kWeekday, CB_GETCOUNT), 7);
    EXPECT_EQ(Send(d, kFrequency, CB_GETCOUNT), 6);
    EXPECT_EQ(Send(d, kMonth, CB_GETCOUNT), 12);
    EXPECT_TRUE(Checked(d, kActionProgram));
    EXPECT_FALSE(Checked(d, kActionMessage));
    EXPECT_FALSE(Checked(d, kActionSuspend));
    // The description starts out as the name of the chosen action, which is what lets it follow a
    // later change of action.
    EXPECT_EQ(TextOf(d, kDescription), T(kRunProgramText));
    EXPECT_FALSE(Checked(d, kWakeup));
    EXPECT_TRUE(Enabled(d, kWakeup));
    EXPECT_EQ(TextOf(d, kTextLabel), T(kCommandLineLabelText));
    EXPECT_TRUE(Visible(d, kCommandLine));
    EXPECT_FALSE(Visible(d, kMessageText));
    EXPECT_EQ(TextOf(d, kCommandLine), "");
    EXPECT_TRUE(Enabled(d, kBrowse));
  });
}

TEST_F(EditorDialogTest, ControlTextsComeFromTheTextLibrary) {
  const std::pair<int, int> texts[] = {
      {kDescriptionLabelId, kDescriptionLabelText},
      {kActionGroupId, kActionLabelText},
      {kActionProgramId, kRunProgramText},
      {kActionMessageId, kShowMessageText},
      {kActionSuspendId, kSuspendComputerText},
      {kTextLabelId, kCommandLineLabelText},
      {kWakeupId, kWakeComputerText},
      {kScheduleGroupId, kScheduleLabelText},
      {kFrequencyLabelId, kFrequencyLabelText},
      {kTimeLabelId, kTimeLabelText},
      {kWeekdayLabelId, kWeekdayLabelText},
      {kDayLabelId, kDayOfMonthLabelText},
      {kMonthLabelId, kMonthLabelText},
      {kYearLabelId, kYearLabelText},
      {IDOK, kOkText},
      {kBrowseId, kBrowseText},
      {IDCANCEL, kCancelText},
      {ID_HELP, kHelpText},
  };
  Inspect(kNewProgramEvent, [&](CDialog& d) {
    // The texts are compared with their ampersands in place, so a control that lost its mnemonic
    // fails here too.
    for (const auto& [control, text] : texts) EXPECT_EQ(TextOf(d, control), T(text)) << control;
    std::string item;
    // One row of each list is sampled. Weekday and month names are looked up from the id of the
    // first one, so the last month, row 11, is kFirstMonthText + 11.
    static_cast<CComboBox*>(Control(d, kFrequency))->GetLBText(4, item);
    EXPECT_EQ(item, T(kFrequencyRows[4].nameText));
    static_cast<CComboBox*>(Control(d, kWeekday))->GetLBText(0, item);
    EXPECT_EQ(item, T(kFirstWeekdayText));
    static_cast<CComboBox*>(Control(d, kMonth))->GetLBText(11, item);
    EXPECT_EQ(item, T(kFirstMonthText + 11));
  });
}

// ---- A stored event ----

TEST_F(EditorDialogTest, MissingOrValuelessFieldsShowTodayAndJanuary) {
  clock.Set(2001, 3, 7, 15, 41, 0);  // a Wednesday
  // The first section holds 999 in its fields and the second leaves the fields out; both must come
  // out the same. Only the minute has a real value, 8, shown as "08"; the hour falls back to the
  // clock, where 15 reads as 3 PM.
  const char* sections[] = {
      "[Event1]\nfrequency=4\nFrequency=4\nHour=999\nMinute=8\nDate=999\nYear=999\nday=999\nMonth=999\n",
      "[Event1]\nfrequency=4\nMinute=8\n",
  };
  for (const char* section : sections) {
    SCOPED_TRACE(section);
    WriteIni(section);
    Inspect(kEditProgramEvent, [&](CDialog& d) {
      EXPECT_EQ(TextOf(d, kHour), "3");
      EXPECT_EQ(TextOf(d, kAmPm), T(kPmText));
      EXPECT_EQ(TextOf(d, kMinute), "08");
      EXPECT_EQ(TextOf(d, kDay), "7");
      EXPECT_EQ(TextOf(d, kYear), "2001");
      // Wednesday is row 3, counted from 0 with Sunday first.
      EXPECT_EQ(Selection(d, kWeekday), 3);
      // The month is the exception to the fallback: it goes to the first row, January, and not to
      // the clock's March.
      EXPECT_EQ(Selection(d, kMonth), 0);
      EXPECT_EQ(Selection(d, kFrequency), 4);
    });
  }
  // No section at all: a one-time program event now, the Wakeup box checked, empty texts.
  WriteIni("");
  // The box starts checked here, unlike in a new event, where it starts clear: a missing Wakeup
  // value in a stored event reads as on.
  Inspect(kEditProgramEvent, [&](CDialog& d) {
    EXPECT_EQ(Selection(d, kFrequency), 0);
    EXPECT_EQ(TextOf(d, kMinute), "41");
    EXPECT_EQ(Selection(d, kMonth), 0);
    EXPECT_TRUE(Checked(d, kActionProgram));
    EXPECT_TRUE(Checked(d, kWakeup));
    EXPECT_EQ(TextOf(d, kDescription), "");
    EXPECT_EQ(TextOf(d, kCommandLine), "");
  });
}

TEST_F(EditorDialogTest, StoredActionChoosesTheTextField) {
  // The one stored CommandLine value fills the command field for action 1 and the message field
  // for action 2, and is shown in neither for the others. A radio of 0 matches none of the three
  // buttons, so in the last two rows all of them must be clear.
  const struct {
    int action;
    int radio;
    const char* commandLine;
    const char* message;
    bool commandVisible, messageVisible, textsEnabled, browse, wakeup;
    int label;
  } cases[] = {
      {1, kActionProgram, "backup --all", "", true, false, true, true, true, kCommandLineLabelText},
      {2, kActionMessage, "", "backup --all", false, true, true, false, true, kMessageLabelText},
      {3, kActionSuspend, "", "", true, false, false, false, false, kCommandLineLabelText},
      // An action the editor does not offer: no choice, the texts as for suspend.
      {0, 0, "", "", true, false, false, false, false, kCommandLineLabelText},
      {7, 0, "", "", true, false, false, false, false, kCommandLineLabelText},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("action " + std::to_string(c.action));
    WriteIni("[Event1]\nfrequency=2\nAction=" + std::to_string(c.action) +
             "\nCommandLine=backup --all\nWakeup=1\nDescription=Nightly\n");
    Inspect(kEditProgramEvent, [&](CDialog& d) {
      for (int radio : {kActionProgram, kActionMessage, kActionSuspend}) EXPECT_EQ(Checked(d, radio), radio == c.radio);
      EXPECT_EQ(TextOf(d, kCommandLine), c.commandLine);
      EXPECT_EQ(TextOf(d, kMessageText), c.message);
      EXPECT_EQ(Visible(d, kCommandLine), c.commandVisible);
      EXPECT_EQ(Visible(d, kMessageText), c.messageVisible);
      EXPECT_EQ(Enabled(d, kTextLabel), c.textsEnabled);
      EXPECT_EQ(Enabled(d, kCommandLine), c.textsEnabled);
      EXPECT_EQ(Enabled(d, kMessageText), c.textsEnabled);
      EXPECT_EQ(Enabled(d, kBrowse), c.browse);
      EXPECT_EQ(Enabled(d, kWakeup), c.wakeup);
      // Whether the box is enabled and whether it is checked are separate: the stored Wakeup=1
      // shows even in the rows where the box is disabled.
      EXPECT_TRUE(Checked(d, kWakeup));
      EXPECT_EQ(TextOf(d, kTextLabel), T(c.label));
      EXPECT_EQ(TextOf(d, kDescription), "Nightly");
    });
  }
}

TEST_F(EditorDialogTest, WithoutTimedWakeupTheWakeupBoxAndSuspendAreOffInEveryMode) {
  WakeupAvailable = 0;
  WriteIni("[Event1]\nfrequency=2\nAction=1\nCommandLine=/bin/true\nWakeup=1\n");
  // The stored section has Wakeup=1 in each pass, so a mode that shows the box clear has not taken
  // the value from it.
  for (int mode = 1; mode <= 6; ++mode) {
    Inspect(mode, [&](CDialog& d) {
      EXPECT_FALSE(Enabled(d, kWakeup)) << "mode " << mode;
      EXPECT_FALSE(Enabled(d, kActionSuspend)) << "mode " << mode;
      // A stored event still shows its Wakeup state.
      EXPECT_EQ(Checked(d, kWakeup), mode == 2 || mode == 3) << "mode " << mode;
    });
  }
  // Choosing another action does not bring the box back.
  Inspect(kNewProgramEvent, [&](CDialog& d) {
    // A click on an action sets the enabled state of the box again, so that step has to respect
    // WakeupAvailable as well as the action chosen.
    Click(d, kActionMessage);
    EXPECT_FALSE(Enabled(d, kWakeup));
    Click(d, kActionProgram);
    EXPECT_FALSE(Enabled(d, kWakeup));
  });
}

TEST_F(EditorDialogTest, PowerEventModesReadOnlyTheSchedule) {
  // The action, texts and Wakeup value are filled in so that they would show up in the dialog if a
  // power event mode loaded them.
  WriteIni(
      "[Event1]\nfrequency=2\nFrequency=2\nHour=7\nMinute=30\nAction=2\nCommandLine=secret\n"
      "Description=Mine\nWakeup=1\n");
  for (int mode : {4, 5, 6}) {
    SCOPED_TRACE("mode " + std::to_string(mode));
    Inspect(mode, [&](CDialog& d) {
      EXPECT_EQ(Caption(d), Plain(kNewPowerEventText));
      for (int id : {kDescription, kCommandLine, kMessageText}) EXPECT_EQ(TextOf(d, id), "") << id;
      for (int id : {kActionProgram, kActionMessage, kActionSuspend, kWakeup}) EXPECT_FALSE(Checked(d, id)) << id;
      for (int id : {kDescriptionLabelId, kDescription, kActionGroupId, kActionProgram, kCommandLine, kMessageText,
                     kWakeup, kBrowse, ID_HELP})
        EXPECT_FALSE(Visible(d, id)) << id;
      // Mode 4 makes a new event and so does not take its schedule from the file; modes 5 and 6
      // must show the stored 7:30.
      if (mode != 4) {
        EXPECT_EQ(Selection(d, kFrequency), 2);
        EXPECT_EQ(TextOf(d, kHour), "7");
        EXPECT_EQ(TextOf(d, kMinute), "30");
      }
    });
  }
}

// ---- The action choice ----

TEST_F(EditorDialogTest, DescriptionFollowsTheActionOnlyWhileItNamesAnAction) {
  Inspect(kNewProgramEvent, [&](CDialog& d) {
    // Typed before the first change of action, so that the checks further down can tell whether a
    // hidden field keeps its text.
    SetText(d, kCommandLine, "/bin/backup");
    Click(d, kActionMessage);
    EXPECT_EQ(TextOf(d, kDescription), T(kShowMessageText));
    EXPECT_EQ(TextOf(d, kTextLabel), T(kMessageLabelText));
    EXPECT_FALSE(Visible(d, kCommandLine));
    EXPECT_TRUE(Visible(d, kMessageText));
    EXPECT_FALSE(Enabled(d, kBrowse));
    EXPECT_TRUE(Checked(d, kActionMessage));
    EXPECT_FALSE(Checked(d, kActionProgram));
    SetText(d, kMessageText, "Time to go");

    // The box is checked before suspend is chosen; otherwise a handler that cleared it while
    // disabling it would go unnoticed.
    SetChecked(d, kWakeup, true);
    Click(d, kActionSuspend);
    EXPECT_EQ(TextOf(d, kDescription), T(kSuspendComputerText));
    EXPECT_FALSE(Enabled(d, kTextLabel));
    EXPECT_FALSE(Enabled(d, kCommandLine));
    EXPECT_FALSE(Enabled(d, kMessageText));
    EXPECT_FALSE(Enabled(d, kWakeup));
    EXPECT_TRUE(Checked(d, kWakeup));                        // the check state stays
    // Suspend keeps the label of the action chosen before it, here the message label; a stored
    // suspend event opens with the command line label instead.
    EXPECT_EQ(TextOf(d, kTextLabel), T(kMessageLabelText));  // unchanged by suspend

    Click(d, kActionProgram);
    EXPECT_EQ(TextOf(d, kDescription), T(kRunProgramText));
    EXPECT_TRUE(Enabled(d, kCommandLine));
    EXPECT_TRUE(Enabled(d, kWakeup));
    EXPECT_TRUE(Enabled(d, kBrowse));
    EXPECT_TRUE(Visible(d, kCommandLine));
    EXPECT_FALSE(Visible(d, kMessageText));
    // Both texts were kept while hidden.
    EXPECT_EQ(TextOf(d, kCommandLine), "/bin/backup");
    EXPECT_EQ(TextOf(d, kMessageText), "Time to go");

    // A description the user typed, or one that differs only in case, stays.
    for (std::string typed : {std::string("Backup"), StripAmpersand(GetText(kShowMessageText)) + std::string(" ")}) {
      // The second text is an action's name with the ampersand dropped and a space added. The
      // match must be exact, so such a near miss counts as the user's own words and is left alone.
      SetText(d, kDescription, typed);
      Click(d, kActionMessage);
      Click(d, kActionSuspend);
      EXPECT_EQ(TextOf(d, kDescription), typed);
      // Goes back to the program action so that the next text also meets a real change of action.
      Click(d, kActionProgram);
    }
    std::string lower = T(kRunProgramText);
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    SetText(d, kDescription, lower);
    Click(d, kActionMessage);
    EXPECT_EQ(TextOf(d, kDescription), lower);
  });
}

// ---- Browse and Cancel ----

TEST_F(EditorDialogTest, BrowseOffersProgramsFromUsrBinAndReplacesTheWholeCommandLine) {
  const struct {
    bool picked;
    const char* expected;
  } cases[] = {{true, "/usr/bin/env"}, {false, "/opt/old --with args"}};
  for (const auto& c : cases) {
    OPENFILENAMEA seen{};
    std::string title;
    std::vector<std::pair<std::string, std::string>> filter;
    SetOpenFileDialogForTesting([&](OPENFILENAMEA* record) {
      // The assignment copies only the pointers in the record, so the title and the filter are
      // copied into strings while the call is still running.
      seen = *record;
      title = record->lpstrTitle ? record->lpstrTitle : "<none>";
      // The filter is a run of display and pattern strings, each ended by a null, with an empty
      // string closing the list. For "(*.EXE)" and "*.exe" the pointer moves on by 7 + 1 and then
      // 5 + 1 characters.
      for (const char* p = record->lpstrFilter; *p;) {
        std::string display = p;
        p += display.size() + 1;
        std::string pattern = p;
        p += pattern.size() + 1;
        filter.emplace_back(display, pattern);
      }
      // The file buffer must start empty: the command line already typed, with its arguments, is
      // not offered as a file name.
      EXPECT_STREQ(record->lpstrFile, "");
      if (c.picked) std::strcpy(record->lpstrFile, "/usr/bin/env");
      return c.picked;
    });
    Inspect(kNewProgramEvent, [&](CDialog& d) {
      SetText(d, kCommandLine, "/opt/old --with args");
      Click(d, kBrowse);
      EXPECT_EQ(seen.hwndOwner, &d);
      // A picked file replaces the arguments along with the program, while a cancelled dialog
      // leaves the field as it was.
      EXPECT_EQ(TextOf(d, kCommandLine), c.expected);
    });
    const std::vector<std::pair<std::string, std::string>> expectedFilter = {
        {"Programs", kExecutableFilesPattern},
        {"(*.EXE)", "*.exe"},
        {"(*.BAT)", "*.bat"},
        {"(*.PIF)", "*.pif"},
        {"(*.COM)", "*.com"},
    };
    EXPECT_EQ(filter, expectedFilter);
    // Filter rows count from 1 in this record, so this selects "Programs".
    EXPECT_EQ(seen.nFilterIndex, 1u);
    EXPECT_EQ(seen.nMaxFile, 256u);
    EXPECT_NE(seen.lpstrFileTitle, nullptr);
    EXPECT_EQ(seen.nMaxFileTitle, 256u);
    EXPECT_STREQ(seen.lpstrInitialDir, "/usr/bin");
    EXPECT_EQ(title, Plain(kBrowseText));
    EXPECT_EQ(seen.Flags, 0x180Cu);
  }
}

TEST_F(EditorDialogTest, CancelWritesNothing) {
  const std::string before = "[Event1]\nfrequency=0\nHour=9\nMinute=0\ndate=1\nmonth=1\nyear=1\nstatus=0\n";
  WriteIni(before);
  // The frequency and the minute are changed before Cancel, so there is something to discard. The
  // file is compared as a whole, so even a rewrite that only reordered or reformatted the keys
  // would fail.
  for (int mode : {1, 2, 4, 5}) {
    EXPECT_EQ(RunEditor(mode,
                        [&](CDialog& d) {
                          Choose(d, kFrequency, 2);
                          Step(d, kMinuteSpin, 1);
                          Click(d, IDCANCEL);
                        }),
              IDCANCEL);
  }
  EXPECT_EQ(ReadFile(IniPath), before);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(EditorDialogTest, TemplateWithoutOneOfTheControlsDoesNotOpen) {
  CEventDlg registers(kProgramEventTemplate);  // the editor registers its templates on first use
  // This takes a copy, so erasing the browse button leaves the registered template whole; the
  // shortened one is registered under an id of its own.
  DialogTemplate lacking = *FindDialogTemplate(kProgramEventTemplate);
  lacking.items.erase(std::remove_if(lacking.items.begin(), lacking.items.end(),
                                     [](const DialogItemTemplate& item) { return item.id == kBrowse; }),
                      lacking.items.end());
  RegisterDialogTemplate(9129, lacking);
  bool opened = false;
  // Should the dialog open after all, the hook closes it at once, so the test fails instead of
  // waiting for input.
  SetModalRunHookForTesting([&](CDialog& d) {
    opened = true;
    d.EndDialog(IDCANCEL);
  });
  // The mode is set by hand because the dialog is built directly here, not through Inspect or
  // RunEditor, which take it as an argument.
  EditorMode = 1;
  CEventDlg editor(9129);
  EXPECT_EQ(editor.DoModal(), -1);
  EXPECT_FALSE(opened);
}

// The program editor as laid out: no control covers another (a spin sits on its field by
// design), and a group box holds each control it touches wholly, so that a control added to a
// group cannot stick out of it or reach into the control below.
TEST_F(EditorDialogTest, NoControlCoversAnotherAndEachGroupHoldsWhatItTouches) {
  // Walks the whole range of ids, so a control added inside it is covered without a change here.
  // Ids that have no control in the dialog are dropped later, when the lookup returns null.
  std::vector<int> ids;
  for (int id = kDescriptionLabelId; id <= kBrowseId; ++id) ids.push_back(id);
  for (const ActionRow& row : kActionRows)
    if (row.buttonId != 0) ids.push_back(row.buttonId);
  for (int id : {kRunWhenMissedId, IDOK, IDCANCEL, ID_HELP}) ids.push_back(id);
  const std::vector<int> groups = {kActionGroupId, kScheduleGroupId};
  const std::vector<int> spins = {kHourSpinId, kMinuteSpinId, kAmPmSpinId, kDaySpinId, kYearSpinId};
  auto among = [](const std::vector<int>& list, int id) {
    return std::find(list.begin(), list.end(), id) != list.end();
  };
  Inspect(kNewProgramEvent, [&](CDialog& d) {
    struct Placed {
      int id;
      QRect rect;
    };
    std::vector<Placed> shown;
    for (int id : ids) {
      CWnd* control = d.GetDlgItem(id);
      // Only controls visible for a new program event are compared, so a field hidden in that
      // state may share its place with a shown one.
      if (control && control->IsWindowVisible()) shown.push_back({id, control->Widget()->geometry()});
    }
    for (const Placed& a : shown) {
      for (const Placed& b : shown) {
        // Comparing ids makes each pair come up once and never sets a control against itself.
        // Rectangles that merely lie side by side share no pixel and do not intersect.
        if (a.id >= b.id || !a.rect.intersects(b.rect)) continue;
        if (among(groups, a.id) || among(groups, b.id) || among(spins, a.id) || among(spins, b.id)) continue;
        ADD_FAILURE() << "control " << a.id << " covers control " << b.id;
      }
      // Groups were exempt from the check above and get their own here. It goes through all shown
      // controls again, because a control inside a group may have a lower or a higher id than the
      // group.
      if (!among(groups, a.id)) continue;
      for (const Placed& b : shown)
        if (b.id != a.id && b.rect.intersects(a.rect) && !a.rect.contains(b.rect))
          ADD_FAILURE() << "control " << b.id << " reaches out of group " << a.id;
    }
  });
}

TEST_F(EditorDialogTest, BothTemplatesHoldTheSameControlsInTabOrder) {
  CEventDlg registers(kProgramEventTemplate);
  // The action group's buttons, one for each action of the editor and the only controls in the
  // block of their ids, follow the group.
  std::vector<int> expected = {kDescriptionLabelId, kDescriptionId, kActionGroupId};
  for (const ActionRow& row : kActionRows)
    if (row.buttonId != 0) expected.push_back(row.buttonId);
  // These ids ascend in tab order. The run-when-missed box has an id outside the range, so it is
  // put in by hand straight after the wakeup box.
  for (int id = kTextLabelId; id <= kYearSpinId; ++id) {
    expected.push_back(id);
    if (id == kWakeupId) expected.push_back(kRunWhenMissedId);
  }
  // The closing buttons are not in id order: browse sits between OK and Cancel.
  for (int id : {IDOK, kBrowseId, IDCANCEL, ID_HELP}) expected.push_back(id);
  for (UINT templateId : {129u, 135u}) {
    // The order of items in a template is the tab order, so the lists are compared in sequence and
    // not as sets.
    std::vector<int> ids;
    for (const DialogItemTemplate& item : FindDialogTemplate(templateId)->items) ids.push_back(item.id);
    EXPECT_EQ(ids, expected) << templateId;
  }
  const DialogTemplate* power = FindDialogTemplate(kPowerEventTemplate);
  EXPECT_EQ(power->cx, 168);
  EXPECT_EQ(power->cy, 220);
  for (const DialogItemTemplate& item : power->items) {
    // The editor does not open on a template that lacks a control it binds, as the browse test
    // shows, so the power template keeps the controls it has no use for. They must be invisible
    // and of zero size, so that they neither show nor take up room in the smaller dialog.
    bool unused = item.id == ID_HELP || item.id == kBrowseId || item.id == kRunWhenMissedId ||
                  (item.id >= kDescriptionLabelId && item.id <= kWakeupId);
    if (!unused) continue;
    EXPECT_EQ(item.style & WS_VISIBLE, 0u) << item.id;
    EXPECT_EQ(item.cx, 0) << item.id;
    EXPECT_EQ(item.cy, 0) << item.id;
    if (item.id == kDescriptionLabelId || item.id == kActionGroupId) {
      EXPECT_EQ(item.windowClass, WC_EDIT) << item.id;
    }
  }
}

}  // namespace
