// The program's texts in other languages: the language follows the locale of messages, the
// German catalogue is complete and in step with the sources, and every window of the program
// shows its German texts whole (and its English ones, as before).
#include "editor_harness.h"
#include "main_window_harness.h"

#include "app/about_dlg.h"
#include "app/countdown_dlg.h"
#include "companions/text_library/text_library.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/text_library.h"
#include "engine/actions.h"
#include "platform/gdi.h"
#include "platform/strings.h"
#include "platform/translation.h"
#include "res/program_strings.h"
#include "res/resource_ids.h"
#include "res/templates.h"
#include "store/event_store.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QXmlStreamReader>

#include <sys/stat.h>
#include <algorithm>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The catalogue tests read this source file as XML. The texts the other tests see come from
// kProgramDir instead, where InstallTranslations looks, so a changed translation reaches them only
// after a build.
const std::string kCatalogue = std::string(SCHEDULER_SOURCE_DIR) + "/translations/scheduler_de.ts";
// The trailing slash belongs to the value: file names are appended directly, as in kProgramDir +
// "SCHEDULE.HLP".
const std::string kProgramDir = std::string(SCHEDULER_BIN_DIR) + "/";

// ---- The locale variables ----

// Sets (or, for nullptr, unsets) the three variables of the messages locale, and puts back
// what they were when it goes.
class LocaleScope {
public:
  // All three variables are saved before the first is changed. Each value is copied into a string
  // because setenv may invalidate the pointer that getenv returned.
  LocaleScope(const char* all, const char* messages, const char* lang) {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // nullopt stands for a variable that was unset, an empty string for one that was set but
      // empty. The destructor needs the difference to restore either state exactly.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    Set("LC_ALL", all);
    Set("LC_MESSAGES", messages);
    Set("LANG", lang);
  }
  // saved_ was filled in the order of kNames, so the same index gives a variable and its old
  // value. A missing value goes to Set as nullptr, which unsets the variable again.
  ~LocaleScope() {
    for (std::size_t i = 0; i < saved_.size(); ++i) Set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }

private:
  static void Set(const char* name, const char* value) {
    // The 1 makes setenv replace a value that is already there. Without it a locale inherited from
    // the user's shell would win over the one the test asks for.
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  static constexpr const char* kNames[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::vector<std::optional<std::string>> saved_;
};

// German from the program directory of the build, as the program installs it at its start;
// English again when it goes.
class GermanScope {
public:
  GermanScope() {
    {
      // LC_ALL and LC_MESSAGES are unset because either would override LANG. The inner block ends
      // this scope as soon as the language has been chosen, so the rest of the test runs with the
      // caller's own locale variables while the German texts stay installed.
      LocaleScope locale(nullptr, nullptr, "de_DE.UTF-8");
      language_ = InstallTranslations(kProgramDir);
    }
    // Texts that are registered at the start take the language then.
    RegisterProgramStrings();
    RegisterAboutTemplate();
  }
  // The translations go first, then the texts are registered again. Registering takes the texts in
  // the language of that moment, so the other order would leave German menu strings and a German
  // About template for the next test.
  ~GermanScope() {
    RemoveTranslations();
    RegisterProgramStrings();
    RegisterAboutTemplate();
  }
  // Tests assert that this is "de" before they compare texts. An empty result means that no
  // catalogue was chosen, and each later comparison would fail with a less helpful message.
  const std::string& language() const { return language_; }

private:
  std::string language_;
};

struct ChoiceCase {
  const char* all;
  const char* messages;
  const char* lang;
  // An empty string means that no catalogue is installed and the built-in English texts are shown.
  const char* language;  // what the program chooses
};

// Each row sets the three variables, installs, and checks both the returned language and one text.
// In the row with LC_MESSAGES=C and LANG=de_DE.UTF-8, LC_MESSAGES is set and comes before LANG, so
// the result is "" and the text is "Scheduler", although LANG names German.
TEST(TranslationTest, TheLanguageFollowsLcAllThenLcMessagesThenLang) {
  const ChoiceCase cases[] = {
      {nullptr, nullptr, "de_DE.UTF-8", "de"}, {nullptr, nullptr, "de_AT.UTF-8@euro", "de"},
      {nullptr, nullptr, "de", "de"},          {nullptr, "de_CH.UTF-8", "en_GB.UTF-8", "de"},
      {nullptr, "C", "de_DE.UTF-8", ""},       {"C", "de_DE.UTF-8", "de_DE.UTF-8", ""},
      {"de_DE.UTF-8", "C", "C", "de"},         {"", "", "de_DE.UTF-8", "de"},  // an empty variable counts as unset
      {nullptr, nullptr, "POSIX", ""},         {nullptr, nullptr, "C.UTF-8", ""},
      {nullptr, nullptr, "en_US.UTF-8", ""},   {nullptr, nullptr, "fr_FR.UTF-8", ""},  // no French is shipped: English
      {nullptr, nullptr, nullptr, ""},
  };
  for (const ChoiceCase& c : cases) {
    SCOPED_TRACE(std::string("LC_ALL=") + (c.all ? c.all : "(unset)") +
                 " LC_MESSAGES=" + (c.messages ? c.messages : "(unset)") + " LANG=" + (c.lang ? c.lang : "(unset)"));
    LocaleScope locale(c.all, c.messages, c.lang);
    EXPECT_EQ(InstallTranslations(kProgramDir), c.language);
    EXPECT_EQ(std::string(GetText(kSchedulerText)), std::string(c.language) == "de" ? "Zeitplaner" : "Scheduler");
    // The rows share one process, and a row that chooses no language may follow a German one.
    // Removing the catalogue here lets each row start from English.
    RemoveTranslations();
  }
  EXPECT_STREQ(GetText(kSchedulerText), "Scheduler");
}

// The part from '.' or '@' on is dropped, then the full name comes before the bare language.
// "de_DE.UTF-8@euro" gives de_DE, then de, while "de" gives a single candidate and no duplicate.
// With ".UTF-8" nothing is left before the dot, so the list is empty, as it is for C and POSIX.
TEST(TranslationTest, LocaleNamesGiveTheLanguagesToLookFor) {
  EXPECT_EQ(LanguageCandidates("de_DE.UTF-8@euro"), (std::vector<std::string>{"de_DE", "de"}));
  EXPECT_EQ(LanguageCandidates("pt_BR"), (std::vector<std::string>{"pt_BR", "pt"}));
  EXPECT_EQ(LanguageCandidates("de"), (std::vector<std::string>{"de"}));
  for (const char* english : {"", "C", "POSIX", "C.UTF-8", ".UTF-8"})
    EXPECT_TRUE(LanguageCandidates(english).empty()) << english;
}

TEST(TranslationTest, GermanTextsOfTheProgramAndOfQtArriveTogether) {
  GermanScope german;
  ASSERT_EQ(german.language(), "de");
  EXPECT_STREQ(GetText(kFrequencyRows[3].nameText), "Montag\u2013Freitag");
  char about[256];
  ASSERT_GT(LoadStringA(kAboutMenuString, about, sizeof about), 0);
  EXPECT_STREQ(about, "&Über kalmo32...");
  EXPECT_EQ(FindDialogTemplate(kAboutTemplate)->title, "Über kalmo32");
  // Qt's own texts (the buttons of message boxes, the file dialog) follow, where Debian's
  // qt6-translations-l10n is installed.
  if (QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_de.qm")) {
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
  }
}

TEST(TranslationTest, TheHelpFileOfTheChosenLanguageIsTakenWhereItIsShipped) {
  // The first check runs before German is installed, when the path must come back unchanged. With
  // German the name gains "_de" before its extension and moves into the translations folder beside
  // the file.
  const std::string english = kProgramDir + "SCHEDULE.HLP";
  EXPECT_EQ(TranslatedFile(english), english);
  GermanScope german;
  EXPECT_EQ(TranslatedFile(english), kProgramDir + "translations/SCHEDULE_de.HLP");
  const std::string other = kProgramDir + "NOTHING.HLP";
  EXPECT_EQ(TranslatedFile(other), other) << "no German copy: the file itself";
  char tooSmall[24] = "/x/SCHEDULE.HLP";
  UseTranslatedFile(tooSmall, sizeof tooSmall);
  EXPECT_STREQ(tooSmall, "/x/SCHEDULE.HLP");
}

// The skeleton of a help file: its headings, paragraphs, lists, tables and examples, with the
// ids of its sections and the places its links lead to, in their order.
std::vector<std::string> HelpStructure(const std::string& html) {
  std::vector<std::string> marks;
  // The word boundary keeps a short name from taking a longer tag, so "a" does not match <abbr>.
  // Closing tags do not match, because a slash follows their '<'. Table cells and inline tags such
  // as <b> are not listed, so a translation may use them differently.
  static const QRegularExpression pattern(
      QStringLiteral("<(h[1-6]|a|table|tr|pre|p|ul|li|dl|dt)\\b[^>]*?(?:(?:id|href)=\"([^\"]*)\")?[^>]*>"));
  auto matches = pattern.globalMatch(QString::fromStdString(html));
  while (matches.hasNext()) {
    auto match = matches.next();
    marks.push_back((match.captured(1) + " " + match.captured(2)).toStdString());
  }
  return marks;
}

TEST(TranslationTest, TheGermanHelpHasEverySectionTableAndLinkOfTheEnglishOne) {
  const std::string english = ReadFile(std::string(SCHEDULER_SOURCE_DIR) + "/res/SCHEDULE.HLP");
  const std::string german = ReadFile(std::string(SCHEDULER_SOURCE_DIR) + "/translations/SCHEDULE_de.HLP");
  ASSERT_FALSE(german.empty());
  EXPECT_EQ(HelpStructure(german), HelpStructure(english))
      << "a section, table, example or link of res/SCHEDULE.HLP is missing in translations/SCHEDULE_de.HLP";
  EXPECT_NE(german.find("<html lang=\"de\">"), std::string::npos);
  auto style = [](const std::string& html) {
    std::size_t start = html.find("<style>");
    std::size_t end = html.find("</style>");
    return start == std::string::npos || end == std::string::npos ? std::string() : html.substr(start, end - start);
  };
  EXPECT_EQ(style(german), style(english)) << "the German help looks as the English one does";
  // What the program shows is what the help names.
  GermanScope scope;
  for (int id : {kFrequencyRows[kOnce].nameText, kFrequencyRows[1].nameText, kFrequencyRows[2].nameText,
                 kFrequencyRows[3].nameText, kFrequencyRows[4].nameText, kFrequencyRows[5].nameText, kRunProgramText,
                 kShowMessageText, kSuspendComputerText, kDisabledText})
    EXPECT_NE(german.find(GetText(id)), std::string::npos) << GetText(id);
  for (int id : {kWakeComputerText, kNewText, kCopyText, kDeleteText, kEditText, kBrowseText, kEnableText, kDisableText,
                 kNewPowerEventText}) {
    std::string text = GetText(id);
    EXPECT_NE(german.find(StripAmpersand(text.data())), std::string::npos) << text;
  }
}

TEST(TranslationTest, AnEventFileThatIsNotUsedIsToldInGermanWithTheLayersReason) {
  TempDir dir;
  ProgramPathsScope paths(dir.path());
  // A FIFO exists under the event file's name but is not a regular file, which is enough for the
  // profile layer to refuse it.
  ASSERT_EQ(::mkfifo(IniPath, 0600), 0);
  // The English message is taken before GermanScope exists, since both languages are compared in
  // one test. The reason is fetched once and expected unchanged inside both sentences: only the
  // text around it is translated.
  const std::string english = EventFileProblem();
  const std::string reason = ProfileFileProblem(IniPath);
  ASSERT_FALSE(reason.empty());
  EXPECT_EQ(english, "The events in " + std::string(IniPath) + " are not used: " + reason +
                         ". Nothing in the file is performed or changed. Replace it by a regular file.");
  GermanScope german;
  EXPECT_EQ(EventFileProblem(), "Die Ereignisse in " + std::string(IniPath) + " werden nicht verwendet: " + reason +
                                    ". Nichts aus der Datei wird ausgef\u00fchrt oder ge\u00e4ndert. Ersetzen Sie sie "
                                    "durch eine gew\u00f6hnliche Datei.");
}

TEST(TranslationTest, ACommandLineThatIsNotStartedIsToldInGerman) {
  TempDir dir;
  ProgramPathsScope paths(dir.path());
  WriteFile(IniPath, "[Event1]\nfrequency=2\naction=1\ncommandline=x\ndescription=Backup\n");
  GermanScope german;
  // rfind with position 0 can match only at the start, so a result of 0 means that the message
  // begins with this text. The number and the description in it come from the arguments and from
  // [Event1] of the file written above.
  EXPECT_EQ(LaunchRefusal(1, "/bin/true\n/bin/false")
                .rfind("Das Programm von Ereignis 1, \u201eBackup\u201c wurde nicht gestartet: Seine Befehlszeile "
                       "enth\u00e4lt einen Zeilenumbruch.",
                       0),
            0u);
  // 300 characters exceed the limit of 255, and the message must name both numbers.
  EXPECT_NE(LaunchRefusal(1, std::string(300, 'x'))
                .find("ist 300 Bytes lang, eine Befehlszeile darf aber h\u00f6chstens 255"),
            std::string::npos);
}

// ---- The catalogue ----

struct Entry {
  std::string context;
  std::string source;
  // For a text of the text library this is its id in decimal digits. The catalogue test uses it as
  // the key to find a text again.
  std::string comment;
  std::string translation;
  std::string type;  // "" when finished
};

// Reads the file as a stream. A context's name precedes its messages, so the last name seen is
// kept and copied into each new entry. The entry is filled from the child elements and stored when
// its message ends.
std::vector<Entry> ReadCatalogue(const std::string& path) {
  std::vector<Entry> entries;
  QFile file(QString::fromStdString(path));
  // An ASSERT is not possible in a function that returns a value, so a failure is only recorded
  // here and reading goes on. Callers that need entries check for an empty list themselves.
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path;
  QXmlStreamReader xml(&file);
  std::string context;
  Entry entry;
  // atEnd is also true after a parse error, so a malformed file ends the loop early. The hasError
  // check after the loop tells that case from a complete read.
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) {
      // readElementText consumes the end tag of the element it reads, so the children's end tags
      // do not arrive here. The entry is complete by the time its message ends.
      if (xml.isEndElement() && xml.name() == QLatin1String("message")) entries.push_back(entry);
      continue;
    }
    const QStringView name = xml.name();
    if (name == QLatin1String("message")) {
      // A fresh entry for each message keeps an absent child, such as a message without a comment,
      // from inheriting the value of the message before.
      entry = Entry{context, "", "", "", ""};
    } else if (name == QLatin1String("name")) {
      context = xml.readElementText().toStdString();
    } else if (name == QLatin1String("source")) {
      entry.source = xml.readElementText().toStdString();
    } else if (name == QLatin1String("comment")) {
      entry.comment = xml.readElementText().toStdString();
    } else if (name == QLatin1String("translation")) {
      entry.type = xml.attributes().value(QLatin1String("type")).toString().toStdString();
      entry.translation = xml.readElementText().toStdString();
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return entries;
}

// The printf conversions (%s, %d ...) in their order, then the numbered ones that a translation
// may put in another order (%1$s, and Qt's %1), sorted.
std::vector<std::string> Placeholders(const std::string& text) {
  // Printf takes unnumbered arguments by position, so their order is part of the result. Numbered
  // ones name their argument and are compared as a set, with repeats kept.
  std::vector<std::string> ordered;
  std::vector<std::string> numbered;
  // The printf form is tried before the plain digits, so "%1$s" is taken whole and not as Qt's
  // "%1". A doubled "%%" is matched first and kept as a placeholder, since a translation that lost
  // one percent sign would change how printf reads the text.
  static const QRegularExpression pattern(
      QStringLiteral("%(%|([0-9]+\\$)?[-+ #0]*[0-9]*(\\.[0-9]+)?[hlLqjzt]*[diouxXeEfgGcsp]|[0-9]+)"));
  auto matches = pattern.globalMatch(QString::fromStdString(text));
  while (matches.hasNext()) {
    auto match = matches.next();
    // Group 2 is the "1$" of "%1$s"; group 1 is everything after the percent sign, which for Qt's
    // "%1" starts with a digit.
    const bool isNumbered = !match.captured(2).isEmpty() || match.captured(1).front().isDigit();
    (isNumbered ? numbered : ordered).push_back(match.captured().toStdString());
  }
  // The sort is by text, so "%10" comes before "%2". That does no harm, because source and
  // translation are sorted alike.
  std::sort(numbered.begin(), numbered.end());
  ordered.insert(ordered.end(), numbered.begin(), numbered.end());
  return ordered;
}

// The mnemonic marks: each '&' that is not one of a doubled "&&".
int Mnemonics(const std::string& text) {
  int count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '&') continue;
    // The second '&' of a pair is skipped together with the first, or it would be looked at again
    // as a mark of its own. "A && &B" counts 1.
    if (i + 1 < text.size() && text[i + 1] == '&') {
      ++i;
      continue;
    }
    ++count;
  }
  return count;
}

