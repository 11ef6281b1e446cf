// Device contexts, text metrics, stock brushes and pens, icons: what the windows draw and
// measure with. A device context holds the font of its window and, while the window paints, a
// QPainter on it; outside painting the drawing calls do nothing and the metrics still work.
#pragma once

#include "platform/win_types.h"

#include <QFont>
#include <QIcon>
#include <QImage>

#include <memory>

class CWnd;
class QPainter;
class QWidget;
class QFontMetrics;
using HWND = CWnd*;

struct POINT {
  LONG x;
  LONG y;
};

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};

// A RECT with the two measures that window code asks of it most.
struct CRect : RECT {
  CRect() : RECT{0, 0, 0, 0} {}
  CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  CRect(const RECT& r) : RECT(r) {}  // NOLINT: converts like the framework's rectangle
  int Width() const { return right - left; }
  int Height() const { return bottom - top; }
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
};

// Text metrics of a device context's font, in pixels.
struct TEXTMETRICA {
  LONG tmHeight;  // a line of text: ascent + descent, rounded up
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;  // always 0 here: the font's height holds no leading of its own
  LONG tmExternalLeading;  // the font's line spacing beyond its height
  LONG tmAveCharWidth;     // width of "A".."Z" "a".."z" / 52, rounded
  LONG tmMaxCharWidth;
};

// Average character width as the dialog units use it: the width of the 52 letters / 52,
// rounded to the nearest pixel.
int AverageCharWidth(const QFontMetrics& metrics);
// The height of a line of text as Qt lays it out: the font's ascent and descent, rounded up
// (QFontMetrics::height() rounds each and can come a pixel short of the line).
int LineHeight(const QFontMetrics& metrics);

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;

// A brush or a pen; stock objects live for the whole process and are never freed.
struct GdiObject {
  enum Kind { Brush, Pen } kind;
  bool null;  // the null brush or pen draws nothing
  QColor color;
};
using HGDIOBJ = const GdiObject*;
using HBRUSH = HGDIOBJ;
using HPEN = HGDIOBJ;

HGDIOBJ GetStockObject(int object);

// Icons. Images are registered by resource id (res/ does it at start-up); a loaded icon is a
// handle that the caller destroys unless it came from LoadIcon, which gives a shared one.
struct IconObject {
  QIcon icon;
  int width;  // the size it was loaded at
  int height;
  bool shared;
};
using HICON = IconObject*;

constexpr UINT IMAGE_ICON = 1;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr int ICON_SMALL = 0;
constexpr int ICON_BIG = 1;

// Adds one image (one size) to icon resource id.
void RegisterIconImage(UINT id, const QImage& image);
// The shared icon of resource id at the system's large icon size; nullptr when unknown.
HICON LoadIcon(UINT id);
// A fresh icon of resource id at cx by cy pixels (type IMAGE_ICON); nullptr when unknown.
HICON LoadImageA(void* instance, UINT id, UINT type, int cx, int cy, UINT flags);
HICON CopyIcon(HICON icon);
// Frees a loaded or copied icon; a shared icon stays.
BOOL DestroyIcon(HICON icon);
// The image of an icon for Qt's own users (window icons, the notification area).
QIcon QIconOf(HICON icon);

// A device context. HDC is a pointer to it.
class CDC;
using HDC = CDC*;

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
};

class CDC {
public:
  // A context measuring and drawing with this font; painter may be null (nothing is drawn).
  explicit CDC(const QFont& font = QFont(), QPainter* painter = nullptr);
  virtual ~CDC();
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC GetSafeHdc() { return this; }
  const QFont& Font() const { return font_; }

  BOOL GetTextMetrics(TEXTMETRICA* metrics) const;
  // Returns the object it replaces (of the same kind).
  HGDIOBJ SelectObject(HGDIOBJ object);
  HGDIOBJ SelectStockObject(int object);
  // Fills left..right-1, top..bottom-1 with the brush.
  void FillRect(const RECT* rect, HBRUSH brush);
  // Fills with the selected brush and outlines with the selected pen, right and bottom edge
  // excluded, as the platform's rectangle does.
  BOOL Rectangle(int left, int top, int right, int bottom);
  BOOL DrawIcon(int x, int y, HICON icon);

protected:
  void SetPainter(QPainter* painter) { painter_ = painter; }

private:
  QFont font_;
  QPainter* painter_;
  HGDIOBJ brush_;
  HGDIOBJ pen_;
};

// Painting a window: only inside the window's WM_PAINT (sent from its paint event) is there a
// painter; elsewhere the context draws nothing.
class CPaintDC : public CDC {
public:
  explicit CPaintDC(CWnd* window);
  ~CPaintDC() override;
  PAINTSTRUCT m_ps;

private:
  std::unique_ptr<QPainter> ownPainter_;
};

// A window's context for measuring, with the window's font (the font its text is drawn in).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* metrics);
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);
