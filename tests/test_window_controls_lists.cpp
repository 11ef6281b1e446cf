// List boxes and drop-down lists: their messages, the columns at the tab stops, and which
// selections notify.
#include "platform/gdi.h"
#include "window_layer_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFontMetrics>
#include <QListView>
#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace {

using namespace window_layer_test;

TEST_F(WindowLayerTest, ListLinesDrawTheirColumnsAtTheTabStops) {
  WithControls([](ControlsDlg& d) {
    const int stops[] = {112, 180};
    EXPECT_TRUE(SendMessageA(&d.list, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(stops)));
    QFontMetrics metrics(d.list.Widget()->font());
    int cw = AverageCharWidth(metrics);
    auto px = [cw](int units) { return (units * cw + 2) / 4; };

    EXPECT_EQ(0, SendMessageA(&d.list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Backup\t Every day\t 08:00")));
    std::string wide;
    while (metrics.horizontalAdvance(QString::fromStdString(wide)) <= px(112)) wide += 'n';
    EXPECT_EQ(1, d.list.AddString((wide + "\t x").c_str()));
    EXPECT_EQ((std::vector<int>{0, px(112), px(180)}), d.list.ColumnPositions(0));
    // A first column reaching past the first stop keeps its place: it is cut with an
    // ellipsis, and the second column still starts at the first stop.
    ASSERT_GT(metrics.horizontalAdvance(QString::fromStdString(wide)), px(112));
    EXPECT_EQ((std::vector<int>{0, px(112)}), d.list.ColumnPositions(1));
    const std::vector<std::string> shown = d.list.ColumnTexts(1);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0], wide.substr(0, shown[0].size() - 3) + "\u2026");
    EXPECT_EQ(shown[1], " x");
    // The last column reaches the list's right edge, here only a few units past its stop.
    EXPECT_EQ((std::vector<std::string>{"Backup", " Every day", "\u2026"}), d.list.ColumnTexts(0));

    d.list.SetTabStops(1, stops);  // one stop: every 112 units
    EXPECT_EQ((std::vector<int>{0, px(112), px(224)}), d.list.ColumnPositions(0));
  });
}

TEST_F(WindowLayerTest, ListMessagesAndOnlyTheUsersChoiceNotifies) {
  WithControls([](ControlsDlg& d) {
    EXPECT_EQ(LB_ERR, d.list.SetCurSel(0));  // empty: selecting fails
    EXPECT_EQ(LB_ERR, SendMessageA(&d.list, LB_GETCURSEL, 0, 0));
    for (const char* line : {"one", "two", "three"}) d.list.AddString(line);
    EXPECT_EQ(3, SendMessageA(&d.list, LB_GETCOUNT, 0, 0));
    EXPECT_EQ(1, SendMessageA(&d.list, LB_SETCURSEL, 1, 0));
    EXPECT_EQ(1, d.list.GetCurSel());
    EXPECT_EQ(LB_ERR, d.list.SetCurSel(-1));
    EXPECT_EQ(LB_ERR, d.list.GetCurSel());
    EXPECT_EQ(2, SendMessageA(&d.list, LB_DELETESTRING, 0, 0));
    EXPECT_EQ(LB_ERR, d.list.DeleteString(7));
    char buffer[16];
    EXPECT_EQ(5, SendMessageA(&d.list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)));
    EXPECT_STREQ("three", buffer);
    EXPECT_TRUE(d.log.empty());  // the program's own selections do not notify

    auto* view = static_cast<QListView*>(d.list.Widget());
    QRect second = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
    ASSERT_FALSE(d.log.empty());
    EXPECT_EQ("selchange 1", d.log.front());
    EXPECT_EQ("dblclk 1", d.log.back());

    // The user cannot leave the list without a selected line: neither Ctrl+click on the
    // selected line nor a click below the last line clears it.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, second.center());
    EXPECT_EQ(1, d.list.GetCurSel());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      QPoint(second.center().x(), view->viewport()->height() - 2));
    EXPECT_EQ(1, d.list.GetCurSel());

    d.list.ResetContent();
    EXPECT_EQ(0, d.list.GetCount());
  });
}

