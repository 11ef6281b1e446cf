// The help viewer: the guide opens in its window, a file that cannot be read is refused, and
// HELP_QUIT closes it.
#include "core/event_codes.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "res/feature_strings.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>
#include <QString>

#include <cstring>

#include <string>
#include <vector>

namespace {

// The title and the body hold characters outside ASCII, so the test also notices a viewer that
// reads the file in another encoding than UTF-8.
const char kGuide[] =
    "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Scheduler – help</title></head>\n"
    "<body><h1>Scheduler</h1><p>Événements planifiés.</p></body></html>\n";

class HelpTest : public ::testing::Test {
protected:
  // The viewer and the responder outlive a test, so both are reset here, also after a failed
  // assertion. The responder set below refers to a local variable of its test and must not be
  // called once that test has ended.
  void TearDown() override {
    WinHelpA(nullptr, nullptr, HELP_QUIT, 0);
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

  // Quitting needs no readable file: it succeeds with a path here and with a null one in TearDown.
  EXPECT_TRUE(WinHelpA(nullptr, path.c_str(), HELP_QUIT, 0));
  EXPECT_FALSE(HelpViewerStateForTesting().open);
  EXPECT_TRUE(WinHelpA(nullptr, path.c_str(), HELP_QUIT, 0)) << "quitting with no viewer is no failure";
}

TEST_F(HelpTest, FileThatCannotBeReadIsRefusedAndTheFrameworkReportsIt) {
  const std::string missing = dir.File("SCHEDULE.HLP");
  // The three paths stand for a file that does not exist, a directory and an empty name; a null
  // path follows.
  for (const std::string& path : {missing, dir.path(), std::string()})
    EXPECT_FALSE(WinHelpA(nullptr, path.c_str(), HELP_CONTENTS, 0)) << "'" << path << "'";
  EXPECT_FALSE(WinHelpA(nullptr, nullptr, HELP_CONTENTS, 0));
  // A refused request must not leave an empty viewer behind.
  EXPECT_FALSE(HelpViewerStateForTesting().open);

  // The same path now holds a readable guide, so the refusal that follows can come from the
  // command alone.
  WriteFile(missing, kGuide);
  EXPECT_FALSE(WinHelpA(nullptr, missing.c_str(), 1, 0)) << "a command the viewer does not know";

  std::vector<std::string> shown;
  // The responder answers in place of a real box, which would wait for a user, and keeps the text
  // for the checks.
  SetMessageBoxResponderForTesting([&shown](const std::string&, const std::string& text, UINT) {
    shown.push_back(text);
    return IDOK;
  });
  // WinHelpA just returns false on failure; AfxWinHelp is the call that turns this into a message.
  AfxWinHelp(nullptr, dir.File("NONE.HLP").c_str(), HELP_CONTENTS);
  EXPECT_EQ(shown, std::vector<std::string>{"Failed to launch help."});
  AfxWinHelp(nullptr, missing.c_str(), HELP_CONTENTS);
  EXPECT_EQ(shown.size(), 1u) << "no message when the guide opens";
  EXPECT_TRUE(HelpViewerStateForTesting().open);
}

TEST_F(HelpTest, ShippedGuideOpensAndItsLinksWithinTheGuideLeadSomewhere) {
  const std::string path = std::string(SCHEDULER_SOURCE_DIR) + "/res/SCHEDULE.HLP";
  ASSERT_TRUE(WinHelpA(nullptr, path.c_str(), HELP_CONTENTS, 0));
  EXPECT_FALSE(HelpViewerStateForTesting().title.empty());

  const QString html = QString::fromStdString(ReadFile(path));
  // All anchors are gathered before the links are checked, because a link may point to a place
  // further down.
  QSet<QString> anchors;
  for (const auto& match : QRegularExpression(R"re((?:id|name)="([^"]+)")re").globalMatch(html))
    anchors.insert(match.captured(1));
  int links = 0;
  for (const auto& match : QRegularExpression(R"re(href="#([^"]+)")re").globalMatch(html)) {
    ++links;
    EXPECT_TRUE(anchors.contains(match.captured(1))) << match.captured(1).toStdString();
  }
  // Without this the test would pass emptily if the pattern for links matched nothing.
  EXPECT_GT(links, 0);
}

// The command line's names of the frequencies and actions, where the user reads of them: the
// help of --help, the manual page and the guide (both languages) each list every name of the
// rows beside its option, so a frequency or action added there is not left out of them.
TEST(CommandNamesTest, TheCommandHelpTheManualPageAndTheGuidesNameEveryFrequencyAndAction) {
  // The strings are registered first, since the help text below is fetched with FeatureString.
  RegisterFeatureStrings();
  const std::string source = SCHEDULER_SOURCE_DIR;
  const struct {
    const char* name;
    std::string text;
    // The text of each place is searched for its own notation of the option. The two blanks after
    // the option in the --help entry tell the line that describes it from a mere mention, and the
    // values must stand on that one line, because the entry ends at the newline.
    const char* frequency;  // where the option's values are told, up to the end
    const char* action;
    const char* end;
  } places[] = {
      {"--help", FeatureString(kCommandHelpString), "--frequency  ", "--action  ", "\n"},
      {"manual page", ReadFile(source + "/res/scheduler.1"), ".BI \\-\\-frequency", ".BI \\-\\-action", ".TP"},
      {"guide", ReadFile(source + "/res/SCHEDULE.HLP"), "<code>--frequency</code>", "<code>--action</code>", ")"},
      {"German guide", ReadFile(source + "/translations/SCHEDULE_de.HLP"), "<code>--frequency</code>",
       "<code>--action</code>", ")"},
  };
  // Returns the stretch from the first appearance of the option up to the end mark, which is
  // searched for behind the option itself. If the end mark is missing, npos makes substr run to
  // the end of the text. A missing option gives an empty string, which the assertions below turn
  // into a failure.
  auto told = [](const std::string& text, const char* option, const char* end) {
    const std::size_t at = text.find(option);
    if (at == std::string::npos) return QString();
    return QString::fromStdString(text.substr(at, text.find(end, at + std::strlen(option)) - at));
  };
  // The word boundaries keep a name from being found inside a longer word, and escaping keeps its
  // characters from acting as pattern signs.
  auto names = [](const QString& values, const char* name) {
    return values.contains(QRegularExpression("\\b" + QRegularExpression::escape(name) + "\\b"));
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    const QString frequencies = told(place.text, place.frequency, place.end);
    const QString actions = told(place.text, place.action, place.end);
    ASSERT_FALSE(frequencies.isEmpty());
    ASSERT_FALSE(actions.isEmpty());
    for (const FrequencyRow& row : kFrequencyRows)
      EXPECT_TRUE(names(frequencies, row.commandName)) << row.commandName << " in " << frequencies.toStdString();
    for (const ActionRow& row : kActionRows)
      EXPECT_TRUE(names(actions, row.commandName)) << row.commandName << " in " << actions.toStdString();
  }
}

}  // namespace
