// Windows and their messages: CWnd over a QWidget, sent and posted messages, window timers,
// showing and hiding, finding a window by its title.
//
// HWND is CWnd*. Each window class has a message map (message_map.h); SendMessageA looks the
// message up in it and gives it to the window's default processing (DefWindowProc) when no
// entry takes it.
#pragma once

#include "platform/gdi.h"
#include "platform/menu.h"
#include "platform/message_map.h"
#include "platform/messages.h"
#include "platform/win_types.h"

#include <QPointer>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QObject;
class WindowTimer;

constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LONG MAKELONG(WORD low, WORD high) {
  return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// System commands not in win_types.h.
constexpr UINT SC_MAXIMIZE = 0xF030;

constexpr int SW_MINIMIZE = 6;

// System metrics.
constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

// Window styles (top-level windows and controls).
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;  // same bit as WS_GROUP: top-level windows only
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;  // same bit as WS_TABSTOP: top-level windows only

class CWnd {
public:
  CWnd();
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  // Creates a plain top-level window (not shown) with this title.
  BOOL Create(const char* title, CWnd* owner = nullptr);
  virtual BOOL DestroyWindow();

  // The window's own handle while it has a widget, else nullptr.
  HWND m_hWnd;
  HWND GetSafeHwnd() const { return m_hWnd; }
  QWidget* Widget() const;

  virtual const MessageMap& GetMessageMap() const;

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // The map first, then DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default processing of the message being handled (0 outside a handler).
  LRESULT Default();

  // Text (UTF-8).
  void SetWindowText(const char* text);
  int GetWindowText(char* buffer, int size) const;  // returns the length copied
  void GetWindowText(std::string& text) const;

  BOOL EnableWindow(BOOL enable = TRUE);  // returns whether it was disabled before
  BOOL IsWindowEnabled() const;           // its own state, whatever its parent's
  BOOL ShowWindow(int command);           // returns whether the window was visible before
  // A top-level window: whether it is shown. A control: whether it would show with its window,
  // that is neither it nor a parent below the top-level window is hidden (so a dialog's
  // controls can be looked at before the dialog shows).
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  BOOL BringWindowToTop();
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT* rect, BOOL repaint = TRUE);
  void GetClientRect(RECT* rect) const;
  // Screen coordinates of the whole window (with its frame, for a top-level window).
  void GetWindowRect(RECT* rect) const;
  CWnd* SetFocus();  // returns the window that had the focus
  // The focus of the active window, or while none is active (nothing shown yet) the control
  // that will have the focus when the most recent window shows.
  static CWnd* GetFocus();

  // A dialog's control: the wrapper bound to it, or else the window the dialog made for it,
  // which is of the control's wrapper class (CButton, CEdit, CListBox ...).
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  // Checks button id and clears every other button from first to last.
  void CheckRadioButton(int first, int last, int id);
  UINT IsDlgButtonChecked(int id) const;
  CWnd* GetOwner() const;
  void SetOwner(CWnd* owner);
  // The most recent visible top-level window owned (directly or through others) by this one,
  // or this window itself.
  CWnd* GetLastActivePopup() const;
  CWnd* GetTopLevelParent() const;

  // Window timers: SetTimer with an id in use restarts it; a timer repeats until killed.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, void* unused = nullptr);
  BOOL KillTimer(UINT_PTR id);

  HICON SetIcon(HICON icon, BOOL bigIcon);
  CMenu* GetSystemMenu(BOOL revert);
  CDC* GetDC();
  int ReleaseDC(CDC* dc);

  // Default handling of the messages the map helpers take, for handlers to call.
  void OnSysCommand(UINT command, LPARAM lParam);
  void OnTimer(UINT id);
  void OnDestroy();
  void OnPaint();
  void OnClose();
  BOOL OnQueryEndSession();

  // Binds this object to a widget (which it does not own) / lets it go.
  void Attach(QWidget* widget, bool owned);
  void Detach();
  // The window of a widget: the object a control is bound to, or the window made for it.
  static CWnd* FromWidget(const QWidget* widget);

  // The window class name that FindWindowA compares ("#32770" for a dialog unless its
  // template names a class).
  const std::string& WindowClassName() const { return className_; }
  void SetWindowClassName(const std::string& name) { className_ = name; }

protected:
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // Called when the widget goes; the window then has no handle.
  virtual void OnWidgetDestroyed();

private:
  friend class WindowCore;
  struct CurrentMessage {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  void DeliverTimer(int qtTimerId);
  void KillAllTimers();

  QPointer<QWidget> widget_;
  bool ownsWidget_;
  CWnd* owner_;
  std::unique_ptr<QObject> core_;  // receives the window's timer and posted-message events
  std::map<UINT_PTR, std::unique_ptr<WindowTimer>> timers_;
  std::vector<CurrentMessage> current_;
  std::unique_ptr<CMenu> systemMenu_;
  HICON bigIcon_;
  HICON smallIcon_;
  std::string className_;
};

// The platform's window functions on handles (SendMessageA and PostMessageA are in
// messages.h). A handle that is not a live window is refused (result 0 or FALSE), as the
// platform does.
BOOL IsWindow(HWND window);
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, void* unused);
BOOL KillTimer(HWND window, UINT_PTR id);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL BringWindowToTop(HWND window);
HWND GetLastActivePopup(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
HWND GetDlgItem(HWND dialog, int id);
HWND SetFocus(HWND window);
// A top-level window of this process by class name and title, each compared exactly when it
// is not null; hidden windows count.
HWND FindWindowA(const char* className, const char* title);
int GetSystemMetrics(int index);
BOOL MessageBeep(UINT type);
