// The help viewer: the guide opens in its window, a file that cannot be read is refused, and
// HELP_QUIT closes it.
#include "platform/help.h"
#include "platform/message_box.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <string>
#include <vector>

namespace {

// Drives the help viewer through WinHelpA and reads its title, text, file and open state back
// through HelpViewerStateForTesting. The viewer outlives the call that opened it, so the fixture
// closes it after each test. The sample guide holds non-ASCII letters in both title and body, so a
// wrong decoding fails the comparisons.
const char kGuide[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Scheduler – help</title></head>\n"
    "<body><h1>Scheduler</h1><p>Événements planifiés.</p></body></html>\n";

class HelpTest : public ::testing::Test {
protected:
  void TearDown() override {
    WinHelpA(nullptr, nullptr, HELP_QUIT, 0);
    // A test's responder captures a local vector by reference, so it must not stay installed once
    // the test is over.
    SetMessageBoxResponderForTesting(nullptr);
  }
  TempDir dir;
};

TEST_F(HelpTest, ContentsOpenTheViewerOnTheFileWithItsTitle) {
  const std::string path = dir.File("SCHEDULE.HLP");
  WriteFile(path, kGuide);
  ASSERT_TRUE(WinHelpA(nullptr, path.c_str(), HELP_CONTENTS, 0));
  HelpViewerState state = HelpViewerStateForTesting();
  EXPECT_TRUE(state.open);
  EXPECT_EQ(state.file, path);
  EXPECT_EQ(state.title, "Scheduler – help");
  EXPECT_NE(state.text.find("Événements planifiés."), std::string::npos) << state.text;

  // Asked again, the same viewer shows the file as it is now.
  WriteFile(path, "<html><head><title>Second</title></head><body>Changed</body></html>");
  ASSERT_TRUE(WinHelpA(nullptr, path.c_str(), HELP_CONTENTS, 0));
  state = HelpViewerStateForTesting();
  EXPECT_EQ(state.title, "Second");
  EXPECT_NE(state.text.find("Changed"), std::string::npos);

  EXPECT_TRUE(WinHelpA(nullptr, path.c_str(), HELP_QUIT, 0));
  EXPECT_FALSE(HelpViewerStateForTesting().open);
  EXPECT_TRUE(WinHelpA(nullptr, path.c_str(), HELP_QUIT, 0)) << "quitting with no viewer is no failure";
}

TEST_F(HelpTest, FileThatCannotBeReadIsRefusedAndTheFrameworkReportsIt) {
  const std::string missing = dir.File("SCHEDULE.HLP");
  // Three ways to be unreadable: no such file, a folder, and an empty path.
  for (const std::string& path : {missing, dir.path(), std::string()})
    EXPECT_FALSE(WinHelpA(nullptr, path.c_str(), HELP_CONTENTS, 0)) << "'" << path << "'";
  EXPECT_FALSE(WinHelpA(nullptr, nullptr, HELP_CONTENTS, 0));
  EXPECT_FALSE(HelpViewerStateForTesting().open);

  // The file exists from here on, despite the variable's name, so the next refusal can come from
  // the command alone.
  WriteFile(missing, kGuide);
  EXPECT_FALSE(WinHelpA(nullptr, missing.c_str(), 1, 0)) << "a command the viewer does not know";

  std::vector<std::string> shown;
  // Answers the message box in place of a user and keeps its text.
  SetMessageBoxResponderForTesting([&shown](const std::string&, const std::string& text, UINT) {
    shown.push_back(text);
    return IDOK;
  });
  AfxWinHelp(nullptr, dir.File("NONE.HLP").c_str(), HELP_CONTENTS);
  EXPECT_EQ(shown, std::vector<std::string>{"Failed to launch help."});
  AfxWinHelp(nullptr, missing.c_str(), HELP_CONTENTS);
  // The vector still holds the message from the failed call, so one entry means that nothing was
  // added.
  EXPECT_EQ(shown.size(), 1u) << "no message when the guide opens";
  EXPECT_TRUE(HelpViewerStateForTesting().open);
}

TEST_F(HelpTest, ShippedGuideOpensAndItsLinksWithinTheGuideLeadSomewhere) {
  const std::string path = std::string(SCHEDULER_SOURCE_DIR) + "/res/SCHEDULE.HLP";
  ASSERT_TRUE(WinHelpA(nullptr, path.c_str(), HELP_CONTENTS, 0));
  EXPECT_FALSE(HelpViewerStateForTesting().title.empty());

  const QString html = QString::fromStdString(ReadFile(path));
  QSet<QString> anchors;
  // Gathers the targets before looking at links, since a link may point further down the page. The
  // raw string needs its "re" delimiter because the pattern itself contains a bracket followed by
  // a quote.
  for (const auto& match : QRegularExpression(R"re((?:id|name)="([^"]+)")re").globalMatch(html))
    anchors.insert(match.captured(1));
  int links = 0;
  for (const auto& match : QRegularExpression(R"re(href="#([^"]+)")re").globalMatch(html)) {
    ++links;
    EXPECT_TRUE(anchors.contains(match.captured(1))) << match.captured(1).toStdString();
  }
  // Without a single link the loop above would pass having checked nothing.
  EXPECT_GT(links, 0);
}

}  // namespace
