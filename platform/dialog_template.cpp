// The registered dialog templates, the dialogs' fonts and their dialog units.
#include "platform/dialog_template.h"

#include "platform/window_internal.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QString>

#include <algorithm>
#include <map>
#include <optional>

namespace {

// The one registry behind RegisterDialogTemplate and FindDialogTemplate. It is built on first use,
// so a registration made during another file's static initialisation already finds it constructed.
std::map<UINT, DialogTemplate>& Templates() {
  static std::map<UINT, DialogTemplate> templates;
  return templates;
}

// "MS Sans Serif" and the other sans-serif faces of the templates stand for the system's
// sans-serif family.
bool IsSansSerifName(const std::string& name) {
  QString face = QString::fromStdString(name).toLower();
  // A template that names no font counts as sans-serif too.
  return face.isEmpty() || face.contains(QLatin1String("sans serif")) || face == QLatin1String("helv") ||
         face == QLatin1String("ms shell dlg") || face == QLatin1String("tahoma");
}

}  // namespace

void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate) { Templates()[id] = std::move(dialogTemplate); }

// The pointer stays valid as further ids are registered, since map nodes don't move; registering
// the same id again changes the template it points to.
const DialogTemplate* FindDialogTemplate(UINT id) {
  auto it = Templates().find(id);
  return it == Templates().end() ? nullptr : &it->second;
}

std::optional<QFont> DesktopUiFont() {
  const QFont general = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  // Qt's own stand-in where no theme reads a font of the desktop's (offscreen, a bare X
  // server, a desktop whose settings Qt does not read) is the fontconfig alias at 9 points;
  // a font that a user picks is a real family, never the alias.
  if (general.family() == QLatin1String("Sans Serif") && general.pointSizeF() == 9.0) return std::nullopt;
  return general;
}

QFont DialogFont(const std::string& fontName, int pointSize) {
  const qreal templatePoints = pointSize > 0 ? pointSize : 8;
  const std::optional<QFont> desktop = DesktopUiFont();
  QFont font = desktop ? *desktop : QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (!IsSansSerifName(fontName)) {
    font.setFamily(QString::fromStdString(fontName));
  } else if (!desktop) {
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
  }
  // The desktop's size where it is larger than the template's. Where the desktop asks for less,
  // or names no font, the template's: the layout was drawn for it, and smaller text would only
  // be harder to read. A desktop font set in pixels counts by the points it comes to.
  qreal desktopPoints = 0;
  if (desktop) desktopPoints = desktop->pointSizeF() > 0 ? desktop->pointSizeF() : QFontInfo(*desktop).pointSizeF();
  font.setPointSizeF(std::max(desktopPoints, templatePoints));
  return font;
}

DialogBaseUnits DialogBaseUnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  return DialogBaseUnits{AverageCharWidth(metrics), LineHeight(metrics)};
}

RECT DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
  int left = MulDivRounded(x, units.cx, 4);
  int top = MulDivRounded(y, units.cy, 8);
  // Sizes are rounded apart from positions, so equal controls stay equal wherever they stand. With
  // units.cy 13, y 1 and cy 1 give top 2 and bottom 4, though converting 2 units at once gives 3.
  return RECT{left, top, left + MulDivRounded(cx, units.cx, 4), top + MulDivRounded(cy, units.cy, 8)};
}
