// Windows and their messages: CWnd over a QWidget, message maps, sent and posted messages,
// window timers, showing and hiding, finding a window by its title.
//
// HWND is CWnd*. Each window class has a message map, a static table of entries built with the
// Map... helpers below; SendMessageA looks the message up in the map of the window's class,
// then in the maps that it chains to (its base classes), and gives it to the window's default
// processing (DefWindowProc) when no entry takes it. A handler calls Default() for the default
// processing of the message it is handling.
//
//   const MessageMap& CMyDlg::GetMessageMap() const {
//     static const MessageMap map = {
//       MapCommand(1000, &CMyDlg::OnNewEvent),
//       MapControl(LBN_DBLCLK, 1006, &CMyDlg::OnListDblClk),
//       MapNotify(UDN_DELTAPOS, 1040, &CMyDlg::OnYearSpin),
//       MapTimer(&CMyDlg::OnTimer),
//       MapMessage(WM_SCHED_REFRESH, &CMyDlg::OnSchedRefresh),
//     };
//     return map;
//   }
//
// A class derived from another class with a map of its own chains to it:
//   static const MessageMap map(CBaseDlg::GetMessageMap(), { ... });
#pragma once

#include "platform/gdi.h"
#include "platform/messages.h"
#include "platform/win_types.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QWidget;
class QObject;
class QBasicTimer;
class CWnd;
class CMenu;
using HWND = CWnd*;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;

constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
  return static_cast<LPARAM>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}
constexpr LONG MAKELONG(WORD low, WORD high) {
  return static_cast<LONG>(static_cast<DWORD>(low) | (static_cast<DWORD>(high) << 16));
}

// More window messages (the basic ones are in win_types.h).
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_KEYDOWN = 0x0100;

// Notification codes of WM_COMMAND (high word of wParam).
constexpr WORD BN_CLICKED = 0;
constexpr WORD CBN_SELCHANGE = 1;
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;

// WM_NOTIFY: lParam points to a record that starts with NMHDR.
struct NMHDR {
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};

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

constexpr UINT GW_OWNER = 4;

// Menus.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

// One entry of a message map. Made by the Map... helpers; code and id are compared for
// WM_COMMAND (notification code and control id) and WM_NOTIFY (NMHDR code and idFrom).
struct MessageMapEntry {
  UINT message;
  UINT code;
  UINT id;
  std::function<LRESULT(CWnd&, WPARAM, LPARAM)> call;
};

class MessageMap {
public:
  MessageMap(std::initializer_list<MessageMapEntry> entries);
  MessageMap(const MessageMap& base, std::initializer_list<MessageMapEntry> entries);
  // The entry that takes the message, looking through this map and then its base maps.
  const MessageMapEntry* Find(UINT message, WPARAM wParam, LPARAM lParam) const;

private:
  const MessageMap* base_;
  std::vector<MessageMapEntry> entries_;
};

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
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  // The map first, then DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default processing of the message being handled (0 outside a handler).
  LRESULT Default();

  // Text (UTF-8).
  void SetWindowText(const char* text);
  int GetWindowText(char* buffer, int size) const;  // returns the length copied
  void GetWindowText(std::string& text) const;
  int GetWindowTextLength() const;

  BOOL EnableWindow(BOOL enable = TRUE);  // returns whether it was disabled before
  BOOL IsWindowEnabled() const;            // its own state, whatever its parent's
  BOOL ShowWindow(int command);  // returns whether the window was visible before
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
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();

  // A dialog's control: the wrapper bound to it, or else the window the dialog made for it,
  // which is of the control's wrapper class (CButton, CEdit, CListBox ...).
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  // Checks button id and clears every other button from first to last.
  void CheckRadioButton(int first, int last, int id);
  UINT IsDlgButtonChecked(int id) const;
  // The parent of a control, or the owner of a top-level window.
  CWnd* GetParent() const;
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
  HICON GetIcon(BOOL bigIcon) const;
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
  std::map<UINT_PTR, std::unique_ptr<QBasicTimer>> timers_;
  std::vector<CurrentMessage> current_;
  std::unique_ptr<CMenu> systemMenu_;
  HICON bigIcon_;
  HICON smallIcon_;
  std::string className_;
};

