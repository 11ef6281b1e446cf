/*
 * Looks up interface texts by number in a fixed table and hands them out in the user's language,
 * as a pointer, as a copy in the caller's buffer or as a count of wrapped lines. Copying and
 * counting both go through TextLibraryLookup, which asks Qt for the translation and keeps the
 * UTF-8 result in a map that lives as long as the program. The English text and the list of ids
 * come straight from the table, without Qt's translation. The open and select calls change nothing
 * that the lookups read, so no order of calls is needed.
 */
#include "companions/text_library/text_library.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <cstring>
#include <string>
#include <unordered_map>

namespace {

// Each text is marked for Qt's lupdate in the context "TextLibrary", with its id as the
// disambiguation, so that two ids with the same English get translations of their own.
struct Text {
  int id;
  // The nested struct matches the macro's result: QT_TRANSLATE_NOOP3 drops the context and leaves
  // a braced pair of source and comment, which initialises these two members in this order.
  struct {
    const char* source;
    const char* comment;
  } text;
};

// The ids rise with gaps (1644 is followed by 1646), so an entry is found by comparing ids, never
// by using the id as an index. Conversions such as %s and %zu are handed out unfilled: the caller
// formats them, so a translation must keep their number and types. Text 1741 numbers its
// conversions (%1$s, %2$d), which lets a translation put them in another order.
constexpr Text kTexts[] = {
    {1601, QT_TRANSLATE_NOOP3("TextLibrary", "Scheduler", "1601")},
    {1602, QT_TRANSLATE_NOOP3(
               "TextLibrary",
               "This event belongs to the Scheduler itself and cannot be edited. You can copy it and change the copy.",
               "1602")},
    {1603, QT_TRANSLATE_NOOP3("TextLibrary", "Sunday", "1603")},
    {1604, QT_TRANSLATE_NOOP3("TextLibrary", "Monday", "1604")},
    {1605, QT_TRANSLATE_NOOP3("TextLibrary", "Tuesday", "1605")},
    {1606, QT_TRANSLATE_NOOP3("TextLibrary", "Wednesday", "1606")},
    {1607, QT_TRANSLATE_NOOP3("TextLibrary", "Thursday", "1607")},
    {1608, QT_TRANSLATE_NOOP3("TextLibrary", "Friday", "1608")},
    {1609, QT_TRANSLATE_NOOP3("TextLibrary", "Saturday", "1609")},
    {1610, QT_TRANSLATE_NOOP3("TextLibrary", "January", "1610")},
    {1611, QT_TRANSLATE_NOOP3("TextLibrary", "February", "1611")},
    {1612, QT_TRANSLATE_NOOP3("TextLibrary", "March", "1612")},
    {1613, QT_TRANSLATE_NOOP3("TextLibrary", "April", "1613")},
    {1614, QT_TRANSLATE_NOOP3("TextLibrary", "May", "1614")},
    {1615, QT_TRANSLATE_NOOP3("TextLibrary", "June", "1615")},
    {1616, QT_TRANSLATE_NOOP3("TextLibrary", "July", "1616")},
    {1617, QT_TRANSLATE_NOOP3("TextLibrary", "August", "1617")},
    {1618, QT_TRANSLATE_NOOP3("TextLibrary", "September", "1618")},
    {1619, QT_TRANSLATE_NOOP3("TextLibrary", "October", "1619")},
    {1620, QT_TRANSLATE_NOOP3("TextLibrary", "November", "1620")},
    {1621, QT_TRANSLATE_NOOP3("TextLibrary", "December", "1621")},
    {1622, QT_TRANSLATE_NOOP3("TextLibrary", "Once", "1622")},
    {1623, QT_TRANSLATE_NOOP3("TextLibrary", "Every hour", "1623")},
    {1624, QT_TRANSLATE_NOOP3("TextLibrary", "Every day", "1624")},
    {1625, QT_TRANSLATE_NOOP3("TextLibrary", "Every weekday", "1625")},
    {1626, QT_TRANSLATE_NOOP3("TextLibrary", "Every week", "1626")},
    {1627, QT_TRANSLATE_NOOP3("TextLibrary", "Every month", "1627")},
    {1628, QT_TRANSLATE_NOOP3("TextLibrary", "Frequency", "1628")},
    {1629, QT_TRANSLATE_NOOP3("TextLibrary", "Time", "1629")},
    {1630, QT_TRANSLATE_NOOP3("TextLibrary", "Day of month", "1630")},
    {1631, QT_TRANSLATE_NOOP3("TextLibrary", "Weekday", "1631")},
    {1632, QT_TRANSLATE_NOOP3("TextLibrary", "Month", "1632")},
    {1633, QT_TRANSLATE_NOOP3("TextLibrary", "Year", "1633")},
    {1634, QT_TRANSLATE_NOOP3("TextLibrary", "Description", "1634")},
    {1635, QT_TRANSLATE_NOOP3("TextLibrary", "Run a program", "1635")},
    {1636, QT_TRANSLATE_NOOP3("TextLibrary", "Show a message", "1636")},
    {1637, QT_TRANSLATE_NOOP3("TextLibrary", "Suspend the computer", "1637")},
    {1638, QT_TRANSLATE_NOOP3("TextLibrary", "&Wake the computer for this event", "1638")},
    {1639, QT_TRANSLATE_NOOP3("TextLibrary", "Command line:", "1639")},
    {1640, QT_TRANSLATE_NOOP3("TextLibrary", "Message:", "1640")},
    {1641, QT_TRANSLATE_NOOP3("TextLibrary", "&New", "1641")},
    {1642, QT_TRANSLATE_NOOP3("TextLibrary", "&Copy", "1642")},
    {1643, QT_TRANSLATE_NOOP3("TextLibrary", "&Delete", "1643")},
    {1644, QT_TRANSLATE_NOOP3("TextLibrary", "&Edit", "1644")},
    {1646, QT_TRANSLATE_NOOP3("TextLibrary", "&Browse", "1646")},
    {1647, QT_TRANSLATE_NOOP3("TextLibrary", "Action", "1647")},
    {1648, QT_TRANSLATE_NOOP3("TextLibrary", "AM", "1648")},
    {1649, QT_TRANSLATE_NOOP3("TextLibrary", "PM", "1649")},
    {1650, QT_TRANSLATE_NOOP3("TextLibrary", "When", "1650")},
    {1651, QT_TRANSLATE_NOOP3("TextLibrary", "Event", "1651")},
    {1654, QT_TRANSLATE_NOOP3(
               "TextLibrary",
               "Events run at their time while the Scheduler is open, minimised or hidden in the notification area. "
               "Select an event to edit, copy, enable, disable or delete it.",
               "1654")},
    {1655, QT_TRANSLATE_NOOP3("TextLibrary", "En&able", "1655")},
    {1656, QT_TRANSLATE_NOOP3("TextLibrary", "Disa&ble", "1656")},
    {1657, QT_TRANSLATE_NOOP3("TextLibrary", "Disabled", "1657")},
    {1658, QT_TRANSLATE_NOOP3("TextLibrary", "New &power event", "1658")},
    {1659, QT_TRANSLATE_NOOP3("TextLibrary", "Do you really want to delete the selected event?", "1659")},
    {1660, QT_TRANSLATE_NOOP3("TextLibrary", "Suspend", "1660")},
    {1661,
     QT_TRANSLATE_NOOP3("TextLibrary", "The computer will be suspended in one minute. Press Cancel to keep it running.",
                        "1661")},
    {1662, QT_TRANSLATE_NOOP3("TextLibrary", "Delete event", "1662")},
    {1663, QT_TRANSLATE_NOOP3("TextLibrary", "minutes past every hour", "1663")},
    {1664, QT_TRANSLATE_NOOP3(
               "TextLibrary",
               "Events are still scheduled. Once the Scheduler is closed they will not run. Close it anyway?", "1664")},
    {1666, QT_TRANSLATE_NOOP3("TextLibrary", "The event could not be deleted.", "1666")},
    {1667, QT_TRANSLATE_NOOP3("TextLibrary",
                              "A one-time event came due while the Scheduler was not running. It has been disabled.",
                              "1667")},
    {1668, QT_TRANSLATE_NOOP3("TextLibrary",
                              "The program of the command line cannot be found. Check its name and folder.", "1668")},
    {1669,
     QT_TRANSLATE_NOOP3("TextLibrary",
                        "The time of this one-time event has already passed. Choose a time in the future.", "1669")},
    {1670, QT_TRANSLATE_NOOP3("TextLibrary", "Schedule", "1670")},
    {1671,
     QT_TRANSLATE_NOOP3("TextLibrary",
                        "Your events could not be saved to %s: %s. Changes made now will be lost until the file can be "
                        "written again.",
                        "1671")},
    {1672, QT_TRANSLATE_NOOP3("TextLibrary", "day %s", "1672")},
    // The event file that is not used, its reason and what to change.
    {1673,
     QT_TRANSLATE_NOOP3("TextLibrary",
                        "The events in %s are not used: %s. Nothing in the file is performed or changed. %s", "1673")},
    {1674, QT_TRANSLATE_NOOP3("TextLibrary", "Replace it by a regular file.", "1674")},
    {1675, QT_TRANSLATE_NOOP3("TextLibrary", "Make it smaller than 64 MB.", "1675")},
    {1676,
     QT_TRANSLATE_NOOP3("TextLibrary",
                        "Keep the program in a folder of your own that only you may change (chmod go-w %s).", "1676")},
    {1677, QT_TRANSLATE_NOOP3("TextLibrary", "Make it your own file (chown) or remove it.", "1677")},
    {1678, QT_TRANSLATE_NOOP3("TextLibrary", "Let only yourself change it (chmod go-w %s).", "1678")},
    // A command line that is not started, and the event it belongs to.
    {1679, QT_TRANSLATE_NOOP3("TextLibrary",
                              "The program of %s was not started: its command line is %zu bytes long, and a command "
                              "line may hold at most %zu. A shortened line would start another command. Shorten the "
                              "command line in the editor.",
                              "1679")},
    {1680, QT_TRANSLATE_NOOP3("TextLibrary",
                              "The program of %s was not started: its command line holds a line break. Only one "
                              "program is started, without a shell, so the lines after the first would become its "
                              "arguments. Put the commands in a script and give the script as the command line.",
                              "1680")},
    {1681, QT_TRANSLATE_NOOP3("TextLibrary", "event %d", "1681")},
    {1682, QT_TRANSLATE_NOOP3("TextLibrary", "event %d, \"%s\"", "1682")},
    // Changes that find their event changed or gone, and a start of events that was cut.
    {1690, QT_TRANSLATE_NOOP3("TextLibrary",
                              "Another program changed or deleted this event while you edited it, so your changes "
                              "were not saved. Press OK to save what you entered as a new event, or Cancel to go "
                              "back to the editor.",
                              "1690")},
    {1691, QT_TRANSLATE_NOOP3("TextLibrary",
                              "Another program changed or deleted this event meanwhile. Nothing was changed; the list "
                              "now shows the events as they are.",
                              "1691")},
    {1692, QT_TRANSLATE_NOOP3("TextLibrary",
                              "The Scheduler ended while it was starting the events below. They may not have "
                              "started; please check them:\n%s",
                              "1692")},
    {1693, QT_TRANSLATE_NOOP3("TextLibrary", "Make it readable for yourself (chmod u+r %s).", "1693")},
    {1740, QT_TRANSLATE_NOOP3("TextLibrary", "Run once when &missed", "1740")},
    {1741, QT_TRANSLATE_NOOP3("TextLibrary", "%1$s ended with status %2$d.", "1741")},
    {10000, QT_TRANSLATE_NOOP3("TextLibrary", "OK", "10000")},
    {10010, QT_TRANSLATE_NOOP3("TextLibrary", "Cancel", "10010")},
    {10030, QT_TRANSLATE_NOOP3("TextLibrary", "Help", "10030")},
};

}  // namespace

