// The items of a window's system menu.
#include "platform/menu.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
  // A separator is stored with id 0 whatever was passed, and null text as an empty string.
  items_.push_back({flags, (flags & MF_SEPARATOR) ? 0U : static_cast<UINT>(id), text ? text : ""});
  return TRUE;
}

int CMenu::GetMenuItemCount() const { return static_cast<int>(items_.size()); }

UINT CMenu::GetMenuItemID(int position) const {
  // A position without an item gives -1 as UINT.
  if (position < 0 || position >= GetMenuItemCount()) return static_cast<UINT>(-1);
  return items_[static_cast<std::size_t>(position)].id;
}
