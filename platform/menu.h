// The system menu of a window.
#pragma once

#include "platform/message_map.h"
#include "platform/win_types.h"

#include <string>
#include <vector>

// Menus.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_SEPARATOR = 0x0800;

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

// Shows the system menu of window as the keyboard opens it (Shift+F10, the Menu key): at the
// control that has the focus, below the current line of a list, and sends the chosen item's
// WM_SYSCOMMAND. Returns when the menu has closed.
void TrackSystemMenuFromKeyboard(HWND window);
