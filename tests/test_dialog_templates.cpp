// Dialog templates in dialog units and data exchange: pixels from the font's measures, and
// binding wrappers to the controls.
#include "window_layer_fixture.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace window_layer_test;

// The expected pixels are worked out here from the font's own metrics, so the test holds for
// whatever font the platform substitutes.
TEST_F(WindowLayerTest, TemplatesTurnIntoPixelsByTheFontsAverageWidthAndHeight) {
  QFont font = DialogFont("MS Sans Serif", 8);
  EXPECT_EQ(8, font.pointSize());
  EXPECT_EQ(QFont::SansSerif, font.styleHint());
  QFontMetrics metrics(font);
  // Adding 26, half of the 52 letters, makes the integer division round to the nearest pixel: a
  // total advance of 390 gives 416 / 52 = 8, where plain division gives 7.
  int average = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") + 26) / 52;
  DialogBaseUnits units = DialogBaseUnitsOf(font);
  EXPECT_EQ(average, units.cx);
  EXPECT_EQ(LineHeight(metrics), units.cy);
  // At every size a line of text as Qt lays it out fits the 8 vertical units of a one-line
  // label, though QFontMetrics::height() can come a pixel short of it (14 points).
  for (int points = 8; points <= 16; ++points) {
    QFont sized = font;
    sized.setPointSize(points);
    const QRect line =
        QFontMetrics(sized).boundingRect(QRect(0, 0, 1000, 1000), Qt::AlignLeft | Qt::TextWordWrap, "Day of month");
    EXPECT_LE(line.height(), DialogBaseUnitsOf(sized).cy) << points << " points";
  }

  RecordingDlg dlg;
  SetModalRunHookForTesting([&](CDialog& d) {
    // Rounds to the nearest pixel in the same way: 50 units across at a base of 7 give (350 + 2) /
    // 4 = 88.
    auto px = [&](int du, int base, int div) { return (du * base + div / 2) / div; };
    RECT client;
    d.GetClientRect(&client);
    EXPECT_EQ(px(200, units.cx, 4), client.right);
    EXPECT_EQ(px(120, units.cy, 8), client.bottom);
    QRect cancel = d.GetDlgItem(IDCANCEL)->Widget()->geometry();
    EXPECT_EQ(QRect(px(70, units.cx, 4), px(100, units.cy, 8), px(50, units.cx, 4), px(14, units.cy, 8)), cancel);
    // Four units across and eight down are one base unit each, so left and top must map to exactly
    // cx and cy.
    RECT r{4, 8, 8, 16};
    d.MapDialogRect(&r);
    EXPECT_EQ(units.cx, r.left);
    EXPECT_EQ(units.cy, r.top);
    EXPECT_EQ("Test dialog", std::string(d.Widget()->windowTitle().toUtf8()));
    d.EndDialog(IDOK);
  });
  dlg.DoModal();
}

// The id given to the constructor decides which control is bound to button, so one class serves
// both the working and the failing case. The flag is set after the base class call returns and
// stays false if that call throws.
class BindingDlg : public CDialog {
public:
  explicit BindingDlg(int id) : CDialog(kPlainTemplate), id_(id) {}
  void DoDataExchange(CDataExchange* exchange) override { DDX_Control(exchange, id_, button); }
  CButton button;
  bool initialised = false;
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    initialised = true;
    return TRUE;
  }

private:
  int id_;
};

TEST_F(WindowLayerTest, BindingAMissingControlThrowsAndTheDialogDoesNotOpen) {
  BindingDlg good(IDCANCEL);
  SetModalRunHookForTesting([](CDialog& d) {
    auto& dlg = static_cast<BindingDlg&>(d);
    EXPECT_EQ(dlg.GetDlgItem(IDCANCEL), &dlg.button);
    EXPECT_EQ(IDCANCEL, dlg.button.GetDlgCtrlID());
    // A separate exchange on the open dialog shows the exception itself; through DoModal the same
    // failure is seen only as -1.
    CDataExchange exchange(&d, FALSE);
    CButton stray;
    EXPECT_THROW(DDX_Control(&exchange, 4242, stray), std::runtime_error);
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(IDOK, good.DoModal());
  // The wrapper is a member and outlives the window it was bound to, so it must no longer count as
  // a window once DoModal returns.
  EXPECT_FALSE(IsWindow(&good.button));

  BindingDlg bad(4242);
  bool hookRan = false;
  SetModalRunHookForTesting([&](CDialog&) { hookRan = true; });
  EXPECT_EQ(-1, bad.DoModal());
  EXPECT_FALSE(bad.initialised);
  EXPECT_FALSE(hookRan);
  EXPECT_EQ(nullptr, bad.Widget());
  EXPECT_EQ(nullptr, FindWindowA(nullptr, "Test dialog"));
  EXPECT_EQ(-1, CDialog(4711).DoModal());  // no such template
}

}  // namespace