// The letter after the mnemonic mark, in lower case.
QChar MnemonicLetter(const char* text) {
  // Decoding as UTF-8 makes an umlaut one letter and not two bytes. Lower case lets "&N" and "&n"
  // count as the same key. The result is a null QChar when there is no mark or when nothing
  // follows it.
  QString s = QString::fromUtf8(text);
  int at = s.indexOf('&');
  return at >= 0 && at + 1 < s.size() ? s[at + 1].toLower() : QChar();
}

// "%2: %1" is sorted to %1, %2 and so equals "%1 of %2". "saved to %s: %s, %d" gives %s, %s, %d
// against %d, %s, %s, which differ because unnumbered conversions keep their order.
TEST(TranslationTest, OnlyNumberedPlaceholdersMayChangeTheirOrder) {
  EXPECT_EQ(Placeholders("\"%1$s\" is not a value of %2$s."), Placeholders("%2$s nimmt \"%1$s\" nicht."));
  EXPECT_EQ(Placeholders("%1 of %2"), Placeholders("%2: %1"));
  EXPECT_NE(Placeholders("saved to %s: %s, %d"), Placeholders("%d: %s %s"));
  EXPECT_NE(Placeholders("%s"), Placeholders("%d"));
  EXPECT_EQ(Placeholders("100%% of %s"), (std::vector<std::string>{"%%", "%s"}));
}

