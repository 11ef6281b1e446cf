// The walk of the events, the key reads, the planner library and the text library.
#include "companions/planner/planner_library.h"
#include "companions/text_library/text_library.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/text_library.h"
#include "platform/profile.h"
#include "res/resource_ids.h"
#include "store/event_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QFont>

#include <cstring>
#include <vector>

namespace {

class EventStoreTest : public ::testing::Test {
protected:
  // This runs in the constructor's body, after dir and paths are built, so that the planner
  // library works on the same file that the tests write and read through IniPath.
  EventStoreTest() : paths(dir.path()) { SetPlannerFileForTesting(IniPath); }
  ~EventStoreTest() override { SetPlannerFileForTesting(""); }
  std::vector<int> Walk() {
    std::vector<int> seen;
    WalkEvents("frequency", [&](int n, int) { seen.push_back(n); });
    return seen;
  }
  // Everything but the frequency and the description is fixed: 8:30, no weekday (-1), March 5 of
  // the stored year 1.
  void Add(int frequency, const char* description) {
    ScheduleEvent(frequency, 8, 30, -1, 5, 3, 1, kRunProgram, 0, 0, "touch /tmp/x", description);
  }
  TempDir dir;
  ProgramPathsScope paths;
};

TEST_F(EventStoreTest, WalkStopsAtTheFirstMissingNumber) {
  EXPECT_EQ(CountEvents(), 0) << "no file";
  WriteFile(IniPath, "[Settings]\nx=1\n");
  EXPECT_EQ(CountEvents(), 0) << "no Event1";
  // Event2 counts although its key is written with a capital, and Event4 is not reached because
  // there is no Event3.
  WriteFile(IniPath, "[Event1]\nfrequency=2\n[Event2]\nFrequency=0\n[Event4]\nfrequency=1\n");
  EXPECT_EQ(Walk(), (std::vector<int>{1, 2}));
  // A stored 999 ends the walk just as a missing section does, so Event3 is not seen although it
  // is there.
  WriteFile(IniPath, "[Event1]\nfrequency=2\n[Event2]\nfrequency=999\n[Event3]\nfrequency=1\n");
  EXPECT_EQ(Walk(), (std::vector<int>{1})) << "a frequency of 999 ends the events";
}

TEST_F(EventStoreTest, MissingStatusCountsAsEnabled) {
  WriteFile(IniPath, "[Event1]\nfrequency=2\n");
  // The default comes from the caller and not from the store, so each reader of status has to pass
  // 1 for a missing key to mean enabled.
  EXPECT_EQ(ReadEventInt(1, "status", 1), 1);
  EXPECT_EQ(ReadEventText(1, "description", "NULL", 100), "NULL");
}

TEST_F(EventStoreTest, TwoDigitYears) {
  // The border lies between 79, which gets 2000 added, and 80, which gets 1900.
  const std::pair<int, int> cases[] = {{79, 2079}, {80, 1980}, {0, 2000}, {99, 1999}, {1, 2001}};
  for (auto [stored, full] : cases) EXPECT_EQ(FullYear(stored), full) << stored;
}

// The section number follows from the events already there, the id from the highest id in the
// file: after Event1 with id 41 come Event2 with 42 and Event3 with 43. Values are stored as
// given, so month 0 stays 0 and year 79 is not widened.
TEST_F(EventStoreTest, ScheduleEventAppendsNumberedSectionsWithFreshIds) {
  WriteFile(IniPath, "[Event1]\nfrequency=2\nEventID=41\n");
  ScheduleEvent(kWeekly, 23, 5, 6, 31, 0, 79, kShowMessage, 1, 0, "Call home\nthen eat", "Evening call");
  ScheduleEvent(kOnce, 0, 0, -1, 1, 1, 0, kPowerEvent, 1, 0, "", "New power event");
  EXPECT_EQ(CountEvents(), 3);
  struct Expected {
    const char* key;
    int value;
  } expected[] = {{"frequency", 4}, {"Hour", 23}, {"minute", 5}, {"day", 6},    {"Date", 31},
                  {"month", 0},     {"year", 79}, {"Action", 2}, {"Wakeup", 1}, {"EventID", 42}};
  // The default 12345 is a value that no key here holds, so a key that was not written cannot pass
  // for one that was.
  for (const Expected& e : expected) EXPECT_EQ(ReadEventInt(2, e.key, 12345), e.value) << e.key;
  // The text comes back with its line break, although a value in the file ends with its line.
  EXPECT_EQ(ReadEventText(2, "CommandLine", "", 256), "Call home\nthen eat");
  EXPECT_EQ(ReadEventText(2, "Description", "", 256), "Evening call");
  EXPECT_EQ(ReadEventInt(2, "status", 12345), 12345) << "no status is written";
  EXPECT_EQ(ReadEventInt(3, "EventID", 0), 43);
  EXPECT_EQ(ReadEventInt(3, "action", 0), 4);
}

// Events are removed by id, not by section number. The five events get ids 1 to 5; once id 3 is
// gone, four moves into section 3 but keeps id 4, which is why a later removal still finds its
// event.
TEST_F(EventStoreTest, RemoveEventRenumbersTheSectionsBehind) {
  const char* names[] = {"one", "two", "three", "four", "five"};
  for (const char* name : names) Add(2, name);
  struct Case {
    int removeId;
    std::vector<std::string> left;
  } cases[] = {
      {3, {"one", "two", "four", "five"}},  // middle
      {1, {"two", "four", "five"}},         // first
      {5, {"two", "four"}},                 // last
  };
  // The cases build on each other: each one removes from what the case before has left, so their
  // order matters.
  for (const Case& c : cases) {
    EXPECT_EQ(RemoveEvent(c.removeId, 0), 0);
    std::vector<std::string> left;
    WalkEvents("frequency", [&](int n, int) { left.push_back(ReadEventText(n, "description", "", 100)); });
    EXPECT_EQ(left, c.left) << "after removing " << c.removeId;
  }
  EXPECT_EQ(RemoveEvent(3, 0), 2) << "an id that is no longer there";
  EXPECT_EQ(RemoveEvent(999, 0), 2);
  EXPECT_EQ(CountEvents(), 2);
  Add(1, "six");
  // The events two and four are left with ids 2 and 4, so the new one gets 5. That id belonged to
  // a removed event and is given out again.
  EXPECT_EQ(ReadEventInt(3, "EventID", 0), 5) << "one higher than any id left in the file";
}

// Each call overwrites the text of the one before, so a caller that needs two texts at once must
// copy the first.
TEST(TextLibraryTest, GetTextSharesOneBuffer) {
  char* first = GetText(kSchedulerText);
  EXPECT_STREQ(first, "Scheduler");
  char* second = GetText(kCancelText);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first, TextBuffer);
  EXPECT_STREQ(first, "Cancel");
  EXPECT_STREQ(GetText(1645), "") << "an unused id gives an empty text";
}

