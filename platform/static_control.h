// Static texts and icons, with their style bits, and the wrapper CStatic.
#pragma once

#include "platform/window.h"

// The window class name of static controls in a dialog template.
inline constexpr const char* WC_STATIC = "Static";

constexpr int IDC_STATIC = -1;

// Static styles.
constexpr DWORD SS_LEFT = 0x0;
constexpr DWORD SS_CENTER = 0x1;
constexpr DWORD SS_RIGHT = 0x2;
constexpr DWORD SS_ICON = 0x3;  // the item's text is the icon resource id in decimal
constexpr DWORD SS_TYPEMASK = 0x1F;

class CStatic : public CWnd {
public:
  HICON SetIcon(HICON icon);
};
