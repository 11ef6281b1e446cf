// Up-down controls: steps the parent may stop or change, wrapping, and the buddy that shows
// the position.
#include "window_layer_fixture.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include <string>
#include <vector>

namespace {

using namespace window_layer_test;

TEST_F(WindowLayerTest, SpinStepsAskTheParentFirstWrapAndMayBeStopped) {
  WithControls([](ControlsDlg& d) {
    d.minuteSpin.SetRange(0, 59);
    d.minuteSpin.SetPos(59);
    int lower = -1, upper = -1;
    d.minuteSpin.GetRange(lower, upper);
    EXPECT_EQ(0, lower);
    EXPECT_EQ(59, upper);
    EXPECT_EQ(MAKELONG(59, 0), SendMessageA(&d.minuteSpin, UDM_GETRANGE, 0, 0));

    QTest::keyClick(d.minute.Widget(), Qt::Key_Up);  // the buddy's arrow keys step the spin
    EXPECT_EQ(0, d.minuteSpin.GetPos());
    QTest::keyClick(d.minute.Widget(), Qt::Key_Down);
    EXPECT_EQ(59, d.minuteSpin.GetPos());
    std::string text = "unchanged";
    d.minute.GetWindowText(text);
    EXPECT_EQ("", text);  // not a "set buddy int" spin

    d.veto = 1;
    QTest::keyClick(d.minute.Widget(), Qt::Key_Down);
    EXPECT_EQ(59, d.minuteSpin.GetPos());
    d.veto = 0;
    d.setDelta = -5;  // the parent may change the step
    QTest::keyClick(d.minute.Widget(), Qt::Key_Up);
    EXPECT_EQ(54, d.minuteSpin.GetPos());
    d.setDelta = 0;

    // A click on the upper half steps up, on the lower half down.
    QWidget* arrows = d.minuteSpin.Widget();
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(arrows->width() / 2, 1));
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(arrows->width() / 2, arrows->height() - 2));
    QTest::mouseClick(arrows, Qt::LeftButton, {}, QPoint(arrows->width() / 2, arrows->height() - 2));
    EXPECT_EQ(53, d.minuteSpin.GetPos());
    EXPECT_EQ((std::vector<std::string>{"delta 59 1", "delta 0 -1", "delta 59 -1", "delta 59 1", "delta 54 1",
                                        "delta 55 -1", "delta 54 -1"}),
              d.log);

    EXPECT_EQ(53, d.minuteSpin.SetPos(75));  // positions outside the range are clamped
    EXPECT_EQ(59, LOWORD(static_cast<WPARAM>(SendMessageA(&d.minuteSpin, UDM_GETPOS, 0, 0))));
    d.minuteSpin.EnableWindow(FALSE);  // a disabled spin does not step
    QTest::keyClick(d.minute.Widget(), Qt::Key_Up);
    EXPECT_EQ(59, d.minuteSpin.GetPos());
  });
}

TEST_F(WindowLayerTest, ASetBuddyIntSpinWritesThePlainNumberIntoItsBuddyAtItsRightEdge) {
  WithControls([](ControlsDlg& d) {
    QRect field = d.hour.Widget()->geometry();
    QRect arrows = d.hourSpin.Widget()->geometry();
    EXPECT_EQ(field.right() + 1, arrows.left());
    EXPECT_EQ(field.top(), arrows.top());
    EXPECT_EQ(field.height(), arrows.height());
    EXPECT_EQ(d.GetDlgItem(1025), d.hourSpin.GetBuddy());

    SendMessageA(&d.hourSpin, UDM_SETRANGE, 0, MAKELPARAM(12, 1));
    d.hourSpin.SetPos(9);
    d.hour.SetWindowText("09");
    QTest::keyClick(d.hour.Widget(), Qt::Key_Up);
    std::string text;
    d.hour.GetWindowText(text);
    EXPECT_EQ("10", text);
    d.hourSpin.SetPos(12);
    QTest::keyClick(d.hour.Widget(), Qt::Key_Up);
    d.hour.GetWindowText(text);
    EXPECT_EQ("1", text);
    EXPECT_EQ(1, d.hourSpin.GetPos());
  });
}

}  // namespace