// First each entry is checked by itself, then the ids of the text library are matched with the
// catalogue in both directions: each id needs an entry, and the final count leaves no entry for an
// id that the library does not have.
TEST(TranslationTest, EveryTextHasAFinishedGermanTranslationThatKeepsItsPlaceholdersAndMarks) {
  const std::vector<Entry> entries = ReadCatalogue(kCatalogue);
  ASSERT_FALSE(entries.empty());
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.context + " " + e.comment + ": " + e.source);
    EXPECT_EQ(e.type, "") << "unfinished, vanished or obsolete";
    EXPECT_FALSE(e.translation.empty());
    EXPECT_EQ(Placeholders(e.translation), Placeholders(e.source));
    EXPECT_EQ(Mnemonics(e.translation), Mnemonics(e.source));
    // A text of the library fills at most the 511 bytes of GetText's buffer, and the message
    // texts that their callers copy into 256 bytes at most 255; the program's strings are
    // loaded into 256 bytes, the command line's help (longer in English too) into 4096.
    static const std::set<std::string> kCopiedMessages = {"1602", "1659", "1664", "1666", "1667", "1668", "1669"};
    // size() counts UTF-8 bytes, not letters, as the buffers do: "Über" is four letters but five
    // bytes. A German text can therefore be too long although it looks no longer than the English
    // one.
    if (e.context == kTextLibraryContext)
      EXPECT_LE(e.translation.size(), kCopiedMessages.count(e.comment) ? 255u : 511u);
    else
      EXPECT_LE(e.translation.size(), e.source.size() > 255 ? 4095u : 255u);
    // The file types (display text and pattern pairs, each ended by '|'): only the display
    // texts change, never the patterns.
    if (!e.source.empty() && e.source.back() == '|') {
      // Splitting at '|' puts display texts at even positions and patterns at odd ones.
      // "Programs|*.exe|All|*.*|" gives "*.exe" and "*.*"; the final '|' adds no empty field,
      // because getline stops at the end of the stream.
      auto patterns = [](const std::string& text) {
        std::vector<std::string> fields;
        std::stringstream stream(text);
        std::string field;
        for (int i = 0; std::getline(stream, field, '|'); ++i)
          if (i % 2 == 1) fields.push_back(field);
        return fields;
      };
      EXPECT_EQ(patterns(e.translation), patterns(e.source));
    }
  }
  // Every id of the text library is there, under its own id and with its English as it is.
  std::map<std::string, const Entry*> byId;
  // The map points into entries, which is not changed afterwards. If two entries had the same id,
  // the later one would replace the earlier.
  for (const Entry& e : entries)
    if (e.context == kTextLibraryContext) byId[e.comment] = &e;
  for (int id : TextLibraryIds()) {
    auto found = byId.find(std::to_string(id));
    // This must be an ASSERT, since the next line dereferences the iterator.
    ASSERT_NE(found, byId.end()) << "text " << id << " is not in the catalogue";
    EXPECT_EQ(found->second->source, TextLibraryEnglish(id)) << id;
  }
  EXPECT_EQ(byId.size(), TextLibraryIds().size());
}

