// Older event files hold Windows-1252 text ("Büro" as the single byte 0xFC). The editor shows
// such a value in its characters, writes a field the user did not change back byte for byte,
// and no cut to the store's sizes empties a value that has characters.
#include "editor_harness.h"
#include "store/event_list.h"

#include <QLineEdit>
#include <QTextEdit>

#include <fstream>
#include <sstream>

namespace {

using namespace editor_test;

std::string Bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

QString Shown(CDialog& dialog, int id) {
  QWidget* field = Control(dialog, id)->Widget();
  if (auto* line = qobject_cast<QLineEdit*>(field)) return line->text();
  if (auto* text = qobject_cast<QTextEdit*>(field)) return text->toPlainText();
  return {};
}

class EightBitTextTest : public EditorTest {
protected:
  // A daily event with the given action, command line (or message) and description.
  void WriteEvent(int action, const std::string& commandLine, const std::string& description) {
    WriteIni("[Event1]\r\nfrequency=2\r\nhour=8\r\nminute=0\r\naction=" + std::to_string(action) +
             "\r\nwakeup=0\r\ncommandline=" + commandLine + "\r\ndescription=" + description + "\r\nEventID=1\r\n");
  }
  INT_PTR EditAndPressOk(const std::function<void(CDialog&)>& change) {
    return RunEditor(kEditProgramEvent, [&](CDialog& d) {
      change(d);
      Click(d, IDOK);
    });
  }
};

TEST_F(EightBitTextTest, WindowsTextIsShownInItsCharactersAndWrittenBackUnchanged) {
  // "Büro" and "Café € 5" in Windows-1252.
  const std::string description = "B\xFCro";
  const std::string message = "Caf\xE9 \x80 5";
  WriteEvent(2, message, description);
  const std::string before = Bytes(IniPath);
  EXPECT_EQ(EditAndPressOk([&](CDialog& d) {
              EXPECT_EQ(Shown(d, kDescription), QString::fromUtf8("Büro"));
              EXPECT_EQ(Shown(d, kMessageText), QString::fromUtf8("Café € 5"));
            }),
            IDOK);
  const std::string after = Bytes(IniPath);
  EXPECT_NE(after.find("description=" + description + "\r\n"), std::string::npos) << after;
  EXPECT_NE(after.find("commandline=" + message + "\r\n"), std::string::npos) << after;
  EXPECT_EQ(after.find("\xEF\xBF\xBD"), std::string::npos) << "no replacement character";
}

TEST_F(EightBitTextTest, AFieldTheUserChangesIsWrittenAsUtf8) {
  WriteEvent(1, "/bin/sh", "B\xFCro");
  EXPECT_EQ(EditAndPressOk([&](CDialog& d) {
              auto* field = qobject_cast<QLineEdit*>(Control(d, kDescription)->Widget());
              field->setFocus();
              field->end(false);
              QTest::keyClicks(field, " 2");
            }),
            IDOK);
  EXPECT_EQ(Key("Event1", "description"), "B\xC3\xBCro 2");
  EXPECT_EQ(Key("Event1", "commandline"), "/bin/sh");
}

// A description of 120 Windows-1252 bytes from 0x80 to 0xBF ("°" is 0xB0), which a cut for
// UTF-8 would take for continuation bytes and back over to nothing.
TEST_F(EightBitTextTest, CutsKeepTheCharactersOfAnEightBitValue) {
  const std::string degrees(120, '\xB0');
  const std::string pounds(300, '\xA3');
  WriteEvent(1, "/bin/sh", degrees);
  std::vector<std::string> lines = BuildEventLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), std::string(99, '\xB0'));

  WriteEvent(1, "/bin/sh", pounds);
  EXPECT_EQ(EditAndPressOk([&](CDialog& d) { EXPECT_EQ(Shown(d, kDescription), QString(255, QChar(0xA3))); }), IDOK);
  EXPECT_EQ(Key("Event1", "description"), std::string(255, '\xA3'));

  // A UTF-8 value is still cut before a character that would not fit whole: 60 "é" are 120
  // bytes, of which 49 characters fit in 99.
  std::string accents;
  for (int i = 0; i < 60; ++i) accents += "\xC3\xA9";
  WriteEvent(1, "/bin/sh", accents);
  lines = BuildEventLines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, lines[0].find('\t')), accents.substr(0, 98));
}

}  // namespace
