// Damaged SCHEDULE.INI files that the fuzz targets turned up: each is read and changed without
// a crash and without changing what the user sees beyond the one change asked for. The inputs
// are kept in fuzz/regressions as well.
#include "companions/planner/planner_library.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "platform/profile.h"
#include "platform/profile_file.h"
#include "store/event_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

class DamagedStoreTest : public ::testing::Test {
protected:
  void SetUp() override { SetPlannerFileForTesting(IniPath); }
  void TearDown() override { SetPlannerFileForTesting(""); }
  std::string Ini() const { return dir.File("SCHEDULE.INI"); }
  std::string Text(int n, const char* key) { return ReadEventText(n, key, "(none)", 256); }
  int AddEvent(const char* description) {
    return ScheduleEvent(kDaily, 8, 0, -1, 1, 0, 1, kRunProgram, 0, 0, "", description);
  }

  TempDir dir;
  ProgramPathsScope paths{dir.path()};
};

TEST_F(DamagedStoreTest, AWriteKeepsALoneCarriageReturnAtTheEndOfTheFile) {
  const std::string old = "[Event1]\nfrequency=2\ndescription=Backup\r";
  WriteFile(Ini(), old);
  WriteEventStatus(1, 0);
  // Parsed afresh, as the next process to read the file sees it: the CR ends the last line.
  std::string description;
  ASSERT_TRUE(ProfileFile::Load(Ini()).Find("Event1", "description", &description));
  EXPECT_EQ(description, "Backup");
  EXPECT_EQ(ReadEventInt(1, "status", 1), 0);
  EXPECT_EQ(ReadFile(Ini()).compare(0, old.size(), old), 0);  // every old byte kept
}

TEST_F(DamagedStoreTest, ANewEventGetsAFreshIdWhenTheHighestIsTheLargestInt) {
  WriteFile(Ini(), "[Event1]\nfrequency=2\nEventID=2147483647\n[Elsewhere]\nEventID=1\n");
  ASSERT_EQ(AddEvent("second"), 0);
  ASSERT_EQ(AddEvent("third"), 0);
  EXPECT_EQ(ReadEventInt(2, "EventID", 0), 2);
  EXPECT_EQ(ReadEventInt(3, "EventID", 0), 3);
  EXPECT_EQ(RemoveEvent(2, 0), 0);
  EXPECT_EQ(Text(2, "description"), "third");
}

TEST_F(DamagedStoreTest, ACopyOfASectionNeverComesIntoView) {
  // Only the first section of a name is read; the copies behind it are dead text.
  WriteFile(Ini(),
            "[Event1]\nfrequency=1\ndescription=one\nEventID=1\n"
            "[Event1]\nfrequency=2\ndescription=stale copy\nEventID=7\n"
            "[Event2]\nfrequency=3\ndescription=two\nEventID=2\n"
            "[Event3]\nhour=1\n"
            "[Event3]\nstatus=0\nScheduler=1\n");
  ASSERT_EQ(CountEvents(), 2);

  // A new event is written whole into a section of its own, not into the copy's keys.
  ASSERT_EQ(AddEvent("new"), 0);
  ASSERT_EQ(CountEvents(), 3);
  EXPECT_EQ(Text(3, "description"), "new");
  EXPECT_EQ(ReadEventInt(3, "status", 1), 1);
  EXPECT_EQ(ReadEventInt(3, "Scheduler", 0), 0);
  EXPECT_EQ(ReadEventInt(3, "hour", 99), 8);

  // A removal moves the later events down, not the copy up.
  ASSERT_EQ(RemoveEvent(1, 0), 0);
  ASSERT_EQ(CountEvents(), 2);
  EXPECT_EQ(Text(1, "description"), "two");
  EXPECT_EQ(Text(2, "description"), "new");
}

TEST(DamagedStoreYear, FullYearOfAnyStoredValueWrapsInsteadOfOverflowing) {
  struct Case {
    int stored;
    int full;
  } cases[] = {
      {0, 2000}, {79, 2079}, {80, 1980}, {99, 1999}, {-5, 1995}, {INT_MAX, INT_MIN + 1899}, {INT_MIN, INT_MIN + 2000}};
  for (const Case& c : cases) EXPECT_EQ(FullYear(c.stored), c.full) << c.stored;
}

}  // namespace
