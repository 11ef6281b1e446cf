// Painting and icons: WM_PAINT with the stock objects, text metrics, and icons from the
// registered images.
#include "platform/gdi.h"
#include "window_layer_fixture.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFontMetrics>
#include <QImage>
#include <QWidget>

#include <string>
#include <vector>

namespace {

using namespace window_layer_test;

// A dialog whose message map sends WM_PAINT to OnPaint, which draws one bar across the top of the
// client area; the test below grabs the dialog and checks single pixels of that bar.
class PaintingDlg : public CDialog {
public:
  PaintingDlg() : CDialog(kNoDefaultTemplate) {}
  const MessageMap& GetMessageMap() const override {
    static const MessageMap map = {MapPaint(&PaintingDlg::OnPaint)};
    return map;
  }
  void OnPaint() {
    CPaintDC dc(this);
    CRect rect;
    GetClientRect(rect);
    HGDIOBJ oldBrush = dc.SelectStockObject(GRAY_BRUSH);
    HGDIOBJ oldPen = dc.SelectStockObject(BLACK_PEN);
    // Right and bottom are exclusive: bottom 20 puts the lower edge on row 19. Top -1 leaves the
    // upper edge outside the client area, so only the left, right and lower edges show in black.
    dc.Rectangle(rect.left, -1, rect.right, 20);
    // SelectObject returns the object it replaces, so restoring the old brush and pen also proves
    // that the stock ones were selected while drawing.
    EXPECT_EQ(GetStockObject(GRAY_BRUSH), dc.SelectObject(oldBrush));
    EXPECT_EQ(GetStockObject(BLACK_PEN), dc.SelectObject(oldPen));
  }
};

TEST_F(WindowLayerTest, PaintingGoesThroughWmPaintAndDrawsWithTheStockObjects) {
  PaintingDlg dlg;
  // Must be set before DoModal; the hook ends the dialog itself, which lets DoModal return.
  SetModalRunHookForTesting([](CDialog& d) {
    // Grabbing renders the widget, so the pixels below are what OnPaint drew.
    QImage image = d.Widget()->grab().toImage();
    EXPECT_EQ(QColor(128, 128, 128), image.pixelColor(image.width() / 2, 10));
    EXPECT_EQ(QColor(0, 0, 0), image.pixelColor(image.width() / 2, 19));  // bottom edge excluded: row 19
    EXPECT_EQ(QColor(0, 0, 0), image.pixelColor(0, 10));
    EXPECT_NE(QColor(128, 128, 128), image.pixelColor(image.width() / 2, 20));

    HDC dc = GetDC(&d);
    TEXTMETRICA metrics{};
    ASSERT_TRUE(GetTextMetricsA(dc, &metrics));
    QFontMetrics font(d.Widget()->font());
    EXPECT_EQ(LineHeight(font), metrics.tmHeight);
    EXPECT_EQ(AverageCharWidth(font), metrics.tmAveCharWidth);
    EXPECT_GE(metrics.tmExternalLeading, 0);
    ReleaseDC(&d, dc);
    d.EndDialog(IDOK);
  });
  dlg.DoModal();
}

TEST_F(WindowLayerTest, IconsComeFromTheRegisteredImagesAtTheAskedSize) {
  QImage large(32, 32, QImage::Format_ARGB32);
  large.fill(Qt::red);
  QImage small(16, 16, QImage::Format_ARGB32);
  small.fill(Qt::blue);
  // Both sizes share one id, and their colours tell which image an icon was made from: red for 32,
  // blue for 16.
  RegisterIconImage(9128, large);
  RegisterIconImage(9128, small);
  HICON shared = LoadIcon(9128);
  ASSERT_NE(nullptr, shared);
  EXPECT_EQ(shared, LoadIcon(9128));
  HICON fresh = LoadImageA(nullptr, 9128, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
  ASSERT_NE(nullptr, fresh);
  EXPECT_EQ(QColor(Qt::blue), QIconOf(fresh).pixmap(16, 16).toImage().pixelColor(8, 8));
  EXPECT_EQ(QColor(Qt::red), QIconOf(shared).pixmap(32, 32).toImage().pixelColor(8, 8));
  // Copied before the original is destroyed, to show that the copy keeps its picture on its own.
  HICON copy = CopyIcon(fresh);
  EXPECT_TRUE(DestroyIcon(fresh));
  EXPECT_EQ(QColor(Qt::blue), QIconOf(copy).pixmap(16, 16).toImage().pixelColor(8, 8));
  EXPECT_TRUE(DestroyIcon(copy));
  EXPECT_TRUE(DestroyIcon(shared));  // a shared icon stays
  EXPECT_EQ(shared, LoadIcon(9128));
  EXPECT_EQ(nullptr, LoadIcon(9999));
}

}  // namespace
