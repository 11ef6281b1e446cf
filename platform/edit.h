// Edits, single- and multi-line, with their style bits and messages, and the wrapper CEdit.
#pragma once

#include "platform/window.h"

// The window class name of edits in a dialog template.
inline constexpr const char* WC_EDIT = "Edit";

// Edit styles. Without ES_AUTOHSCROLL a single-line edit takes no more input than fits its
// width; without ES_AUTOVSCROLL a multi-line edit takes no more lines than fit its height.
constexpr DWORD ES_LEFT = 0x0;
constexpr DWORD ES_MULTILINE = 0x4;
constexpr DWORD ES_AUTOVSCROLL = 0x40;
constexpr DWORD ES_AUTOHSCROLL = 0x80;
constexpr DWORD ES_READONLY = 0x800;
constexpr DWORD ES_WANTRETURN = 0x1000;

// Edit messages.
constexpr UINT EM_GETLINE = 0x00C4;
constexpr UINT EM_LIMITTEXT = 0x00C5;
constexpr UINT EM_GETLINECOUNT = 0x00BA;

class CEdit : public CWnd {
public:
  // Copies line index (lines end at line breaks) into buffer, at most size bytes, without
  // cutting a character in two; adds a terminator when there is room. Returns the bytes
  // copied.
  int GetLine(int index, char* buffer, int size) const;
  int GetLineCount() const;
};