TEST(TextLibraryTest, EveryUsedIdHasAText) {
  std::vector<int> ids = {1601, 1602, 1628, 1629, 1630, 1631, 1632, 1633, 1634, 1635, 1636, 1637,  1638,  1639, 1640,
                          1641, 1642, 1643, 1644, 1646, 1647, 1648, 1649, 1650, 1651, 1654, 1655,  1656,  1657, 1658,
                          1659, 1660, 1661, 1662, 1663, 1664, 1666, 1667, 1668, 1669, 1670, 10000, 10010, 10030};
  for (int id = 1603; id <= 1627; ++id) ids.push_back(id);
  for (int id : ids) {
    EXPECT_GT(std::strlen(GetText(id)), 0u) << id;
    // At most 255 bytes leave room for the terminating zero in a buffer of 256.
    EXPECT_LT(std::strlen(GetText(id)), 256u) << id << " must fit a message buffer";
  }
}

TEST(TextLibraryTest, StripAmpersandRemovesOnlyTheFirst) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"&New", "New"}, {"Disa&ble", "Disable"}, {"a&&b", "a&b"}, {"plain", "plain"},
               {"", ""},        {"end&", "end"}};
  for (const Case& c : cases) {
    // The function edits the text in place and returns the same pointer, so it needs a writable
    // copy and not the literal.
    char buffer[32];
    std::strcpy(buffer, c.in);
    EXPECT_EQ(StripAmpersand(buffer), buffer);
    EXPECT_STREQ(buffer, c.out) << c.in;
  }
}

TEST(TextLibraryTest, CountsWrappedLines) {
  QFont font("Sans Serif", 8);
  int oneLine = TextLibraryCountLines(font, 1661, 100000);
  EXPECT_EQ(oneLine, 1);
  int narrow = TextLibraryCountLines(font, 1661, 60);
  EXPECT_GT(narrow, 3);
  // With a width of 1 no word fits beside another, so the result is the number of words; rewording
  // text 1661 changes the 14.
  EXPECT_EQ(TextLibraryCountLines(font, 1661, 1), 14) << "one line per word when nothing fits";
  EXPECT_EQ(TextLibraryCountLines(font, 1645, 100), 0);
}

}  // namespace