TEST(TranslationTest, TheCatalogueIsInStepWithTheSources) {
  // lupdate over the same folders as the build's update_translations, into a copy: the copy
  // comes out unchanged only when every text of the sources is in the catalogue, translated,
  // and the catalogue holds no text that the sources no longer have.
  const QString lupdate = QLibraryInfo::path(QLibraryInfo::BinariesPath) + "/lupdate";
  ASSERT_TRUE(QFile::exists(lupdate)) << "Qt's lupdate (Debian package qt6-l10n-tools) is needed";
  TempDir dir;
  const std::string copy = dir.File("scheduler_de.ts");
  WriteFile(copy, ReadFile(kCatalogue));
  // Without source locations, code that merely moves does not change the copy. With -no-obsolete,
  // lupdate drops the texts that the sources no longer have, so a leftover in the catalogue shows
  // up as a difference.
  QStringList arguments{"-silent", "-locations", "none", "-no-obsolete", "-extensions", "cpp,h"};
  std::ifstream folders(std::string(SCHEDULER_SOURCE_DIR) + "/translations/text-folders");
  for (std::string folder; std::getline(folders, folder);)
    if (!folder.empty()) arguments << QString::fromStdString(folder);
  arguments << "-ts" << QString::fromStdString(copy);
  QProcess run;
  // The folders in text-folders are passed on as they are written there, so relative ones are
  // resolved from the source directory.
  run.setWorkingDirectory(SCHEDULER_SOURCE_DIR);
  run.start(lupdate, arguments);
  // Waits at most a minute. The result is false both when lupdate takes longer and when it could
  // not be started.
  ASSERT_TRUE(run.waitForFinished(60000));
  ASSERT_EQ(run.exitCode(), 0) << run.readAllStandardError().toStdString();
  // This loop comes before the comparison of whole files because it names each text that still
  // needs a translation. The comparison then finds the rest, such as texts that were dropped.
  for (const Entry& e : ReadCatalogue(copy))
    EXPECT_EQ(e.type, "") << e.context << " " << e.comment << ": \"" << e.source
                          << "\" has no German translation; run cmake --build build --target "
                             "update_translations and translate it in translations/scheduler_de.ts";
  EXPECT_EQ(ReadFile(copy), ReadFile(kCatalogue)) << "the catalogue differs from what lupdate makes of it";
}

