// Windows and messages (stub bodies while the layer is built).
#include "platform/window.h"

#include <QBasicTimer>
#include <QObject>
#include <QWidget>

MessageMap::MessageMap(std::initializer_list<MessageMapEntry> entries) : base_(nullptr), entries_(entries) {}
MessageMap::MessageMap(const MessageMap& base, std::initializer_list<MessageMapEntry> entries)
    : base_(&base), entries_(entries) {}
const MessageMapEntry* MessageMap::Find(UINT, WPARAM, LPARAM) const { return nullptr; }

CWnd::CWnd() : m_hWnd(nullptr), ownsWidget_(false), owner_(nullptr), bigIcon_(nullptr), smallIcon_(nullptr) {}
CWnd::~CWnd() = default;
BOOL CWnd::Create(const char*, CWnd*) { return FALSE; }
BOOL CWnd::DestroyWindow() { return FALSE; }
QWidget* CWnd::Widget() const { return widget_; }
const MessageMap& CWnd::GetMessageMap() const { static const MessageMap map = {}; return map; }
LRESULT CWnd::SendMessage(UINT m, WPARAM w, LPARAM l) { return WindowProc(m, w, l); }
BOOL CWnd::PostMessage(UINT, WPARAM, LPARAM) { return FALSE; }
LRESULT CWnd::SendDlgItemMessage(int, UINT, WPARAM, LPARAM) { return 0; }
LRESULT CWnd::WindowProc(UINT m, WPARAM w, LPARAM l) { return DefWindowProc(m, w, l); }
LRESULT CWnd::Default() { return 0; }
void CWnd::SetWindowText(const char*) {}
int CWnd::GetWindowText(char* b, int s) const { if (b && s > 0) b[0] = 0; return 0; }
void CWnd::GetWindowText(std::string& t) const { t.clear(); }
int CWnd::GetWindowTextLength() const { return 0; }
BOOL CWnd::EnableWindow(BOOL) { return FALSE; }
BOOL CWnd::IsWindowEnabled() const { return FALSE; }
BOOL CWnd::ShowWindow(int) { return FALSE; }
BOOL CWnd::IsWindowVisible() const { return FALSE; }
BOOL CWnd::IsIconic() const { return FALSE; }
BOOL CWnd::BringWindowToTop() { return FALSE; }
void CWnd::MoveWindow(int, int, int, int, BOOL) {}
void CWnd::MoveWindow(const RECT*, BOOL) {}
void CWnd::GetClientRect(RECT* r) const { *r = RECT{0, 0, 0, 0}; }
void CWnd::GetWindowRect(RECT* r) const { *r = RECT{0, 0, 0, 0}; }
CWnd* CWnd::SetFocus() { return nullptr; }
CWnd* CWnd::GetFocus() { return nullptr; }
void CWnd::Invalidate(BOOL) {}
void CWnd::UpdateWindow() {}
CWnd* CWnd::GetDlgItem(int) const { return nullptr; }
int CWnd::GetDlgCtrlID() const { return 0; }
void CWnd::CheckRadioButton(int, int, int) {}
UINT CWnd::IsDlgButtonChecked(int) const { return 0; }
CWnd* CWnd::GetParent() const { return nullptr; }
CWnd* CWnd::GetOwner() const { return owner_; }
void CWnd::SetOwner(CWnd* o) { owner_ = o; }
CWnd* CWnd::GetLastActivePopup() const { return const_cast<CWnd*>(this); }
CWnd* CWnd::GetTopLevelParent() const { return const_cast<CWnd*>(this); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT, void*) { return id; }
BOOL CWnd::KillTimer(UINT_PTR) { return FALSE; }
HICON CWnd::SetIcon(HICON i, BOOL big) { HICON& s = big ? bigIcon_ : smallIcon_; HICON o = s; s = i; return o; }
HICON CWnd::GetIcon(BOOL big) const { return big ? bigIcon_ : smallIcon_; }
CMenu* CWnd::GetSystemMenu(BOOL) { if (!systemMenu_) systemMenu_ = std::make_unique<CMenu>(); return systemMenu_.get(); }
CDC* CWnd::GetDC() { return ::GetDC(this); }
int CWnd::ReleaseDC(CDC* dc) { return ::ReleaseDC(this, dc); }
void CWnd::OnSysCommand(UINT c, LPARAM l) { DefWindowProc(WM_SYSCOMMAND, c, l); }
void CWnd::OnTimer(UINT id) { DefWindowProc(WM_TIMER, id, 0); }
void CWnd::OnDestroy() { DefWindowProc(WM_DESTROY, 0, 0); }
void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }
void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(DefWindowProc(WM_QUERYENDSESSION, 0, 0)); }
void CWnd::Attach(QWidget* w, bool owned) { widget_ = w; ownsWidget_ = owned; m_hWnd = this; }
void CWnd::Detach() { widget_ = nullptr; m_hWnd = nullptr; }
CWnd* CWnd::FromWidget(const QWidget*) { return nullptr; }
LRESULT CWnd::DefWindowProc(UINT, WPARAM, LPARAM) { return 0; }
void CWnd::OnWidgetDestroyed() {}
void CWnd::DeliverTimer(int) {}
void CWnd::KillAllTimers() {}

