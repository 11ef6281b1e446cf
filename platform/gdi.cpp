// Device contexts, stock objects and icons over QPainter, QFontMetrics and QIcon.
#include "platform/gdi.h"

#include "platform/window.h"
#include "platform/window_internal.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace {

// GetStockObject uses its argument as the index here, so the order must follow the constants in
// gdi.h: BLACK_PEN is 7 and finds the eighth entry. The handles it gives out point into this
// table.
const GdiObject kStockObjects[] = {
    {GdiObject::Brush, false, QColor(255, 255, 255)},  // WHITE_BRUSH
    {GdiObject::Brush, false, QColor(192, 192, 192)},  // LTGRAY_BRUSH
    {GdiObject::Brush, false, QColor(128, 128, 128)},  // GRAY_BRUSH
    {GdiObject::Brush, false, QColor(64, 64, 64)},     // DKGRAY_BRUSH
    {GdiObject::Brush, false, QColor(0, 0, 0)},        // BLACK_BRUSH
    {GdiObject::Brush, true, QColor()},                // NULL_BRUSH
    {GdiObject::Pen, false, QColor(255, 255, 255)},    // WHITE_PEN
    {GdiObject::Pen, false, QColor(0, 0, 0)},          // BLACK_PEN
    {GdiObject::Pen, true, QColor()},                  // NULL_PEN
};

// A local static is built at its first use, so images can be registered whatever the order in
// which static objects are set up.
std::map<UINT, std::vector<QImage>>& IconImages() {
  static std::map<UINT, std::vector<QImage>> images;
  return images;
}

// Holds the one icon per id that LoadIcon gives out. Entries are not removed, and DestroyIcon
// leaves them alone, so these handles stay valid.
std::map<UINT, IconObject*>& SharedIcons() {
  static std::map<UINT, IconObject*> icons;
  return icons;
}

// The registered image that scales best to the size: the smallest one at least that large,
// else the largest.
const QImage* BestImage(const std::vector<QImage>& images, int cx, int cy) {
  const QImage* best = nullptr;
  for (const QImage& image : images) {
    bool fits = image.width() >= cx && image.height() >= cy;
    if (!best) {
      best = &image;
      continue;
    }
    bool bestFits = best->width() >= cx && best->height() >= cy;
    // Asked for 32 by 32 with images of 16, 48 and 64: 16 is taken as the first, 48 replaces it
    // because it fits, and 64 fits too but is wider, so 48 stays. Asked for 100 by 100, none fits
    // and the next line moves up to 64.
    if (fits && (!bestFits || image.width() < best->width())) best = &image;
    if (!fits && !bestFits && image.width() > best->width()) best = &image;
  }
  return best;
}

