// Top-level windows: finding one by title and class, the last active popup, and the system
// menu of a right click.
#include "window_layer_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

namespace {

using namespace window_layer_test;

TEST_F(WindowLayerTest, FindWindowMatchesTitleAndClassOfLiveTopLevelWindowsHiddenOnesToo) {
  CWnd plain;
  // The title starts with a space. The lookup further down without that space must fail, so titles
  // are compared exactly and not trimmed.
  ASSERT_TRUE(plain.Create(" Zephyr Wake"));
  plain.SetWindowClassName("ZephyrClass");
  EXPECT_EQ(&plain, FindWindowA(nullptr, " Zephyr Wake"));
  EXPECT_EQ(&plain, FindWindowA("ZephyrClass", nullptr));
  EXPECT_EQ(nullptr, FindWindowA(nullptr, "Zephyr Wake"));
  // When both a class and a title are given, both have to match; the right title alone is not
  // enough.
  EXPECT_EQ(nullptr, FindWindowA("OtherClass", " Zephyr Wake"));
  plain.DestroyWindow();
  EXPECT_EQ(nullptr, FindWindowA(nullptr, " Zephyr Wake"));
}

TEST_F(WindowLayerTest, TheLastActivePopupIsTheOpenDialogOwnedByTheWindow) {
  CWinApp app;
  OwnerDlg main;
  app.m_pMainWnd = &main;
  CWnd* popupOfMain = nullptr;
  CDialog inner(kPlainTemplate);
  SetModalRunHookForTesting([&](CDialog& d) {
    if (&d == &main) {
      // With no other dialog open, a window is its own last active popup.
      EXPECT_EQ(&main, main.GetLastActivePopup());
      // The zero timer puts the opening of the inner dialog off until this hook has returned and
      // the event loop of main is running.
      QTimer::singleShot(0, [&] {
        // The hook is cleared first, so that inner runs without one.
        SetModalRunHookForTesting(nullptr);
        // This has to be scheduled before inner.DoModal(), which blocks. It fires inside the inner
        // loop, reads the popup while inner is open, then ends inner and after it main.
        QTimer::singleShot(20, [&] {
          popupOfMain = GetLastActivePopup(&main);
          inner.EndDialog(IDOK);
          main.EndDialog(IDOK);
        });
        inner.DoModal();
      });
    }
  });
  main.DoModal();
  EXPECT_EQ(&inner, popupOfMain);
}

TEST_F(WindowLayerTest, ARightClickOutsideTheControlsOpensTheSystemMenuWithTheAppendedItems) {
  class MenuDlg : public CDialog {
  public:
    MenuDlg() : CDialog(kPlainTemplate) {}
    std::vector<UINT> commands;
    const MessageMap& GetMessageMap() const override {
      static const MessageMap map = {MapSysCommand(&MenuDlg::OnSysCommand)};
      return map;
    }
    void OnSysCommand(UINT command, LPARAM lParam) {
      commands.push_back(command);
      // Each command is recorded and then still given to the base class for its usual processing.
      CDialog::OnSysCommand(command, lParam);
    }
  } dlg;
  SetModalRunHookForTesting([](CDialog& d) {
    CMenu* menu = d.GetSystemMenu(FALSE);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, 16, "&About kalmo32...");
    // Only the two appended items are counted here, so index 1 is the About item, although the
    // menu that pops up shows five entries.
    EXPECT_EQ(2, menu->GetMenuItemCount());
    EXPECT_EQ(16u, menu->GetMenuItemID(1));
    // The timer is set before the click is sent, because the open menu holds up that call. It
    // fires while the menu is showing and picks the last entry with Return.
    QTimer::singleShot(50, [] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      ASSERT_NE(nullptr, popup);
      ASSERT_EQ(5, popup->actions().size());  // Restore, Minimize, Close, separator, About
      popup->setActiveAction(popup->actions().back());
      QTest::keyClick(popup, Qt::Key_Return);
    });
    // The point (2, 2) is clear of the three buttons, which lie near the bottom of the dialog, so
    // the dialog itself gets the event.
    QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), d.Widget()->mapToGlobal(QPoint(2, 2)));
    QCoreApplication::sendEvent(d.Widget(), &click);
    d.EndDialog(IDOK);
  });
  dlg.DoModal();
  EXPECT_EQ((std::vector<UINT>{16}), dlg.commands);
}

}  // namespace