TEST(TranslationTest, TheMnemonicsOfOneWindowAreDistinctInGerman) {
  GermanScope german;
  // The main window's buttons (with either text of the toggle), then the editor's controls.
  const std::vector<std::vector<int>> windows = {
      {kNewText, kEditText, kCopyText, kEnableText, kDeleteText, kNewPowerEventText},
      {kNewText, kEditText, kCopyText, kDisableText, kDeleteText, kNewPowerEventText},
      {kWakeComputerText, kBrowseText}};
  for (const std::vector<int>& ids : windows) {
    // The set is new for each window: two windows may use the same letter, and so may the Enable
    // and Disable texts, which take turns on one button.
    std::set<QChar> letters;
    for (int id : ids) {
      QChar letter = MnemonicLetter(GetText(id));
      EXPECT_FALSE(letter.isNull()) << id;
      EXPECT_TRUE(letters.insert(letter).second)
          << "text " << id << " repeats the mnemonic " << QString(letter).toStdString();
    }
  }
}

// ---- Every window fits its texts ----

// The text as shown: a mnemonic mark is not drawn, a doubled one is one '&'.
QString Shown(QString text) {
  // "&Neu" becomes "Neu" and "A && B" becomes "A & B". Skipping the mark and copying the character
  // after it handles both cases; a '&' at the very end is kept.
  QString shown;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// The desktop's font that the parent run set (see FitAtDesktopSizeTest): its family and size.
struct DesktopFontSetting {
  QString family;
  int points = 0;
};
std::optional<DesktopFontSetting> DesktopFontOfRun() {
  const char* family = std::getenv("SCHEDULER_TEST_DESKTOP_FAMILY");
  const char* points = std::getenv("SCHEDULER_TEST_DESKTOP_POINTS");
  if (!family || !points) return std::nullopt;
  return DesktopFontSetting{QString::fromUtf8(family), std::atoi(points)};
}

// What is wrong with the window's font: where the desktop names a font, its family at its size
// (the templates' 8 points where it asks for less); where it names none, the templates' own.
std::string WrongFont(QWidget* window) {
  const QFont font = window->font();
  const std::optional<DesktopFontSetting> desktop = DesktopFontOfRun();
  const QString family = desktop ? desktop->family : QStringLiteral("Sans Serif");
  const qreal points = desktop ? std::max(desktop->points, 8) : 8;
  if (font.family() == family && font.pointSizeF() == points) return "";
  return "the window's font is " + font.family().toStdString() + " at " +
         QString::number(font.pointSizeF()).toStdString() + " points, not " + family.toStdString() + " at " +
         QString::number(points).toStdString();
}

// What of window's controls does not show whole: each control's text, measured in its font,
// against the room the style gives it (wide and high enough, a one-line label on one line),
// and each control within the window's edges.
std::vector<std::string> Misfits(QWidget* window) {
  std::vector<std::string> misfits;
  if (std::string wrong = WrongFont(window); !wrong.empty()) misfits.push_back(wrong);
  auto report = [&](QWidget* control, const QString& text, int need, int room) {
    if (need > room)
      misfits.push_back("\"" + text.toStdString() + "\" needs " + std::to_string(need) + " px, has " +
                        std::to_string(room) + " (" + control->metaObject()->className() + ")");
  };
  for (QWidget* control : window->findChildren<QWidget*>()) {
    if (!control->isVisibleTo(window) || control->parentWidget() != window) continue;
    if (!window->rect().contains(control->geometry()))
      misfits.push_back(std::string(control->metaObject()->className()) + " \"" +
                        control->property("text").toString().toStdString() + "\" at " +
                        std::to_string(control->geometry().right()) + "," +
                        std::to_string(control->geometry().bottom()) + " goes past the window's edge at " +
                        std::to_string(window->width()) + "x" + std::to_string(window->height()));
    const QFontMetrics metrics(control->font());
    const int lineHeight = LineHeight(metrics);
    QStyle* style = control->style();
    if (auto* button = qobject_cast<QPushButton*>(control)) {
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      QRect room = style->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      report(button, button->text(), metrics.horizontalAdvance(Shown(button->text())), room.width());
      report(button, button->text() + " (height)", lineHeight, room.height());
    } else if (qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
      auto* button = static_cast<QAbstractButton*>(control);
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const bool check = qobject_cast<QCheckBox*>(control) != nullptr;
      QRect room =
          style->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &option, button);
      report(button, button->text(), metrics.horizontalAdvance(Shown(button->text())), room.width());
      report(button, button->text() + " (height)", lineHeight, button->height());
    } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
      if (group->title().isEmpty()) continue;
      QStyleOptionGroupBox option;
      option.initFrom(group);
      option.text = group->title();
      option.textAlignment = group->alignment();
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      QRect label = style->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
      report(group, group->title(), label.left() + metrics.horizontalAdvance(Shown(group->title())), group->width());
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      if (label->text().isEmpty() || !label->pixmap().isNull()) continue;
      QRect room = label->contentsRect();
      // A label with room for one line only must not wrap: its second line would be cut off.
      if (room.height() < 2 * lineHeight) {
        report(label, label->text() + " (on one line)", metrics.horizontalAdvance(label->text()), room.width());
        continue;
      }
      int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
      QRect need = metrics.boundingRect(QRect(0, 0, room.width(), 100000), flags, label->text());
      report(label, label->text(), need.width(), room.width());
      report(label, label->text() + " (lines)", need.height(), room.height());
    } else if (auto* list = qobject_cast<QComboBox*>(control)) {
      QStyleOptionComboBox option;
      option.initFrom(list);
      option.editable = list->isEditable();
      option.frame = list->hasFrame();
      option.subControls = QStyle::SC_All;
      QRect field = style->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list);
      for (int i = 0; i < list->count(); ++i)
        report(list, list->itemText(i), metrics.horizontalAdvance(list->itemText(i)), field.width() - 2);
    } else if (auto* field = qobject_cast<QLineEdit*>(control)) {
      report(field, field->text(), metrics.horizontalAdvance(field->text()), editor_test::TextRoom(field));
      report(field, field->text() + " (height)", lineHeight, field->height());
    }
  }
  return misfits;
}

