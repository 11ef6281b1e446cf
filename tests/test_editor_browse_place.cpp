// The editor's Browse button opens the file-open dialog over the editor, at its top left, and
// wide enough that the detail view shows every size, type and date whole.
#include "editor_harness.h"

#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <cstdlib>

namespace {

using namespace editor_test;

TEST_F(EditorTest, BrowseOpensOverTheEditorWideEnoughForItsColumns) {
  // No file-dialog state saved by an earlier run (column widths, the view mode).
  setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
  bool looked = false;
  EditorMode = 1;
  auto look = [&](CDialog& d) {
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      looked = true;
      // At the editor's top left, with the editor's caption in sight above it.
      const QPoint editor = d.Widget()->geometry().topLeft();
      EXPECT_LE((dialog->frameGeometry().topLeft() - editor).manhattanLength(), 2)
          << dialog->frameGeometry().x() << "," << dialog->frameGeometry().y();
      EXPECT_TRUE(d.Widget()->frameGeometry().contains(dialog->frameGeometry().center()) ||
                  dialog->frameGeometry().contains(d.Widget()->frameGeometry().center()));

      // The folder's entries as the detail view shows them: no size, type or date is cut.
      auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
      ASSERT_NE(view, nullptr);
      ASSERT_TRUE(view->isVisible());
      ASSERT_TRUE(QTest::qWaitFor([&] { return view->model()->rowCount(view->rootIndex()) >= 10; }, 5000));
      // The entries read after the first batch, and the columns fitted to them.
      QHeaderView* header = view->header();
      auto total = [header] {
        int sum = 0;
        for (int column = 0; column < header->count(); ++column) sum += header->sectionSize(column);
        return sum;
      };
      QTest::qWait(100);
      (void)QTest::qWaitFor([&] { return total() <= view->viewport()->width() + 1; }, 2000);
      const QFontMetrics metrics(view->font());
      const int margin = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
      int cut = 0;
      std::string example;
      auto countCut = [&] {
        cut = 0;
        const int rows = std::min(view->model()->rowCount(view->rootIndex()), 500);
        for (int row = 0; row < rows; ++row) {
          for (int column = 1; column <= 3; ++column) {
            const QString text = view->model()->index(row, column, view->rootIndex()).data().toString();
            if (metrics.horizontalAdvance(text) + margin > header->sectionSize(column)) {
              if (cut++ == 0) example = text.toStdString() + " in " + std::to_string(header->sectionSize(column));
            }
          }
        }
        return cut == 0;
      };
      // The types of the entries come in as they are looked up, later on a busy machine; the
      // columns are fitted again as they come.
      (void)QTest::qWaitFor(countCut, 5000);
      EXPECT_EQ(cut, 0) << "for example " << example;
      EXPECT_LE(total(), view->viewport()->width() + 1) << "the last column runs off the view";
      EXPECT_GE(header->sectionSize(0), 20 * metrics.averageCharWidth()) << "room for the names";
      dialog->reject();
    });
    Click(d, kBrowse);
  };
  SetModalRunHookForTesting([&](CDialog& editor) {
    QTimer::singleShot(0, [&] {
      editor.Widget()->move(60, 50);
      EXPECT_TRUE(QTest::qWaitForWindowActive(editor.Widget()));
      look(editor);
      editor.EndDialog(IDCANCEL);
    });
  });
  {
    CEventDlg editor(kProgramEventTemplate);
    editor.DoModal();
  }
  SetModalRunHookForTesting(nullptr);
  EXPECT_TRUE(looked);
}

}  // namespace
