// Drop-down lists, with their style bits and messages, and the wrapper CComboBox.
#pragma once

#include "platform/window.h"

#include <string>

// The window class name of drop-down lists in a dialog template.
inline constexpr const char* WC_COMBOBOX = "ComboBox";

// Combo box styles.
constexpr DWORD CBS_DROPDOWNLIST = 0x3;
constexpr DWORD CBS_SORT = 0x100;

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
