// Message maps: each window class has a static table of entries built with the Map... helpers
// below; SendMessageA looks the message up in the map of the window's class, then in the maps
// that it chains to (its base classes), and gives it to the window's default processing
// (DefWindowProc) when no entry takes it. A handler calls Default() for the default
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
#include "platform/win_types.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

class CWnd;
using HWND = CWnd*;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;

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
MessageMapEntry MapDestroy(void (T::*handler)()) {
  return MapVoid(WM_DESTROY, handler);
}
template <class T>
MessageMapEntry MapPaint(void (T::*handler)()) {
  return MapVoid(WM_PAINT, handler);
}
template <class T>
MessageMapEntry MapClose(void (T::*handler)()) {
  return MapVoid(WM_CLOSE, handler);
}
template <class T>
MessageMapEntry MapQueryDragIcon(HICON (T::*handler)()) {
  return {WM_QUERYDRAGICON, 0, 0, [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT {
            return reinterpret_cast<LRESULT>((static_cast<T&>(w).*handler)());
          }};
}
template <class T>
MessageMapEntry MapQueryEndSession(BOOL (T::*handler)()) {
  return {WM_QUERYENDSESSION, 0, 0,
          [handler](CWnd& w, WPARAM, LPARAM) -> LRESULT { return (static_cast<T&>(w).*handler)(); }};
}
// Any message, with its parameters and result as they are.
template <class T>
MessageMapEntry MapMessage(UINT message, LRESULT (T::*handler)(WPARAM, LPARAM)) {
  return {message, 0, 0,
          [handler](CWnd& w, WPARAM wp, LPARAM lp) -> LRESULT { return (static_cast<T&>(w).*handler)(wp, lp); }};
}