// The main window's list: each column of each line ends before the next column starts, and
// the last before the list's edge.
std::vector<std::string> ListMisfits(QListView* list, const std::vector<int>& tabStops) {
  std::vector<std::string> misfits;
  const QFontMetrics metrics(list->font());
  const int charWidth = AverageCharWidth(metrics);
  std::vector<int> edges;
  for (int stop : tabStops) edges.push_back((stop * charWidth + 2) / 4);
  // The item's text starts after the view's margin of a few pixels.
  edges.push_back(list->viewport()->width() - 4);
  for (int i = 0; i < list->model()->rowCount(); ++i) {
    const QStringList columns = list->model()->index(i, 0).data().toString().split('\t');
    int x = 0;
    for (int c = 0; c < columns.size() && c < static_cast<int>(edges.size()); ++c) {
      int end = x + metrics.horizontalAdvance(columns[c]);
      if (end > edges[c])
        misfits.push_back("line " + std::to_string(i) + " column " + std::to_string(c) + " \"" +
                          columns[c].toStdString() + "\" ends at " + std::to_string(end) + ", the column at " +
                          std::to_string(edges[c]));
      x = edges[c];
    }
  }
  return misfits;
}

// Comparing the joined text with "" makes a failed test print all misfits at once, each on its own
// line.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += "\n  " + line;
  return text;
}

// A dialog run with look called once it has initialised, then ended.
void LookAt(CDialog& dialog, const std::function<void(CDialog&)>& look) {
  // The hook runs inside DoModal, in place of waiting for a user. Events are processed after
  // showing so that the layout is settled before look measures it, and EndDialog lets DoModal
  // return.
  SetModalRunHookForTesting([&](CDialog& d) {
    d.ShowWindow(SW_SHOWNORMAL);
    QCoreApplication::processEvents();
    look(d);
    d.EndDialog(IDCANCEL);
  });
  dialog.DoModal();
  // The hook is global and its lambda refers to look, which ends with this function. Left in
  // place, it would be called for the next dialog with a dangling reference.
  SetModalRunHookForTesting(nullptr);
}