// Must equal the context literal in each table entry. lupdate files the texts under that literal,
// while the lookup at run time asks with this constant; if the two differed, no translation would
// be found and the English would be shown.
const char* const kTextLibraryContext = "TextLibrary";

// Returns the table's own literal, which stays valid for the whole run and, unlike the result of
// TextLibraryLookup, is not replaced by a later call.
const char* TextLibraryEnglish(int id) {
  for (const Text& entry : kTexts)
    if (entry.id == id) return entry.text.source;
  return nullptr;
}

// Ids come out in table order, so moving an entry changes the order callers see.
std::vector<int> TextLibraryIds() {
  std::vector<int> ids;
  for (const Text& entry : kTexts) ids.push_back(entry.id);
  return ids;
}

// Translates anew on each call, so a translation installed after an earlier lookup shows from the
// next one on. TextLibraryLoadText and TextLibraryCountLines also count as lookups: either one,
// called with the same id, ends the validity of a pointer obtained before.
const char* TextLibraryLookup(int id) {
  for (const Text& entry : kTexts) {
    if (entry.id != id) continue;
    // The translation into the user's language, where one is installed (the program installs
    // it at its start); QCoreApplication::translate gives the English otherwise.
    QString translated = QCoreApplication::translate(kTextLibraryContext, entry.text.source, entry.text.comment);
    // Keeps the bytes alive after the return, since the QString and its UTF-8 copy are gone by
    // then. An unordered_map does not move its elements when it grows, so a pointer got for 1603
    // survives a later lookup of 1604.
    static std::unordered_map<int, std::string> shown;
    // Creates an empty string at the first lookup of this id and finds the same one again later,
    // so the map never holds more strings than the table has entries.
    std::string& text = shown[id];
    text = translated.toUtf8().toStdString();
    return text.c_str();
  }
  return nullptr;
}