// The list must not be empty, as BestImage then returns null; MakeIcon checks this before it
// calls.
QPixmap PixmapAt(const std::vector<QImage>& images, int cx, int cy) {
  const QImage* image = BestImage(images, cx, cy);
  return QPixmap::fromImage(
      image->size() == QSize(cx, cy) ? *image : image->scaled(cx, cy, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The icon at its size, and also at twice that or the screen's scale if more (QT_SCALE_FACTOR=2
// draws a 32 by 32 icon with 64 by 64 pixels; a notification area may draw a 16 by 16 icon at
// 22 by 22), each made from the registered image that fits that size best.
IconObject* MakeIcon(UINT id, int cx, int cy, bool shared) {
  auto it = IconImages().find(id);
  if (it == IconImages().end() || it->second.empty()) return nullptr;
  QIcon icon;
  icon.addPixmap(PixmapAt(it->second, cx, cy));
  auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  // A ratio of 1.25 gives 2 and one of 2.5 gives 3. Without a QGuiApplication there is no ratio to
  // ask for, and the factor is 2.
  const int scale = std::max(2, gui ? static_cast<int>(std::ceil(gui->devicePixelRatio())) : 1);
  icon.addPixmap(PixmapAt(it->second, cx * scale, cy * scale));
  return new IconObject{icon, cx, cy, shared};
}

}  // namespace

int AverageCharWidth(const QFontMetrics& metrics) {
  int width = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Adding 26, half of 52, before the division rounds to nearest: a width of 390 (7.5 a letter)
  // gives 416 / 52 = 8, while 389 gives 415 / 52 = 7.
  return (width + 26) / 52;
}

int LineHeight(const QFontMetrics& metrics) { return static_cast<int>(std::ceil(QFontMetricsF(metrics).height())); }

HGDIOBJ GetStockObject(int object) {
  if (object < WHITE_BRUSH || object > NULL_PEN) return nullptr;
  return &kStockObjects[object];
}

// --- Icons ---

void RegisterIconImage(UINT id, const QImage& image) {
  // Null images are dropped here, so BestImage compares only images that have a size.
  if (!image.isNull()) IconImages()[id].push_back(image);
}

HICON LoadIcon(UINT id) {
  auto& shared = SharedIcons();
  auto it = shared.find(id);
  if (it != shared.end()) return it->second;
  int size = GetSystemMetrics(SM_CXICON);
  IconObject* icon = MakeIcon(id, size, size, true);
  // A failed load is not remembered, so an id whose images are registered later can still be
  // loaded. Once an icon is stored, further images for its id no longer change it.
  if (icon) shared[id] = icon;
  return icon;
}

// The instance and the flags are ignored. A width or height of zero or less means the system's
// icon size, and each call makes a new icon that the caller must destroy.
HICON LoadImageA(void*, UINT id, UINT type, int cx, int cy, UINT) {
  if (type != IMAGE_ICON) return nullptr;
  if (cx <= 0) cx = GetSystemMetrics(SM_CXICON);
  if (cy <= 0) cy = GetSystemMetrics(SM_CYICON);
  return MakeIcon(id, cx, cy, false);
}

HICON CopyIcon(HICON icon) {
  if (!icon) return nullptr;
  // The copy is never shared, even when its source is, so it needs its own DestroyIcon.
  return new IconObject{icon->icon, icon->width, icon->height, false};
}

BOOL DestroyIcon(HICON icon) {
  if (!icon) return FALSE;
  // A shared icon is still referenced by SharedIcons, and LoadIcon would hand out a dangling
  // pointer if it were deleted here. The call reports success all the same.
  if (!icon->shared) delete icon;
  return TRUE;
}

QIcon QIconOf(HICON icon) { return icon ? icon->icon : QIcon(); }

// --- CDC ---

CDC::CDC(const QFont& font, QPainter* painter)
    : font_(font), painter_(painter), brush_(GetStockObject(WHITE_BRUSH)), pen_(GetStockObject(BLACK_PEN)) {}

CDC::~CDC() = default;

BOOL CDC::GetTextMetrics(TEXTMETRICA* metrics) const {
  if (!metrics) return FALSE;
  QFontMetrics fm(font_);
  metrics->tmHeight = LineHeight(fm);
  metrics->tmAscent = fm.ascent();
  // Taken from the rounded height instead of fm.descent(), so that ascent and descent add up to
  // exactly tmHeight.
  metrics->tmDescent = metrics->tmHeight - fm.ascent();
  metrics->tmInternalLeading = 0;
  metrics->tmExternalLeading = std::max(0, fm.leading());
  metrics->tmAveCharWidth = AverageCharWidth(fm);
  metrics->tmMaxCharWidth = fm.maxWidth();
  return TRUE;
}

HGDIOBJ CDC::SelectObject(HGDIOBJ object) {
  if (!object) return nullptr;
  // The object's kind picks the slot, so selecting a pen leaves the brush as it was. The former
  // object is returned for the caller to select again later.
  HGDIOBJ& slot = object->kind == GdiObject::Brush ? brush_ : pen_;
  HGDIOBJ former = slot;
  slot = object;
  return former;
}

HGDIOBJ CDC::SelectStockObject(int object) { return SelectObject(GetStockObject(object)); }

void CDC::FillRect(const RECT* rect, HBRUSH brush) {
  if (!painter_ || !rect || !brush || brush->null) return;
  painter_->fillRect(QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top), brush->color);
}

BOOL CDC::Rectangle(int left, int top, int right, int bottom) {
  if (!painter_) return TRUE;
  if (right <= left || bottom <= top) return TRUE;
  // The pen, brush and render hint set below are undone by restore(), so the caller's painter
  // state survives.
  painter_->save();
  painter_->setRenderHint(QPainter::Antialiasing, false);
  if (brush_ && !brush_->null) painter_->fillRect(QRect(left, top, right - left, bottom - top), brush_->color);
  if (pen_ && !pen_->null) {
    // Width 0 is Qt's cosmetic pen: the outline stays one pixel wide under any scaling of the
    // painter.
    painter_->setPen(QPen(pen_->color, 0));
    painter_->setBrush(Qt::NoBrush);
    // drawRect's outline reaches one pixel beyond the given width and height, hence the - 1: for
    // left 0 and right 10 a width of 9 colours columns 0 to 9, the same ones the fill covers.
    painter_->drawRect(QRect(left, top, right - left - 1, bottom - top - 1));
  }
  painter_->restore();
  return TRUE;
}

BOOL CDC::DrawIcon(int x, int y, HICON icon) {
  if (!icon) return FALSE;
  if (!painter_) return TRUE;
  int cx = GetSystemMetrics(SM_CXICON);
  int cy = GetSystemMetrics(SM_CYICON);
  // The icon is drawn at the system's large size, whatever width and height it was loaded at.
  painter_->drawPixmap(x, y, icon->icon.pixmap(cx, cy));
  return TRUE;
}

// --- CPaintDC ---

CPaintDC::CPaintDC(CWnd* window) : CDC(window && window->Widget() ? window->Widget()->font() : QFont()), m_ps{} {
  m_ps.hdc = this;
  QWidget* widget = window ? window->Widget() : nullptr;
  if (!widget) return;
  m_ps.rcPaint = RECT{0, 0, widget->width(), widget->height()};
  // Qt allows a QPainter on a widget only during its paint event. At other times the context keeps
  // a null painter, and its drawing calls do nothing.
  if (IsPaintingNow(widget)) {
    ownPainter_ = std::make_unique<QPainter>(widget);
    ownPainter_->setFont(Font());
    SetPainter(ownPainter_.get());
  }
}

CPaintDC::~CPaintDC() {
  // The base class holds a plain pointer to the painter, so it is cleared before the painter is
  // destroyed.
  SetPainter(nullptr);
  ownPainter_.reset();
}

// --- Functions on handles ---

HDC GetDC(HWND window) {
  // The window is checked before it is dereferenced; one that fails the check gives a context with
  // the default font. The caller owns the result and hands it to ReleaseDC.
  QWidget* widget = IsWindow(window) ? window->Widget() : nullptr;
  return new CDC(widget ? widget->font() : QFont());
}

int ReleaseDC(HWND, HDC dc) {
  // Only contexts from GetDC belong here, since they are made with new; a CPaintDC on the stack
  // must not be passed.
  delete dc;
  return 1;
}

BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) { return dc ? dc->GetTextMetrics(metrics) : FALSE; }
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) { return dc ? dc->SelectObject(object) : nullptr; }

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (!dc) return 0;
  dc->FillRect(rect, brush);
  // The result tells only that there was a context: it is 1 even when a null brush or a missing
  // painter left nothing drawn.
  return 1;
}

BOOL Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return dc ? dc->Rectangle(left, top, right, bottom) : FALSE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return dc ? dc->DrawIcon(x, y, icon) : FALSE; }