// Both languages: German, and English as before.
class FitTest : public ::testing::TestWithParam<const char*> {
protected:
  void SetUp() override {
    // German is installed before the test body creates its dialogs, because they take their texts
    // when they are built. For "en" the optional stays empty and the built-in texts are used.
    if (std::string(GetParam()) == "de") {
      german_.emplace();
      ASSERT_EQ(german_->language(), "de");
    }
  }
  void TearDown() override { german_.reset(); }
  std::optional<GermanScope> german_;
};

TEST_P(FitTest, TheAboutBoxAndTheCountdownShowTheirTextsWhole) {
  CAboutDlg about;
  LookAt(about, [](CDialog& d) { EXPECT_EQ(Joined(Misfits(d.Widget())), "") << "the About box"; });
  CCountdownDlg countdown;
  LookAt(countdown, [](CDialog& d) { EXPECT_EQ(Joined(Misfits(d.Widget())), "") << "the countdown"; });
}

class FitEditorTest : public editor_test::EditorTest, public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    if (std::string(GetParam()) == "de") german_.emplace();
  }
  void TearDown() override {
    // Undone in the reverse order of SetUp: German goes while the editor harness is still in
    // place.
    german_.reset();
    EditorTest::TearDown();
  }
  std::optional<GermanScope> german_;
};

TEST_P(FitEditorTest, BothEditorsShowTheirTextsWholeForEveryAction) {
  using namespace editor_test;
  WriteIni("[Event1]\nfrequency=4\nhour=8\nminute=0\nday=3\naction=2\ncommandline=Hello\ndescription=A message\n");
  for (int mode : {1, 2, 4}) {
    Inspect(mode, [&](CDialog& d) {
      EXPECT_EQ(Joined(Misfits(d.Widget())), "") << "mode " << mode;
      if (mode == 4) return;
      for (const ActionRow& row : kActionRows) {
        if (row.buttonId == 0) continue;  // the power event's editor, mode 4
        Click(d, row.buttonId);
        EXPECT_EQ(Joined(Misfits(d.Widget())), "") << "mode " << mode << ", action " << row.commandName;
      }
    });
  }
}

class FitMainWindowTest : public main_window_test::MainWindowHarness,
                          public ::testing::WithParamInterface<const char*> {
protected:
  void SetUp() override {
    if (std::string(GetParam()) == "de") german_.emplace();
  }
  void TearDown() override { german_.reset(); }
  std::optional<GermanScope> german_;
};

TEST_P(FitMainWindowTest, TheMainWindowShowsItsTextsAndEveryKindOfLineWhole) {
  using namespace main_window_test;
  // The longest of each kind: every frequency, the weekday and month lines, a disabled one,
  // the hourly line and a placeholder description; then each frequency and each action of the
  // rows with the longest values of every field, so that a code added there is measured too.
  std::string ini;
  const char* lines[] = {
      "frequency=0\nmonth=12\ndate=28\nyear=1\nhour=23\nminute=59\n",
      "frequency=1\nminute=45\n",
      "frequency=2\nhour=12\nminute=0\n",
      "frequency=3\nhour=10\nminute=30\n",
      "frequency=4\nday=3\nhour=22\nminute=45\n",
      "frequency=5\ndate=28\nhour=22\nminute=45\n",
      "frequency=3\nhour=10\nminute=30\nstatus=0\n",
  };
  int n = 1;
  for (const char* keys : lines) {
    ini +=
        "[Event" + std::to_string(n) + "]\ndescription=Take the long way round\n" + keys + "action=1\ncommandline=x\n";
    ++n;
  }
  ini += "[Event" + std::to_string(n) + "]\nfrequency=2\nhour=8\nminute=0\naction=1\ncommandline=x\n";
  const std::string longest = "month=12\ndate=28\nyear=1\nday=3\nhour=22\nminute=45\n";
  for (const FrequencyRow& row : kFrequencyRows)
    ini += "[Event" + std::to_string(++n) +
           "]\ndescription=Take the long way round\nfrequency=" + std::to_string(row.code) + "\n" + longest +
           "action=1\n";
  for (const ActionRow& row : kActionRows)
    ini += "[Event" + std::to_string(++n) + "]\ndescription=Take the long way round\nfrequency=0\n" + longest +
           "action=" + std::to_string(row.code) + "\n";
  WriteIni(ini);
  Run([&](CSchedulerDlg& window) {
    EXPECT_EQ(Joined(Misfits(window.Widget())), "");
    EXPECT_EQ(Joined(ListMisfits(ListWidget(window),
                                 std::vector<int>(std::begin(kEventListTabStops), std::end(kEventListTabStops)))),
              "");
    for (int line : {0, 6}) {  // the toggle reads Disable, then Enable
      ClickLine(window, line);
      EXPECT_EQ(Joined(Misfits(window.Widget())), "") << "line " << line << " selected";
    }
  });
}

// ---- What a German user sees ----

class GermanMainWindowTest : public main_window_test::MainWindowHarness {
protected:
  // As a member of the fixture it exists before the test body creates the window, and it goes
  // before the harness it is derived from.
  GermanScope german;
};