// The system menu shown on a right click into a window: Restore, Minimize and Close, then the
// items the program appends. Choosing one sends WM_SYSCOMMAND with its id.
class CMenu {
public:
  struct Item {
    UINT flags;
    UINT id;
    std::string text;
  };
  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
  int GetMenuItemCount() const;
  UINT GetMenuItemID(int position) const;  // 0 for a separator
  const std::vector<Item>& Items() const { return items_; }

private:
  std::vector<Item> items_;
};

// Message map helpers, one for each kind of handler.
template <class T>
MessageMapEntry MapCommand(UINT id, void (T::*handler)()) {
  return {WM_COMMAND, BN_CLICKED, id, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(w).*handler)();
            return 0;
          }};
}
// A control's notification by code and id (CBN_SELCHANGE, LBN_SELCHANGE, LBN_DBLCLK).
template <class T>
MessageMapEntry MapControl(WORD code, UINT id, void (T::*handler)()) {
  return {WM_COMMAND, code, id, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(w).*handler)();
            return 0;
          }};
}
// WM_NOTIFY by code and id; the handler stores the message's result.
template <class T>
MessageMapEntry MapNotify(UINT code, UINT id, void (T::*handler)(NMHDR*, LRESULT*)) {
  return {WM_NOTIFY, code, id, [handler](CWnd& w, WPARAM, LPARAM lp) -> LRESULT {
            LRESULT result = 0;
            (static_cast<T&>(w).*handler)(reinterpret_cast<NMHDR*>(lp), &result);
            return result;
          }};
}
template <class T>
MessageMapEntry MapTimer(void (T::*handler)(UINT)) {
  return {WM_TIMER, 0, 0, [handler](CWnd& w, WPARAM wp, LPARAM) -> LRESULT {
            (static_cast<T&>(w).*handler)(static_cast<UINT>(wp));
            return 0;
          }};
}
template <class T>
MessageMapEntry MapSysCommand(void (T::*handler)(UINT, LPARAM)) {
  return {WM_SYSCOMMAND, 0, 0, [handler](CWnd& w, WPARAM wp, LPARAM lp) -> LRESULT {
            (static_cast<T&>(w).*handler)(static_cast<UINT>(wp), lp);
            return 0;
          }};
}
template <class T>
MessageMapEntry MapVoid(UINT message, void (T::*handler)()) {
  return {message, 0, 0, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            (static_cast<T&>(w).*handler)();
            return 0;
          }};
}
template <class T>
MessageMapEntry MapDestroy(void (T::*handler)()) { return MapVoid(WM_DESTROY, handler); }
template <class T>
MessageMapEntry MapPaint(void (T::*handler)()) { return MapVoid(WM_PAINT, handler); }
template <class T>
MessageMapEntry MapClose(void (T::*handler)()) { return MapVoid(WM_CLOSE, handler); }
template <class T>
MessageMapEntry MapQueryDragIcon(HICON (T::*handler)()) {
  return {WM_QUERYDRAGICON, 0, 0, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            return reinterpret_cast<LRESULT>((static_cast<T&>(w).*handler)());
          }};
}
template <class T>
MessageMapEntry MapQueryEndSession(BOOL (T::*handler)()) {
  return {WM_QUERYENDSESSION, 0, 0, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            return (static_cast<T&>(w).*handler)();
          }};
}
// Any message, with its parameters and result as they are.
template <class T>
MessageMapEntry MapMessage(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM)) {
  return {message, 0, 0, [handler](CWnd& w, WPARAM wp, LPARAM lp) -> LRESULT {
            return (static_cast<T&>(w).*handler)(wp, lp);
          }};
}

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
BOOL SetForegroundWindow(HWND window);
HWND GetLastActivePopup(HWND window);
HWND GetWindow(HWND window, UINT command);  // GW_OWNER
BOOL EnableWindow(HWND window, BOOL enable);
BOOL SetWindowTextA(HWND window, const char* text);
int GetWindowTextA(HWND window, char* buffer, int size);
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