// Lines inserted or deleted in the middle, and lines added at once behind others, leave every
// other line whole and in its place.
TEST_F(WindowLayerTest, InsertsAndDeletesInTheMiddleKeepTheOtherLinesWhole) {
  WithControls([](ControlsDlg& d) {
    auto lines = [&d] {
      std::vector<std::string> all;
      for (int i = 0; i < d.list.GetCount(); ++i) {
        std::string line;
        d.list.GetText(i, line);
        EXPECT_EQ(d.list.GetTextLen(i), static_cast<int>(line.size()));
        all.push_back(line);
      }
      return all;
    };
    for (const char* line : {"a", "bb", "ccc"}) d.list.AddString(line);
    EXPECT_EQ(1, SendMessageA(&d.list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("XY")));
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "XY", "bb", "ccc"}));
    EXPECT_EQ(3, d.list.DeleteString(2));
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "XY", "ccc"}));
    ListBoxLines more;
    for (const char* line : {"d", "", "eee"}) more.Add(line);
    EXPECT_EQ(d.list.AddLines(more), 6);
    EXPECT_EQ(0, SendMessageA(&d.list, LB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("first")));
    EXPECT_EQ(lines(), (std::vector<std::string>{"first", "a", "XY", "ccc", "d", "", "eee"}));
    EXPECT_EQ(6, d.list.DeleteString(0));
    EXPECT_EQ(5, d.list.DeleteString(5));
    EXPECT_EQ(lines(), (std::vector<std::string>{"a", "XY", "ccc", "d", ""}));
  });
}

// Many lines added at once are the lines AddString would add one by one, in their order, older
// Windows-1252 text among them in its characters; a line selected while the list is hidden is
// scrolled into view when it is shown.
TEST_F(WindowLayerTest, LinesAddedAtOnceAreTheLinesOfAddStringAndTheSelectionIsShown) {
  WithControls([](ControlsDlg& d) {
    const std::vector<std::string> texts = {"B\xFCro", "Caf\xC3\xA9", "", "tab\tcolumn"};
    for (const std::string& text : texts) d.list.AddString(text.c_str());
    std::vector<std::string> added;
    for (int i = 0; i < d.list.GetCount(); ++i) {
      std::string line;
      d.list.GetText(i, line);
      added.push_back(line);
    }
    d.list.ResetContent();
    d.list.AddString("first");
    ListBoxLines lines;
    for (const std::string& text : texts) lines.Add(text);
    for (int n = 1; n <= 500; ++n) lines.Add("line " + std::to_string(n));
    EXPECT_EQ(d.list.AddLines(lines), 505);
    EXPECT_EQ(lines.Count(), 0u);
    for (std::size_t i = 0; i < texts.size(); ++i) {
      std::string line;
      d.list.GetText(static_cast<int>(i) + 1, line);
      EXPECT_EQ(line, added[i]) << i;
    }
    EXPECT_EQ(added[0], "B\xC3\xBCro");
    std::string last;
    d.list.GetText(504, last);
    EXPECT_EQ(last, "line 500");
    EXPECT_TRUE(d.log.empty()) << "the program's own lines do not notify";

    auto* view = static_cast<QListView*>(d.list.Widget());
    auto shown = [view](int row) {
      return view->viewport()->rect().intersects(view->visualRect(view->model()->index(row, 0)));
    };
    d.ShowWindow(SW_HIDE);
    EXPECT_EQ(d.list.SetCurSel(400), 400);
    d.ShowWindow(SW_SHOW);
    QCoreApplication::processEvents();
    EXPECT_EQ(d.list.GetCurSel(), 400);
    EXPECT_TRUE(shown(400));
    EXPECT_FALSE(shown(1));
    EXPECT_EQ(d.list.SetCurSel(2), 2) << "a shown list scrolls at once";
    EXPECT_TRUE(shown(2));
    // The same line selected again while hidden, after the list was scrolled away from it.
    view->scrollToBottom();
    d.ShowWindow(SW_HIDE);
    d.list.SetCurSel(2);
    d.ShowWindow(SW_SHOW);
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown(2));
  });
}

TEST_F(WindowLayerTest, DropDownListSelectionsAndTheirNotification) {
  WithControls([](ControlsDlg& d) {
    EXPECT_EQ(0, SendMessageA(&d.frequency, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Once")));
    EXPECT_EQ(1, d.frequency.AddString("Hourly"));
    EXPECT_EQ(CB_ERR, d.frequency.GetCurSel());  // adding selects nothing
    EXPECT_EQ(1, d.frequency.SetCurSel(1));
    EXPECT_EQ(CB_ERR, d.frequency.SetCurSel(-1));
    EXPECT_EQ(CB_ERR, SendMessageA(&d.frequency, CB_GETCURSEL, 0, 0));
    std::string text;
    d.frequency.GetLBText(1, text);
    EXPECT_EQ("Hourly", text);
    EXPECT_TRUE(d.log.empty());
    d.frequency.Widget()->setFocus();
    QTest::keyClick(d.frequency.Widget(), Qt::Key_Down);  // the user's choice
    EXPECT_EQ((std::vector<std::string>{"frequency 0"}), d.log);
  });
}

}  // namespace