TEST_F(GermanMainWindowTest, TheCaptionListAndButtonsAreGerman) {
  using namespace main_window_test;
  WriteIni(Daily(1) + Section(2, "frequency=5\ndate=15\nhour=18\nminute=30\naction=2\ncommandline=Bins\n") +
           "[Event3]\ndescription=\nfrequency=1\nminute=15\naction=1\ncommandline=x\nstatus=0\n");
  Run([&](CSchedulerDlg& window) {
    std::string caption;
    window.GetWindowText(caption);
    // Only the start of the caption is fixed here; what follows the dash is left open.
    EXPECT_EQ(caption.rfind("Zeitplaner - ", 0), 0u) << caption;
    // Only the words are translated: 18:30 still reads 6:30 PM, in the program's own time format.
    // The disabled event shows its state in place of a time.
    EXPECT_EQ(Lines(window),
              (std::vector<std::string>{"event 1\t T\u00e4glich\t 8:00 AM", "event 2\t Monatlich\t am 15. - 6:30 PM",
                                        "Ereignis 1\t St\u00fcndlich\t Deaktiviert"}));
    EXPECT_EQ(Text(window, kNewButtonId), "&Neu");
    EXPECT_EQ(Text(window, kToggleButtonId), "&Deaktivieren");
    EXPECT_EQ(Text(window, kPowerEventButtonId), "Neues &Weckereignis");
    EXPECT_EQ(Text(window, IDCANCEL), "Abbrechen");
    EXPECT_EQ(Text(window, kDescriptionHeadingId), "Beschreibung");
  });
}

class GermanEditorTest : public editor_test::EditorTest {
protected:
  // An optional, and not a plain member, so that German can be removed before the base class tears
  // down its part. A plain member would last until the fixture is destroyed.
  void TearDown() override {
    german.reset();
    EditorTest::TearDown();
  }
  std::optional<GermanScope> german{std::in_place};
};

TEST_F(GermanEditorTest, TheEditorsCaptionsLabelsAndListsAreGerman) {
  using namespace editor_test;
  Inspect(kNewProgramEvent, [&](CDialog& d) {
    EXPECT_EQ(Caption(d), "Neu...");
    EXPECT_EQ(TextOf(d, kDescription), "Programm starten") << "a new event's description names its action";
    EXPECT_EQ(TextOf(d, kTextLabel), "Befehlszeile:");
    EXPECT_EQ(TextOf(d, kWakeup), "&Computer f\u00fcr dieses Ereignis wecken");
    EXPECT_EQ(TextOf(d, kBrowse), "&Durchsuchen");
    auto* frequencies = qobject_cast<QComboBox*>(Control(d, kFrequency)->Widget());
    ASSERT_NE(frequencies, nullptr);
    // The position in the list is the frequency number, so entry 3 is the text kFirstFrequencyText
    // + 3.
    EXPECT_EQ(frequencies->itemText(3).toStdString(), "Montag\u2013Freitag");
    auto* months = qobject_cast<QComboBox*>(Control(d, kMonth)->Widget());
    ASSERT_NE(months, nullptr);
    // Positions count from 0, so March is entry 2. Its umlaut also shows that the text reaches the
    // list correctly encoded.
    EXPECT_EQ(months->itemText(2).toStdString(), "M\u00e4rz");
    // The description still holds the default text of the first action, so it changes with the new
    // one, as the label does.
    Click(d, kActionMessage);
    EXPECT_EQ(TextOf(d, kTextLabel), "Nachricht:");
    EXPECT_EQ(TextOf(d, kDescription), "Nachricht anzeigen");
  });
  Inspect(kNewPowerEvent, [&](CDialog& d) { EXPECT_EQ(Caption(d), "Neues Weckereignis"); });
}

// The fixtures compare the value with "de" only; any other value, here "en", leaves the built-in
// English in place. A new language needs a scope of its own, not just another value in these
// lists.
INSTANTIATE_TEST_SUITE_P(Languages, FitTest, ::testing::Values("en", "de"));
INSTANTIATE_TEST_SUITE_P(Languages, FitEditorTest, ::testing::Values("en", "de"));
INSTANTIATE_TEST_SUITE_P(Languages, FitMainWindowTest, ::testing::Values("en", "de"));

// ---- At the desktop's font size ----

// The fit tests above once more in a run of their own with the desktop's UI font set through
// qt6ct's settings, as a user sets it, at each size: every window in both languages, laid out
// in that font, shows its texts whole. The run checks the windows' font too.
class FitAtDesktopSizeTest : public ::testing::TestWithParam<int> {};

TEST_P(FitAtDesktopSizeTest, EveryWindowShowsItsTextsWholeInBothLanguages) {
  const QString plugin = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqt6ct.so";
  if (!QFile::exists(plugin)) GTEST_SKIP() << "qt6ct's platform theme is not installed (scripts/setup.sh)";
  const int points = GetParam();
  const std::string family = "DejaVu Sans";
  TempDir config;
  std::filesystem::create_directories(config.File("qt6ct"));
  WriteFile(config.File("qt6ct/qt6ct.conf"),
            "[Fonts]\ngeneral=\"" + family + "," + std::to_string(points) + ",-1,5,50,0,0,0,0,0\"\n");
  QProcess run;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("QT_QPA_PLATFORMTHEME", "qt6ct");
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(config.path()));
  environment.insert("SCHEDULER_TEST_DESKTOP_FAMILY", QString::fromStdString(family));
  environment.insert("SCHEDULER_TEST_DESKTOP_POINTS", QString::number(points));
  run.setProcessEnvironment(environment);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=Languages/Fit*"});
  ASSERT_TRUE(run.waitForFinished(120000));
  const std::string output = run.readAll().toStdString();
  EXPECT_EQ(run.exitCode(), 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 6 tests."), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(Points, FitAtDesktopSizeTest, ::testing::Values(8, 9, 11, 14));

}  // namespace
