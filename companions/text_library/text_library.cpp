#include "companions/text_library/text_library.h"

#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

#include <cstring>

namespace {

struct Text {
  int id;
  const char* text;
};

constexpr Text kTexts[] = {
    {1601, "Scheduler"},
    {1602, "This event belongs to the Scheduler itself and cannot be edited. You can copy it and change the copy."},
    {1603, "Sunday"},
    {1604, "Monday"},
    {1605, "Tuesday"},
    {1606, "Wednesday"},
    {1607, "Thursday"},
    {1608, "Friday"},
    {1609, "Saturday"},
    {1610, "January"},
    {1611, "February"},
    {1612, "March"},
    {1613, "April"},
    {1614, "May"},
    {1615, "June"},
    {1616, "July"},
    {1617, "August"},
    {1618, "September"},
    {1619, "October"},
    {1620, "November"},
    {1621, "December"},
    {1622, "Once"},
    {1623, "Every hour"},
    {1624, "Every day"},
    {1625, "Every weekday"},
    {1626, "Every week"},
    {1627, "Every month"},
    {1628, "Frequency"},
    {1629, "Time"},
    {1630, "Day of month"},
    {1631, "Weekday"},
    {1632, "Month"},
    {1633, "Year"},
    {1634, "Description"},
    {1635, "Run a program"},
    {1636, "Show a message"},
    {1637, "Suspend the computer"},
    {1638, "&Wake the computer for this event"},
    {1639, "Command line:"},
    {1640, "Message:"},
    {1641, "&New"},
    {1642, "&Copy"},
    {1643, "&Delete"},
    {1644, "&Edit"},
    {1646, "&Browse"},
    {1647, "Action"},
    {1648, "AM"},
    {1649, "PM"},
    {1650, "When"},
    {1651, "Event"},
    {1654, "Events run at their time while the Scheduler is open, minimised or hidden in the notification area. "
           "Select an event to edit, copy, enable, disable or delete it."},
    {1655, "En&able"},
    {1656, "Disa&ble"},
    {1657, "Disabled"},
    {1658, "New &power event"},
    {1659, "Do you really want to delete the selected event?"},
    {1660, "Suspend"},
    {1661, "The computer will be suspended in one minute. Press Cancel to keep it running."},
    {1662, "Delete event"},
    {1663, "minutes past every hour"},
    {1664, "Events are still scheduled. Once the Scheduler is closed they will not run. Close it anyway?"},
    {1666, "The event could not be deleted."},
    {1667, "A one-time event came due while the Scheduler was not running. It has been disabled."},
    {1668, "The program of the command line cannot be found. Check its name and folder."},
    {1669, "The time of this one-time event has already passed. Choose a time in the future."},
    {1670, "Schedule"},
    {1671, "Your events could not be saved to %s: %s. Changes made now will be lost until the file can be "
           "written again."},
    {10000, "OK"},
    {10010, "Cancel"},
    {10030, "Help"},
};

}  // namespace

const char* TextLibraryLookup(int id) {
  for (const Text& entry : kTexts)
    if (entry.id == id) return entry.text;
  return nullptr;
}

void TextLibraryOpen(std::uint32_t* state) {
  if (state) *state = 0;
}

void TextLibrarySelectComponent(const char* /*component*/) {}

void TextLibraryLoadText(int id, char* buffer) {
  if (!buffer) return;
  const char* text = TextLibraryLookup(id);
  if (!text) text = "";
  std::strncpy(buffer, text, 511);
  buffer[511] = '\0';
}

int TextLibraryCountLines(const QFont& font, int id, int width) {
  const char* text = TextLibraryLookup(id);
  if (!text || !*text) return 0;
  QFontMetrics metrics(font);
  int lines = 0;
  for (const QString& paragraph : QString::fromUtf8(text).split('\n')) {
    ++lines;
    QString line;
    for (const QString& word : paragraph.split(' ', Qt::SkipEmptyParts)) {
      QString wider = line.isEmpty() ? word : line + ' ' + word;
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
