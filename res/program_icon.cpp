/*
 * Produces one picture in two forms: painted into pixmaps of a given size, and written out as SVG
 * text. For the pixmaps, ProgramIcon asks ProgramIconPixmap for each listed size, and DrawIcon
 * does the painting. The SVG repeats the shapes with coordinates of its own and shares only the
 * colours, so a change of shape has to be made in both places.
 */
#include "res/program_icon.h"

#include <QColor>
#include <QIcon>
#include <QPainter>
#include <QPen>
#include <QPixmap>

namespace {

// Sixteen-colour palette, as the icon was designed.
const QColor kPageRed(0xC0, 0x00, 0x00);
const QColor kPageWhite(0xFF, 0xFF, 0xFF);
const QColor kOutline(0x00, 0x00, 0x00);
const QColor kFaceBlue(0x00, 0x00, 0x80);
const QColor kFaceYellow(0xFF, 0xFF, 0x00);

// Later shapes cover earlier ones, so the page, its dots, the clock face and the hands must be
// painted in this order.
void DrawIcon(QPainter& painter, int size) {
  // At size 32 a unit is 2 pixels, so the page starts at (2, 3) and measures 24 by 25 pixels.
  const qreal u = size / 16.0;  // one unit of the 16 by 16 design
  painter.setRenderHint(QPainter::Antialiasing, size > 16);
  // The calendar page: white with a red band at the top.
  QRectF page(1 * u, 1.5 * u, 12 * u, 12.5 * u);
  // Pen widths are in pixels and do not grow with u: above size 16 this outline stays 1.5 pixels
  // wide, which at size 64 is only 0.375 units.
  painter.setPen(QPen(kOutline, size > 16 ? 1.5 : 1.0));
  painter.setBrush(kPageWhite);
  painter.drawRect(page);
  painter.fillRect(QRectF(page.left(), page.top(), page.width(), 3 * u), kPageRed);
  painter.setPen(QPen(kOutline, 1.0));
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column)
      painter.drawPoint(QPointF((2.5 + column * 2.5) * u, (6.5 + row * 2.2) * u));
  // The clock over the lower right corner.
  QRectF face(7.5 * u, 7.5 * u, 8 * u, 8 * u);
  painter.setPen(QPen(kFaceBlue, size > 16 ? 2.0 : 1.0));
  painter.setBrush(kFaceYellow);
  painter.drawEllipse(face);
  QPointF centre = face.center();
  painter.setPen(QPen(kOutline, size > 16 ? 2.0 : 1.0, Qt::SolidLine, Qt::RoundCap));
  // The hands end at 9.3 above the centre and 13.5 to its right, in design units; the SVG path
  // uses the same two numbers.
  painter.drawLine(centre, QPointF(centre.x(), face.top() + 1.8 * u));
  painter.drawLine(centre, QPointF(face.right() - 2.0 * u, centre.y()));
}

}  // namespace

// The design's own units (16 by 16) with the lines of the larger sizes: a page outline of 1.5
// pixels at 32 pixels is 0.75 units, the clock's lines 1 unit.
std::string ProgramIconSvg() {
  auto hex = [](const QColor& colour) { return colour.name().toStdString(); };
  std::string svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\" viewBox=\"0 0 16 16\">\n"
      "  <rect x=\"1\" y=\"1.5\" width=\"12\" height=\"12.5\" fill=\"" +
      hex(kPageWhite) + "\" stroke=\"" + hex(kOutline) +
      "\" stroke-width=\"0.75\"/>\n"
      "  <rect x=\"1\" y=\"1.5\" width=\"12\" height=\"3\" fill=\"" +
      hex(kPageRed) + "\"/>\n";
  // Small circles stand in for the painter's one-pixel points. QString::number writes a decimal
  // point in any locale, as SVG requires, so the second row gets 8.7.
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column)
      svg += "  <circle cx=\"" + QString::number(2.5 + column * 2.5).toStdString() + "\" cy=\"" +
             QString::number(6.5 + row * 2.2).toStdString() + "\" r=\"0.3\" fill=\"" + hex(kOutline) + "\"/>\n";
  // The painter's face, 8 units wide from 7.5, becomes a centre of 11.5 and a radius of 4.
  svg += "  <circle cx=\"11.5\" cy=\"11.5\" r=\"4\" fill=\"" + hex(kFaceYellow) + "\" stroke=\"" + hex(kFaceBlue) +
         "\" stroke-width=\"1\"/>\n"
         "  <path d=\"M11.5 11.5 V9.3 M11.5 11.5 H13.5\" stroke=\"" +
         hex(kOutline) +
         "\" stroke-width=\"1\" stroke-linecap=\"round\" fill=\"none\"/>\n"
         "</svg>\n";
  return svg;
}

QPixmap ProgramIconPixmap(int size) {
  QPixmap pixmap(size, size);
  // A new pixmap has undefined content, so it is cleared before the drawing, which leaves the
  // corners uncovered.
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  DrawIcon(painter, size);
  return pixmap;
}

QIcon ProgramIcon() {
  QIcon icon;
  for (int size : kProgramIconSizes) icon.addPixmap(ProgramIconPixmap(size));
  return icon;
}
