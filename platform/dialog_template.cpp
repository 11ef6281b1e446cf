// The registered dialog templates, the dialogs' fonts and their dialog units.
#include "platform/dialog_template.h"

#include "platform/window_internal.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QString>

#include <map>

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

QFont DialogFont(const std::string& fontName, int pointSize) {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  if (IsSansSerifName(fontName)) {
    font.setFamily(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
  } else {
    font.setFamily(QString::fromStdString(fontName));
  }
  // Qt accepts only point sizes above 0, so zero or less becomes 8.
  font.setPointSize(pointSize > 0 ? pointSize : 8);
  return font;
}

DialogBaseUnits DialogBaseUnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  return DialogBaseUnits{AverageCharWidth(metrics), metrics.height()};
}

RECT DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy) {
  int left = MulDivRounded(x, units.cx, 4);
  int top = MulDivRounded(y, units.cy, 8);
  // Sizes are rounded apart from positions, so equal controls stay equal wherever they stand. With
  // units.cy 13, y 1 and cy 1 give top 2 and bottom 4, though converting 2 units at once gives 3.
  return RECT{left, top, left + MulDivRounded(cx, units.cx, 4), top + MulDivRounded(cy, units.cy, 8)};
}