BOOL CMenu::AppendMenu(UINT f, UINT_PTR id, const char* t) { items_.push_back({f, static_cast<UINT>(id), t ? t : ""}); return TRUE; }
int CMenu::GetMenuItemCount() const { return static_cast<int>(items_.size()); }
UINT CMenu::GetMenuItemID(int p) const { return items_.at(static_cast<std::size_t>(p)).id; }

BOOL IsWindow(HWND w) { return w != nullptr; }
LRESULT SendMessageA(HWND w, UINT m, WPARAM wp, LPARAM lp) { return w ? w->SendMessage(m, wp, lp) : 0; }
BOOL PostMessageA(HWND w, UINT m, WPARAM wp, LPARAM lp) { return w ? w->PostMessage(m, wp, lp) : FALSE; }
UINT_PTR SetTimer(HWND w, UINT_PTR id, UINT e, void* u) { return w ? w->SetTimer(id, e, u) : 0; }
BOOL KillTimer(HWND w, UINT_PTR id) { return w ? w->KillTimer(id) : FALSE; }
BOOL ShowWindow(HWND w, int c) { return w ? w->ShowWindow(c) : FALSE; }
BOOL IsWindowVisible(HWND w) { return w ? w->IsWindowVisible() : FALSE; }
BOOL IsIconic(HWND w) { return w ? w->IsIconic() : FALSE; }
BOOL BringWindowToTop(HWND w) { return w ? w->BringWindowToTop() : FALSE; }
BOOL SetForegroundWindow(HWND w) { return BringWindowToTop(w); }
HWND GetLastActivePopup(HWND w) { return w ? w->GetLastActivePopup() : nullptr; }
HWND GetWindow(HWND w, UINT) { return w ? w->GetOwner() : nullptr; }
BOOL EnableWindow(HWND w, BOOL e) { return w ? w->EnableWindow(e) : FALSE; }
BOOL SetWindowTextA(HWND w, const char* t) { if (!w) return FALSE; w->SetWindowText(t); return TRUE; }
int GetWindowTextA(HWND w, char* b, int s) { return w ? w->GetWindowText(b, s) : 0; }
BOOL MoveWindow(HWND w, int x, int y, int cx, int cy, BOOL r) { if (!w) return FALSE; w->MoveWindow(x, y, cx, cy, r); return TRUE; }
BOOL GetClientRect(HWND w, RECT* r) { if (!w) return FALSE; w->GetClientRect(r); return TRUE; }
BOOL GetWindowRect(HWND w, RECT* r) { if (!w) return FALSE; w->GetWindowRect(r); return TRUE; }
HWND GetDlgItem(HWND d, int id) { return d ? d->GetDlgItem(id) : nullptr; }
HWND SetFocus(HWND w) { return w ? w->SetFocus() : nullptr; }
HWND FindWindowA(const char*, const char*) { return nullptr; }
int GetSystemMetrics(int) { return 0; }
BOOL MessageBeep(UINT) { return TRUE; }
