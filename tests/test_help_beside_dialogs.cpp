// The help viewer beside an open editor: the user reads the guide while the editor keeps what
// they typed. Input goes in as the window system delivers it (through the viewer's window), so
// a window that a modal dialog blocks gets none of it.
#include "editor_harness.h"
#include "platform/help.h"
#include "res/resource_ids.h"

#include <QApplication>
#include <QTest>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QWindow>

namespace {

using namespace editor_test;

QTextBrowser* ShownViewer() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* viewer = qobject_cast<QTextBrowser*>(widget); viewer && viewer->isVisible()) return viewer;
  return nullptr;
}

// Where the viewer draws the text, in its window's coordinates.
QPoint PlaceOfText(QTextBrowser& viewer, const QString& text) {
  QTextCursor found = viewer.document()->find(text);
  if (found.isNull()) return {};
  QTextCursor middle(viewer.document());
  middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
  return viewer.viewport()->mapTo(&viewer, viewer.cursorRect(middle).center());
}

void Settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class HelpBesideDialogTest : public EditorTest {
protected:
  void SetUp() override {
    EditorTest::SetUp();
    WriteFile(guide,
              "<html><head><title>Guide</title></head><body><p>Start</p>"
              "<p><a href=\"second.html\">The second page</a></p></body></html>");
    WriteFile(dir.File("second.html"), "<html><head><title>Second</title></head><body>More</body></html>");
    // The editor's owner, as the main window is in the program.
    mainWidget.resize(300, 200);
    mainWidget.show();
    mainWindow.Attach(&mainWidget, false);
    app.m_pMainWnd = &mainWindow;
  }
  void TearDown() override {
    WinHelpA(nullptr, nullptr, HELP_QUIT, 0);
    app.m_pMainWnd = nullptr;
    mainWindow.Detach();
    EditorTest::TearDown();
  }

  // Opens the editor and, once it shows, the guide beside it; act plays the user in the
  // viewer, then the editor is cancelled.
  void WithGuideBesideTheEditor(const std::function<void(CDialog&, QTextBrowser&)>& act) {
    EditorMode = 1;
    bool acted = false;
    SetModalRunHookForTesting([&](CDialog& editor) {
      QTimer::singleShot(0, [&] {
        ASSERT_TRUE(editor.Widget()->isVisible());
        ASSERT_TRUE(editor.Widget()->isModal());
        ASSERT_TRUE(WinHelpA(nullptr, guide.c_str(), HELP_CONTENTS, 0));
        QTextBrowser* viewer = ShownViewer();
        ASSERT_NE(viewer, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(viewer));
        Settle();
        act(editor, *viewer);
        acted = true;
        Click(editor, IDCANCEL);
      });
      // Whatever act did, the editor ends.
      QTimer::singleShot(10000, [&editor] { editor.EndDialog(kLeftOpen); });
    });
    CEventDlg editor(kProgramEventTemplate);
    EXPECT_EQ(editor.DoModal(), IDCANCEL);
    SetModalRunHookForTesting(nullptr);
    EXPECT_TRUE(acted);
  }

  std::string guide = dir.File("SCHEDULE.HLP");
  CWinApp app;
  QWidget mainWidget;
  CWnd mainWindow;
};

TEST_F(HelpBesideDialogTest, ALinkClickInTheViewerFollowsTheLinkWhileTheEditorIsOpen) {
  WithGuideBesideTheEditor([](CDialog& editor, QTextBrowser& viewer) {
    SetText(editor, kDescription, "Typed before reading the guide");
    const QPoint link = PlaceOfText(viewer, "second page");
    ASSERT_FALSE(link.isNull());
    QTest::mouseClick(viewer.windowHandle(), Qt::LeftButton, {}, link);
    Settle();
    EXPECT_EQ(viewer.windowTitle(), "Second");
    EXPECT_TRUE(viewer.source().path().endsWith("second.html")) << viewer.source().toString().toStdString();
    EXPECT_EQ(TextOf(editor, kDescription), "Typed before reading the guide");
  });
}

TEST_F(HelpBesideDialogTest, EscapeClosesTheViewerAndLeavesTheEditorOpen) {
  WithGuideBesideTheEditor([](CDialog& editor, QTextBrowser& viewer) {
    viewer.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
    QTest::keyClick(viewer.windowHandle(), Qt::Key_Escape);
    Settle();
    EXPECT_FALSE(HelpViewerStateForTesting().open);
    EXPECT_TRUE(editor.Widget()->isVisible());
  });
}

}  // namespace
