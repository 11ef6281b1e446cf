// What the message program shows of a message: all of it up to 64 KB, else its first 64 KB,
// never cut inside a character.
#include "companions/notivox/message_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageTextTest, LongMessagesAreCutAtACharacter) {
  struct Case {
    std::string text;
    bool cut;
    qsizetype characters;
  };
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  std::string euros;
  while (euros.size() < kShownBytes + 10) euros += euro;
  const Case cases[] = {
      {"short", false, 5},
      {std::string(kShownBytes, 'a'), false, static_cast<qsizetype>(kShownBytes)},
      {std::string(10 * 1024 * 1024, 'a'), true, static_cast<qsizetype>(kShownBytes)},
      {euros, true, static_cast<qsizetype>(kShownBytes / 3)},  // 65536 is not a multiple of 3
  };
  for (const Case& c : cases) {
    bool cut = !c.cut;
    QString shown = ShownMessage(c.text, &cut);
    EXPECT_EQ(cut, c.cut);
    EXPECT_EQ(shown.size(), c.characters);
    EXPECT_FALSE(shown.contains(QChar::ReplacementCharacter)) << "no broken character at the end";
  }
}

}  // namespace
