// Controls of dialogs and their wrappers: buttons, static texts, edits, drop-down lists, list
// boxes and up-down (spin) controls, with the platform's style bits and control messages.
//
// A dialog makes each control of its template; a wrapper object (CButton, CListBox ...) is
// bound to one by DDX_Control and then speaks for it. The wrappers' operations send the
// control messages below, which work the same through SendMessageA on any handle of the
// control.
#pragma once

#include "platform/window.h"

#include <string>
#include <vector>

// Window class names of the controls in a dialog template.
inline constexpr const char* WC_BUTTON = "Button";
inline constexpr const char* WC_STATIC = "Static";
inline constexpr const char* WC_EDIT = "Edit";
inline constexpr const char* WC_COMBOBOX = "ComboBox";
inline constexpr const char* WC_LISTBOX = "ListBox";
inline constexpr const char* UPDOWN_CLASS = "msctls_updown32";

constexpr int IDC_STATIC = -1;

// Button styles (the low four bits are the kind).
constexpr DWORD BS_PUSHBUTTON = 0x0;
constexpr DWORD BS_DEFPUSHBUTTON = 0x1;
constexpr DWORD BS_CHECKBOX = 0x2;
constexpr DWORD BS_AUTOCHECKBOX = 0x3;
constexpr DWORD BS_RADIOBUTTON = 0x4;  // the program sets the check; a click only notifies
constexpr DWORD BS_GROUPBOX = 0x7;
constexpr DWORD BS_AUTORADIOBUTTON = 0x9;
constexpr DWORD BS_TYPEMASK = 0xF;
constexpr int BST_UNCHECKED = 0;
constexpr int BST_CHECKED = 1;

// Static styles.
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;  // the item's text is the icon resource id in decimal
constexpr DWORD SS_TYPEMASK = 0x1F;

// Edit styles. Without ES_AUTOHSCROLL a single-line edit takes no more input than fits its
// width; without ES_AUTOVSCROLL a multi-line edit takes no more lines than fit its height.
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_AUTOVSCROLL = 0x40;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_WANTRETURN = 0x1000;

// Combo box styles.
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_SORT = 0x100;

// List box styles.
constexpr DWORD LBS_NOTIFY = 0x1;
constexpr DWORD LBS_SORT = 0x2;
constexpr DWORD LBS_USETABSTOPS = 0x80;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x100;

// Up-down styles. The buddy is the control before it in the template (UDS_AUTOBUDDY).
constexpr DWORD UDS_WRAP = 0x1;
constexpr DWORD UDS_SETBUDDYINT = 0x2;  // writes the new position into the buddy
constexpr DWORD UDS_ALIGNRIGHT = 0x4;   // sits at the buddy's right edge
constexpr DWORD UDS_AUTOBUDDY = 0x10;
constexpr DWORD UDS_ARROWKEYS = 0x20;   // Up and Down keys in the buddy step it

// Button messages.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;

// Edit messages.
constexpr UINT EM_GETLINE = 0x00C4;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_GETLINECOUNT = 0x00BA;

// Combo box messages.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr LRESULT CB_ERR = -1;

// List box messages.
constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_SETTABSTOPS = 0x0192;
constexpr LRESULT LB_ERR = -1;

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

class CButton : public CWnd {
public:
  void SetCheck(int check);
  int GetCheck() const;
  // BS_DEFPUSHBUTTON makes the button its dialog's default (Enter presses it); BS_PUSHBUTTON
  // takes that back.
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
  UINT GetButtonStyle() const;
};

class CStatic : public CWnd {
public:
  HICON SetIcon(HICON icon);
};

class CEdit : public CWnd {
public:
  // Copies line index (lines end at line breaks) into buffer, at most size bytes, without
  // cutting a character in two; adds a terminator when there is room. Returns the bytes
  // copied.
  int GetLine(int index, char* buffer, int size) const;
  int GetLineCount() const;
  void SetReadOnly(BOOL readOnly = TRUE);
};

class CComboBox : public CWnd {
public:
  int AddString(const char* text);
  int SetCurSel(int index);  // -1 clears the selection; CB_ERR when nothing is selected after
  int GetCurSel() const;     // CB_ERR when none
  int GetCount() const;
  void ResetContent();
  int GetLBText(int index, char* buffer) const;
  void GetLBText(int index, std::string& text) const;
};

class CListBox : public CWnd {
public:
  int AddString(const char* text);
  int DeleteString(UINT index);  // the count left, LB_ERR for a bad index
  int GetCount() const;
  int SetCurSel(int index);  // LB_ERR when the index is no line (also for -1)
  int GetCurSel() const;     // LB_ERR when none
  void ResetContent();
  // Tab stops in dialog units of the list's font from the line's left edge; none: every 32
  // units; one: every that many units.
  BOOL SetTabStops(int count, const int* stops);
  int GetText(int index, char* buffer) const;
  void GetText(int index, std::string& text) const;
  int GetTextLen(int index) const;
  // Where the list draws the tab-separated columns of line index: the x of each column in
  // pixels from the text's left edge.
  std::vector<int> ColumnPositions(int index) const;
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
