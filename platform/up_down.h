// Up-down (spin) controls, with their style bits, messages and notification, and the wrapper
// CSpinButtonCtrl.
#pragma once

#include "platform/window.h"

// The window class name of up-down controls in a dialog template.
inline constexpr const char* UPDOWN_CLASS = "msctls_updown32";

// The property that marks an up-down control's widget (for its accessible interface).
inline constexpr const char* kUpDownProperty = "schedulerUpDown";

// Up-down styles. The buddy is the control before it in the template (UDS_AUTOBUDDY).
constexpr DWORD UDS_WRAP = 0x1;
constexpr DWORD UDS_SETBUDDYINT = 0x2;  // writes the new position into the buddy
constexpr DWORD UDS_ALIGNRIGHT = 0x4;   // sits at the buddy's right edge
constexpr DWORD UDS_AUTOBUDDY = 0x10;
constexpr DWORD UDS_ARROWKEYS = 0x20;  // Up and Down keys in the buddy step it

// Up-down messages. UDM_SETRANGE takes MAKELPARAM(upper, lower); UDM_GETRANGE answers the
// same way; UDM_SETPOS takes MAKELPARAM(position, 0), clamps it into the range and, for a "set
// buddy int" control, writes it into the buddy; UDM_GETPOS answers the position in the low
// word. The default range is 0 to 100.
constexpr UINT UDM_SETRANGE = WM_USER + 101;
constexpr UINT UDM_GETRANGE = WM_USER + 102;
constexpr UINT UDM_SETPOS = WM_USER + 103;
constexpr UINT UDM_GETPOS = WM_USER + 104;
constexpr UINT UDM_SETBUDDY = WM_USER + 105;
constexpr UINT UDM_GETBUDDY = WM_USER + 106;

// Sent as WM_NOTIFY to the parent before the up-down steps; a non-zero result stops the step.
constexpr UINT UDN_FIRST = 0U - 721U;
constexpr UINT UDN_DELTAPOS = UDN_FIRST - 1;

struct NMUPDOWN {
  NMHDR hdr;
  int iPos;    // the position before the step
  int iDelta;  // +1 up, -1 down; a handler may change it
};

class CSpinButtonCtrl : public CWnd {
public:
  void SetRange(int lower, int upper);
  void GetRange(int& lower, int& upper) const;
  int SetPos(int position);  // returns the former position
  int GetPos() const;
  CWnd* SetBuddy(CWnd* buddy);
  CWnd* GetBuddy() const;
};
