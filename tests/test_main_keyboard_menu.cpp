// The main window's menu (the one with About) from the keyboard: Shift+F10 and the Menu key
// open it at the control with the focus, on the list and on the window's buttons, and its
// items are chosen with the keys; the list that has the focus shows the focus frame on its
// current line.
#include "main_window_harness.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPushButton>

namespace {

using namespace main_window_test;

class MainMenuKeysTest : public MainWindowHarness {};

TEST_F(MainMenuKeysTest, ShiftF10AndTheMenuKeyOpenTheMenuWithAboutOnTheListAndOnTheWindow) {
  WriteIni(Daily(1) + Daily(2));
  const struct {
    const char* name;
    bool onList;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } cases[] = {
      {"Shift+F10 on the list", true, Qt::Key_F10, Qt::ShiftModifier},
      {"Menu on the list", true, Qt::Key_Menu, Qt::NoModifier},
      {"Shift+F10 on a button", false, Qt::Key_F10, Qt::ShiftModifier},
      {"Menu on a button", false, Qt::Key_Menu, Qt::NoModifier},
  };
  Run([&](CSchedulerDlg& window) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.Widget()));
    QListView* list = ListWidget(window);
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      window.Widget()->activateWindow();
      ASSERT_TRUE(QTest::qWaitForWindowActive(window.Widget()));
      QWidget* target = c.onList ? static_cast<QWidget*>(list) : window.GetDlgItem(kNewButtonId)->Widget();
      target->setFocus(Qt::TabFocusReason);
      if (c.onList) list->setCurrentIndex(list->model()->index(1, 0));
      const std::size_t before = dialogs.size();
      QStringList items;
      QPoint shownAt;
      bool opened = false;
      // The menu runs in a loop of its own: the user looks at it and picks About with the keys.
      QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        opened = true;
        shownAt = menu->pos();
        for (QAction* action : menu->actions())
          if (!action->isSeparator()) items << action->text();
        QTest::keyClick(menu, Qt::Key_Up);  // from the top round to the last item
        QTest::keyClick(menu, Qt::Key_Return);
      });
      QTest::keyClick(target, c.key, c.modifiers);
      ASSERT_TRUE(opened) << "no menu";
      ASSERT_FALSE(items.isEmpty());
      EXPECT_EQ(items.last().toStdString(), "&About kalmo32...");
      ASSERT_EQ(dialogs.size(), before + 1) << "About did not open";
      EXPECT_EQ(dialogs.back().templateId, kAboutTemplate);
      EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "a second menu";
      // It opens at the focus: below the list's current line, or at the button.
      const QRect place =
          c.onList ? QRect(list->viewport()->mapToGlobal(LineRect(list, 1).topLeft()), LineRect(list, 1).size())
                   : QRect(target->mapToGlobal(QPoint(0, 0)), target->size());
      EXPECT_LE(std::abs(shownAt.y() - (place.bottom() + 1)), 2) << shownAt.y() << " " << place.bottom();
      EXPECT_GE(shownAt.x(), place.left());
      EXPECT_LE(shownAt.x(), place.left() + 10);
    }
  });
}

// The pixels of the line's top row that are drawn in the colour of its text: the focus frame.
int FrameDots(const QImage& image, const QRect& line, QColor text) {
  int dots = 0;
  for (int x = line.left(); x <= line.right(); ++x) {
    const QColor pixel = image.pixelColor(x, line.top());
    if (std::abs(pixel.red() - text.red()) + std::abs(pixel.green() - text.green()) +
            std::abs(pixel.blue() - text.blue()) <
        60)
      ++dots;
  }
  return dots;
}

TEST_F(MainMenuKeysTest, TheListThatHasTheFocusFramesItsCurrentLine) {
  WriteIni(Daily(1) + Daily(2));
  Run([&](CSchedulerDlg& window) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.Widget()));
    QListView* list = ListWidget(window);
    const QColor text = list->palette().color(QPalette::HighlightedText);
    const QRect line = LineRect(list, 0);
    ASSERT_EQ(window.Widget()->focusWidget(), window.GetDlgItem(kNewButtonId)->Widget());
    QImage unfocused = list->viewport()->grab().toImage();
    EXPECT_EQ(FrameDots(unfocused, line, text), 0);
    for (int i = 0; i < 12 && window.Widget()->focusWidget() != list; ++i)
      QTest::keyClick(window.Widget()->focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(window.Widget()->focusWidget(), list);
    QImage focused = list->viewport()->grab().toImage();
    EXPECT_GT(FrameDots(focused, line, text), line.width() / 4) << "no focus frame";
    if (const char* shots = std::getenv("SCHEDULER_SHOT_DIR")) focused.save(QString(shots) + "/list-focus.png");
  });
}

}  // namespace
