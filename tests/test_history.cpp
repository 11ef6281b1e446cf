// The history of performed events: a run's start and end paired, its output cut to its last
// lines, and the file bounded through 10,000 runs.
#include "core/settings.h"
#include "engine/history.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Gives each test a state folder and an INI path inside its own temporary folder, so the runs a
// test reads back are the ones it recorded itself.
class HistoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    setenv("XDG_STATE_HOME", dir.File("state").c_str(), 1);
    std::snprintf(IniPath, sizeof IniPath, "%s", dir.File("SCHEDULE.INI").c_str());
  }
  TempDir dir;
};

TEST_F(HistoryTest, AStartAndItsEndMakeOneRunAndPrintAsOne) {
  const std::string failed = RecordRunStart(1000, 3, "Backup", "/bin/sh -c \"echo one; exit 3\"");
  const std::string running = RecordRunStart(1000, 4, "Long\tone", "/bin/sleep 600");
  // Both runs start at second 1000, so the start time cannot tell them apart. The id that
  // RecordRunStart returned ties this end to the first run and leaves the second one running.
  RecordRunEnd(failed, 1002, RunEnd::kExited, 3, "one\ntwo\n");
  const std::vector<HistoryRun> runs = ReadHistory(HistoryPath());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].event, 3);
  EXPECT_EQ(runs[0].end, RunEnd::kExited);
  EXPECT_EQ(runs[0].status, 3);
  EXPECT_EQ(runs[0].output, "one\ntwo");
  EXPECT_EQ(runs[1].description, "Long\tone") << "a tab of a field stays in its field";
  EXPECT_EQ(runs[1].end, RunEnd::kRunning);
  // The times print in the local zone, so the zone is fixed first: 1000 seconds after the epoch is
  // 16 minutes 40 seconds, hence 00:16:40.
  setenv("TZ", "UTC", 1);
  EXPECT_EQ(FormatHistory(runs),
            "1970-01-01 00:16:40\t3\tBackup\t/bin/sh -c \"echo one; exit 3\"\texit 3\t1970-01-01 00:16:42\n"
            "    one\n    two\n"
            "1970-01-01 00:16:40\t4\tLong\tone\t/bin/sleep 600\trunning\n");
  struct stat info {};
  ASSERT_EQ(stat(HistoryPath().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(HistoryTest, TheOutputKeepsItsLastLinesWithinTheBound) {
  std::string many;
  for (int i = 1; i <= 30; ++i) many += "line " + std::to_string(i) + "\n";
  std::string expected;
  // Of the 30 lines only the last 20 stay, 11 to 30, joined without a trailing newline.
  for (int i = 11; i <= 30; ++i) expected += (i > 11 ? "\n" : "") + ("line " + std::to_string(i));
  const std::string wide(5000, 'x');
  // A single line over the bound keeps its end. With 3000 a's before 3000 b's the cut falls among
  // the a's, and the partial line goes. In the last case the cut would split the two-byte
  // character, so its second byte goes too.
  const struct {
    std::string output, tail;
  } cases[] = {
      {"", ""},
      {"one\n\n", "one"},
      {many, expected},
      {"first\n" + wide + "\n", wide.substr(5000 - kOutputTailBytes)},
      {std::string(3000, 'a') + "\n" + std::string(3000, 'b'), std::string(3000, 'b')},
      {"\xC3\xA9" + std::string(kOutputTailBytes - 1, 'c'), std::string(kOutputTailBytes - 1, 'c')},
  };
  for (const auto& c : cases) {
    const std::string tail = OutputTail(c.output);
    EXPECT_EQ(tail, c.tail) << c.output.substr(0, 40);
    EXPECT_LE(tail.size(), kOutputTailBytes);
  }
}

// 10,000 runs, each with the most output a run keeps: the file stays within its bound, keeps
// the newest runs (at most 1,000) each with its end, and drops the oldest.
TEST_F(HistoryTest, TenThousandRunsStayWithinTheBound) {
  const std::string output(kOutputTailBytes, 'o');
  std::size_t largest = 0;
  for (int i = 1; i <= 10000; ++i) {
    const std::string id = RecordRunStart(1000 + i, i, "e" + std::to_string(i), "/bin/true");
    // Every tenth run records a full-length output and the others "ok"; the exit status alternates
    // between 1 and 0.
    RecordRunEnd(id, 1000 + i, RunEnd::kExited, i % 2, i % 10 == 0 ? output : "ok");
    struct stat info {};
    ASSERT_EQ(stat(HistoryPath().c_str(), &info), 0);
    // The size is taken after every run, so a passing peak counts and not just the final size.
    largest = std::max(largest, static_cast<std::size_t>(info.st_size));
  }
  EXPECT_LE(largest, kHistoryBytes + 2 * kOutputTailBytes) << "cut down as soon as it passes the bound";
  const std::vector<HistoryRun> runs = ReadHistory(HistoryPath());
  ASSERT_FALSE(runs.empty());
  EXPECT_LE(runs.size(), kHistoryRuns);
  EXPECT_EQ(runs.back().event, 10000);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // The kept runs must be consecutive and end at 10000: if 1000 are kept, index 0 holds event
    // 10000 - 1000 + 1 = 9001.
    EXPECT_EQ(runs[i].event, 10000 - static_cast<int>(runs.size()) + 1 + static_cast<int>(i));
    EXPECT_EQ(runs[i].end, RunEnd::kExited) << runs[i].event;
  }
}

}  // namespace
