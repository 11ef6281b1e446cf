// Events whose stored codes the editor has no choice for (a later version's action, a
// frequency, weekday or month out of range, from a hand edit or another program): the real
// editor shows no choice it did not read, and an OK that leaves such a field alone keeps the
// stored code, byte for byte.
#include "editor_harness.h"

#include "res/resource_ids.h"

#include <utility>
#include <vector>

using namespace editor_test;

namespace {

class EditorStoredCodesTest : public EditorTest {
protected:
  // Opens the editor in mode, lets change play the user and presses OK.
  INT_PTR Ok(int mode, const std::function<void(CDialog&)>& change = {}) {
    return RunEditor(mode, [&](CDialog& d) {
      if (change) change(d);
      Click(d, IDOK);
    });
  }
};

// Every key the editor writes, in the form it writes them, so that an OK that changes nothing
// rewrites every value as it stands; changes replaces the values of some keys by other text.
std::string Event(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
  std::string text =
      "; kept\r\n[Event1]\r\nfrequency=2\r\nHour=9\r\nMinute=15\r\nday=-1\r\ndate=5\r\nmonth=0\r\nyear=1\r\n"
      "status=1\r\naction=1\r\nwakeup=0\r\ncommandline=/bin/sh -c true\r\ndescription=Nightly\r\nEventID=4\r\n"
      "[Event2]\r\nfrequency=1\r\n";
  for (const auto& [key, value] : changes) {
    const std::size_t at = text.find("\r\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    const std::size_t start = at + 2 + key.size() + 1;
    text.replace(start, text.find("\r\n", start) - start, value);
  }
  return text;
}

TEST_F(EditorStoredCodesTest, AnOkThatTouchesNothingLeavesTheFileByteForByte) {
  const struct {
    const char* key;
    const char* code;
  } cases[] = {
      {"action", "7"}, {"action", "0"}, {"frequency", "7"}, {"frequency", " -3 "}, {"day", "9"},
      {"month", "13"}, {"month", "-2"}, {"action", "1"},  // a plain event: every value is rewritten as it stands
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.code);
    const std::string before = Event({{c.key, c.code}});
    WriteIni(before);
    EXPECT_EQ(Ok(kEditProgramEvent), IDOK);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(ReadFile(IniPath), before);
  }
}

TEST_F(EditorStoredCodesTest, NoChoiceIsShownThatWasNotRead) {
  WriteIni(Event({{"action", "7"}, {"day", "9"}, {"month", "13"}, {"frequency", "7"}}));
  Inspect(kEditProgramEvent, [&](CDialog& d) {
    for (int radio : {kActionProgram, kActionMessage, kActionSuspend}) EXPECT_FALSE(Checked(d, radio)) << radio;
    EXPECT_EQ(Selection(d, kFrequency), -1);
    EXPECT_EQ(Selection(d, kWeekday), -1);
    EXPECT_EQ(Selection(d, kMonth), -1);
    // The texts of an action the editor does not know are neither shown nor changed.
    EXPECT_FALSE(Enabled(d, kCommandLine));
    EXPECT_FALSE(Enabled(d, kWakeup));
  });
  WriteIni(Event({{"action", "3"}}));
  Inspect(kEditProgramEvent, [&](CDialog& d) {
    EXPECT_TRUE(Checked(d, kActionSuspend));
    EXPECT_EQ(Selection(d, kFrequency), 2);
  });
}

// What the user changes is written; what the user leaves stays as it is stored.
TEST_F(EditorStoredCodesTest, TheFieldsTheUserChangesAreWrittenAndTheOthersKept) {
  WriteIni(Event({{"frequency", "7"}}));
  EXPECT_EQ(Ok(kEditProgramEvent, [](CDialog& d) { SetText(d, kDescription, "Renamed"); }), IDOK);
  EXPECT_EQ(ReadFile(IniPath), Event({{"frequency", "7"}, {"description", "Renamed"}}));

  // Choosing a frequency writes it; a weekday the stored code named none stays unless the
  // frequency handler chose one.
  WriteIni(Event({{"day", "9"}}));
  EXPECT_EQ(Ok(kEditProgramEvent, [](CDialog& d) { Choose(d, kFrequency, 3); }), IDOK);
  EXPECT_EQ(Key("Event1", "frequency"), "3");
  EXPECT_EQ(Key("Event1", "day"), "9");
  WriteIni(Event({{"day", "9"}}));
  EXPECT_EQ(Ok(kEditProgramEvent, [](CDialog& d) { Choose(d, kFrequency, 4); }), IDOK);
  EXPECT_EQ(Key("Event1", "day"), "1") << "weekly: today's weekday, a Monday";

  // Choosing an action writes it with its texts.
  WriteIni(Event({{"action", "7"}}));
  EXPECT_EQ(Ok(kEditProgramEvent,
               [](CDialog& d) {
                 Click(d, kActionMessage);
                 SetText(d, kMessageText, "Call home");
               }),
            IDOK);
  EXPECT_EQ(Key("Event1", "action"), "2");
  EXPECT_EQ(Key("Event1", "commandline"), "Call home");
}

// A copy of such an event is a copy: the planner library is given the stored codes and texts,
// not a suspend event or a frequency of -1.
TEST_F(EditorStoredCodesTest, ACopyKeepsTheStoredCodes) {
  WriteIni(Event({{"action", "7"},
                  {"day", "9"},
                  {"month", "13"},
                  {"frequency", "7"},
                  {"wakeup", "1"},
                  {"commandline", "open report"}}));
  EXPECT_EQ(Ok(kCopyProgramEvent), IDOK);
  EXPECT_EQ(Key("Event3", "action"), "7");
  EXPECT_EQ(Key("Event3", "frequency"), "7");
  EXPECT_EQ(Key("Event3", "wakeup"), "1");
  EXPECT_EQ(Key("Event3", "day"), "9");
  EXPECT_EQ(Key("Event3", "month"), "13");
  EXPECT_EQ(Key("Event3", "commandline"), "open report");
  EXPECT_EQ(Key("Event3", "description"), "Nightly");
  // A new event has no source: its lists store what they show, whatever event the editor
  // showed last.
  EXPECT_EQ(Ok(kNewProgramEvent,
               [](CDialog& d) {
                 Choose(d, kFrequency, 2);
                 SetText(d, kCommandLine, "/bin/sh");
               }),
            IDOK);
  EXPECT_EQ(Key("Event4", "frequency"), "2");
  EXPECT_EQ(Key("Event4", "day"), "-1");
  EXPECT_EQ(Key("Event4", "month"), "0");
  EXPECT_EQ(Key("Event4", "action"), "1");
}

}  // namespace
