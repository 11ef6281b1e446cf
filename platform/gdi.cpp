// Device contexts and icons (stub bodies while the layer is built).
#include "platform/gdi.h"

#include <QFontMetrics>
#include <QPainter>

int AverageCharWidth(const QFontMetrics& metrics) {
  return (metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) + 26) / 52;
}
HGDIOBJ GetStockObject(int) { return nullptr; }
void RegisterIconImage(UINT, const QImage&) {}
HICON LoadIcon(UINT) { return nullptr; }
HICON LoadImageA(void*, UINT, UINT, int, int, UINT) { return nullptr; }
HICON CopyIcon(HICON) { return nullptr; }
BOOL DestroyIcon(HICON) { return TRUE; }
QIcon QIconOf(HICON icon) { return icon ? icon->icon : QIcon(); }
CDC::CDC(const QFont& font, QPainter* painter) : font_(font), painter_(painter), brush_(nullptr), pen_(nullptr) {}
CDC::~CDC() = default;
void CDC::SetFont(const QFont& font) { font_ = font; }
BOOL CDC::GetTextMetrics(TEXTMETRICA* m) const { *m = TEXTMETRICA{}; return TRUE; }
HGDIOBJ CDC::SelectObject(HGDIOBJ o) { HGDIOBJ old = brush_; brush_ = o; return old; }
HGDIOBJ CDC::SelectStockObject(int o) { return SelectObject(GetStockObject(o)); }
void CDC::FillRect(const RECT*, HBRUSH) {}
BOOL CDC::Rectangle(int, int, int, int) { return TRUE; }
BOOL CDC::DrawIcon(int, int, HICON) { return TRUE; }
CPaintDC::CPaintDC(CWnd*) : m_ps{} { m_ps.hdc = this; }
CPaintDC::~CPaintDC() = default;
HDC GetDC(HWND) { return new CDC(); }
int ReleaseDC(HWND, HDC dc) { delete dc; return 1; }
BOOL GetTextMetricsA(HDC dc, TEXTMETRICA* m) { return dc->GetTextMetrics(m); }
HGDIOBJ SelectObject(HDC dc, HGDIOBJ o) { return dc->SelectObject(o); }
int FillRect(HDC dc, const RECT* r, HBRUSH b) { dc->FillRect(r, b); return 1; }
BOOL Rectangle(HDC dc, int l, int t, int r, int b) { return dc->Rectangle(l, t, r, b); }
BOOL DrawIcon(HDC dc, int x, int y, HICON i) { return dc->DrawIcon(x, y, i); }
HDC BeginPaint(HWND, PAINTSTRUCT* p) { p->hdc = new CDC(); return p->hdc; }
BOOL EndPaint(HWND, const PAINTSTRUCT* p) { delete p->hdc; return TRUE; }
