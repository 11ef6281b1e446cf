// Buttons: push buttons, check boxes, radio buttons and group boxes, with their style bits and
// messages, and the wrapper CButton that sends those messages.
#pragma once

#include "platform/window.h"

// The window class name of buttons in a dialog template.
inline constexpr const char* WC_BUTTON = "Button";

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

// Button messages.
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT BM_GETSTATE = 0x00F2;
constexpr UINT BM_SETSTATE = 0x00F3;
constexpr UINT BM_SETSTYLE = 0x00F4;

class CButton : public CWnd {
public:
  void SetCheck(int check);
  int GetCheck() const;
  // BS_DEFPUSHBUTTON makes the button its dialog's default (Enter presses it); BS_PUSHBUTTON
  // takes that back.
  void SetButtonStyle(UINT style, BOOL redraw = TRUE);
  UINT GetButtonStyle() const;
};
