// Dialog templates: the dialog and its controls in dialog units, registered by id, and the
// dialog units of a template's font.
#pragma once

#include "platform/gdi.h"
#include "platform/win_types.h"

#include <QFont>

#include <optional>
#include <string>
#include <vector>

// Dialog styles.
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// One control of a template, in the order of a resource script's CONTROL line: text, id,
// window class (WC_BUTTON ... UPDOWN_CLASS), style (WS_VISIBLE, WS_TABSTOP, kind bits ...),
// place and size in dialog units.
struct DialogItemTemplate {
  std::string text;
  int id;
  std::string windowClass;
  DWORD style;
  int x;
  int y;
  int cx;
  int cy;
  // What screen readers call the control where its label does not tell it apart (English,
  // translated in the context "DialogTemplate"); empty: the label's text.
  std::string accessibleName = {};
};

// A dialog: its style, place and size of the client area in dialog units, title, font, an
// optional window class name (FindWindowA finds the window by it) and the controls in tab
// order.
struct DialogTemplate {
  DWORD style;
  DWORD exStyle;
  int x;
  int y;
  int cx;
  int cy;
  std::string title;
  std::string fontName;  // "MS Sans Serif" stands for the system's sans-serif family
  int pointSize;
  std::string windowClass;
  std::vector<DialogItemTemplate> items;
};

void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate);
const DialogTemplate* FindDialogTemplate(UINT id);

// Dialog units: horizontal units are the font's average character width / 4, vertical ones
// its height / 8.
struct DialogBaseUnits {
  int cx;  // average character width in pixels
  int cy;  // character height in pixels: a line of text, rounded up
};
// The desktop's UI font as Qt's platform theme reads it (qt6ct's settings, KDE's kdeglobals,
// GTK's settings ...); none where the theme names no font of the desktop's.
std::optional<QFont> DesktopUiFont();
// The font a template is laid out in: the desktop's UI font, at the template's point size
// where the desktop's is smaller; with no desktop font, the template's own.
QFont DialogFont(const std::string& fontName, int pointSize);
DialogBaseUnits DialogBaseUnitsOf(const QFont& font);
// Dialog units to pixels, rounded to the nearest pixel.
RECT DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);