// A null state is accepted and ignored.
void TextLibraryOpen(std::uint32_t* state) {
  if (state) *state = 0;
}

void TextLibrarySelectComponent(const char* /*component*/) {}

// The buffer must have room for 512 bytes even for a text as short as "OK", because strncpy fills
// the rest of its 511 bytes with zeros. The limit counts UTF-8 bytes, so an accented letter uses
// more than one of them.
void TextLibraryLoadText(int id, char* buffer) {
  if (!buffer) return;
  const char* text = TextLibraryLookup(id);
  // An unknown id thus clears the buffer instead of leaving its former content there.
  if (!text) text = "";
  std::strncpy(buffer, text, 511);
  // strncpy writes no terminator when the text has 511 bytes or more.
  buffer[511] = '\0';
}

// Measures the translated text, so the result can differ between languages for the same id and
// width. Conversions such as %s are measured as they stand, not with the values filled in later.
// An unknown id or an empty text takes 0 lines.
int TextLibraryCountLines(const QFont& font, int id, int width) {
  const char* text = TextLibraryLookup(id);
  if (!text || !*text) return 0;
  QFontMetrics metrics(font);
  int lines = 0;
  for (const QString& paragraph : QString::fromUtf8(text).split('\n')) {
    // Counted before its words are looked at, so an empty paragraph still takes a line: "a\n\nb"
    // gives 3.
    ++lines;
    QString line;
    // Skipping empty parts makes a run of spaces count as a single one.
    for (const QString& word : paragraph.split(' ', Qt::SkipEmptyParts)) {
      QString wider = line.isEmpty() ? word : line + ' ' + word;
      // The first word of a line is taken without comparing it with the width. Without the isEmpty
      // test, an overlong word at the start of a paragraph would be counted as a second line,
      // leaving an empty one before it.
      if (!line.isEmpty() && metrics.horizontalAdvance(wider) > width) {
        ++lines;
        line = word;
      } else {
        line = wider;
      }
    }
  }
  return lines;
}
