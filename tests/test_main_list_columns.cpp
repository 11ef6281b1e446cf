// The main window's list as it is drawn: each column within its own place between the tab
// stops, whatever the length of the description; a text too long for its place is cut with an
// ellipsis and shown whole in its tooltip, while the line itself keeps the whole text. With
// SCHEDULER_SHOT_DIR set, each case's list is saved there as a PNG (docs/screenshots/list-columns/
// holds them, taken offscreen).
#include "main_window_harness.h"
#include "platform/gdi.h"

#include <QDir>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QImage>
#include <QToolTip>

#include <map>

namespace {

using namespace main_window_test;

const std::string kLong = "Copy the photos and the letters to the backup disk in the cellar every evening";

struct ListCase {
  const char* name;
  std::string section;  // the keys of Event1 but its description
  std::string description;
  std::vector<std::string> shown;  // the whole texts of the columns after the description
};

// The most common colour of the line's pixels: its background.
QRgb Background(const QImage& image, const QRect& line) {
  std::map<QRgb, int> counts;
  for (int y = line.top(); y <= line.bottom(); ++y)
    for (int x = line.left(); x <= line.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb most = 0;
  int mostCount = -1;
  for (const auto& [colour, count] : counts)
    if (count > mostCount) std::tie(most, mostCount) = std::tie(colour, count);
  return most;
}
bool Ink(QRgb pixel, QRgb background) {
  return std::abs(qGray(pixel) - qGray(background)) > 40 || std::abs(qRed(pixel) - qRed(background)) > 40 ||
         std::abs(qBlue(pixel) - qBlue(background)) > 40;
}
// Whether any pixel column from x0 to x1 of the line (its frame rows left out) holds text.
bool InkBetween(const QImage& image, const QRect& line, int x0, int x1) {
  const QRgb background = Background(image, line);
  for (int x = x0; x <= x1; ++x)
    for (int y = line.top() + 2; y <= line.bottom() - 2; ++y)
      if (Ink(image.pixel(x, y), background)) return true;
  return false;
}

class MainListColumnsTest : public MainWindowHarness {};

TEST_F(MainListColumnsTest, EachColumnStaysInItsPlaceAndALongTextIsCutWithItsTooltipWhole) {
  const ListCase cases[] = {
      {"daily", "frequency=2\nhour=18\nminute=0\n", kLong, {" Every day", " 6:00 PM"}},
      {"once", "frequency=0\nhour=18\nminute=30\nmonth=12\ndate=31\nyear=1\n", kLong, {" Once", " 12/31/01 - 6:30 PM"}},
      {"weekly", "frequency=4\nday=3\nhour=7\nminute=5\n", kLong, {" Every week", " Wednesday - 7:05 AM"}},
      {"disabled", "frequency=5\ndate=15\nhour=9\nminute=0\nstatus=0\n", kLong, {" Every month", " Disabled"}},
      {"short", "frequency=2\nhour=18\nminute=0\n", "Backup", {" Every day", " 6:00 PM"}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteIni("[Event1]\ndescription=" + c.description + "\n" + c.section +
             "action=1\nwakeup=0\ncommandline=x\nEventID=1\n[Event2]\ndescription=Short\nfrequency=1\nminute=5\n"
             "action=1\ncommandline=x\nEventID=2\n");
    Run([&](CSchedulerDlg& window) {
      CListBox& list = List(window);
      QListView* view = ListWidget(window);
      ASSERT_EQ(list.GetCount(), 2);
      // The line keeps the whole text; what it shows is cut to its places.
      std::string line;
      list.GetText(0, line);
      EXPECT_EQ(line.substr(0, line.find('\t')), c.description);
      const std::vector<std::string> shown = list.ColumnTexts(0);
      ASSERT_EQ(shown.size(), 3u);
      const bool cut = c.description.size() > 30;
      if (cut) {
        EXPECT_EQ(shown[0].substr(shown[0].size() - 3), "\u2026");
        EXPECT_EQ(kLong.compare(0, shown[0].size() - 3, shown[0], 0, shown[0].size() - 3), 0) << shown[0];
      } else {
        EXPECT_EQ(shown[0], c.description);
      }
      EXPECT_EQ(std::vector<std::string>(shown.begin() + 1, shown.end()), c.shown);

      // The columns start at the tab stops, and no text reaches the stop of the next column:
      // the pixel columns just before each stop and its blank are empty on both lines.
      QFontMetrics metrics(view->font());
      const int cw = AverageCharWidth(metrics);
      auto px = [cw](int units) { return (units * cw + 2) / 4; };
      EXPECT_EQ(list.ColumnPositions(0), (std::vector<int>{0, px(112), px(180)}));
      QImage image = view->viewport()->grab().toImage();
      image.setDevicePixelRatio(1);
      ASSERT_EQ(image.width(), view->viewport()->width()) << "grabbed at a scale";
      for (int row = 0; row < 2; ++row) {
        const QRect rect = LineRect(view, row);
        const int left = rect.left() + 2;
        for (int stop : {px(112), px(180)})
          EXPECT_FALSE(InkBetween(image, rect, left + stop - 2, left + stop + 1)) << "line " << row << " at " << stop;
        // And each column is drawn: the description, the frequency and the time.
        EXPECT_TRUE(InkBetween(image, rect, left, left + px(112) - 3)) << row;
        EXPECT_TRUE(InkBetween(image, rect, left + px(112) + 2, left + px(180) - 3)) << row;
        EXPECT_TRUE(InkBetween(image, rect, left + px(180) + 2, rect.right() - 2)) << row;
      }
      if (const char* shots = std::getenv("SCHEDULER_SHOT_DIR")) {
        QDir().mkpath(QString::fromUtf8(shots));
        view->grab().save(QString::fromUtf8(shots) + "/list-" + QString::fromUtf8(c.name) + ".png");
      }

      // The tooltip over a cut column shows it whole; over a whole one it shows nothing.
      const QRect first = LineRect(view, 0);
      auto tipAt = [&](int x) {
        const QPoint at(first.left() + 2 + x, first.center().y());
        QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
      };
      EXPECT_EQ(tipAt(px(180) + cw * 2), "");
      EXPECT_EQ(tipAt(cw * 2), cut ? c.description : "");
      QToolTip::hideText();
    });
  }
}

}  // namespace
