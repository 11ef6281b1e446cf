// Edits: a single-line edit that keeps to its width, GetLine, and a multi-line edit that
// keeps to its height.
#include "window_layer_fixture.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QString>
#include <QTest>

#include <string>
#include <vector>

namespace {

using namespace window_layer_test;

TEST_F(WindowLayerTest, ASingleLineEditWithoutAutoScrollTakesNoMoreThanFitsItsWidth) {
  WithControls([](ControlsDlg& d) {
    std::string typed(60, 'M');
    QTest::keyClicks(d.description.Widget(), QString::fromStdString(typed));
    QTest::keyClicks(d.message2.Widget(), QString::fromStdString(typed));
    std::string limited, scrolled;
    d.description.GetWindowText(limited);
    d.message2.GetWindowText(scrolled);
    EXPECT_GT(limited.size(), 0u);
    EXPECT_LT(limited.size(), typed.size());
    auto* edit = static_cast<QLineEdit*>(d.description.Widget());
    EXPECT_LE(edit->fontMetrics().horizontalAdvance(edit->text()), edit->width());
    EXPECT_EQ(typed, scrolled);

    // The program's own text is not limited; GetLine copies at most the buffer's size and
    // never half a character.
    d.description.SetWindowText("Grüße aus Köln, sehr lange Zeile");
    char buffer[64];
    int n = d.description.GetLine(0, buffer, sizeof buffer);
    EXPECT_EQ("Grüße aus Köln, sehr lange Zeile", std::string(buffer, static_cast<std::size_t>(n)));
    n = d.description.GetLine(0, buffer, 3);  // "Gr", and the two bytes of "ü" do not fit
    EXPECT_EQ("Gr", std::string(buffer, static_cast<std::size_t>(n)));

    // A multi-line edit wraps and takes no more lines than fit; Enter is not a line break.
    QString words;
    for (int i = 0; i < 80; ++i) words += QStringLiteral("word ");
    QTest::keyClicks(d.commandLine.Widget(), QStringLiteral("a"));
    QTest::keyClick(d.commandLine.Widget(), Qt::Key_Return);
    QTest::keyClicks(d.commandLine.Widget(), words);
    std::string wrapped;
    d.commandLine.GetWindowText(wrapped);
    EXPECT_EQ(0u, wrapped.find("aword word"));
    EXPECT_LT(wrapped.size(), static_cast<std::size_t>(words.size()));
    EXPECT_EQ(1, d.commandLine.GetLineCount());
  });
}

}  // namespace
