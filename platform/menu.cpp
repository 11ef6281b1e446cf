// The items of a window's system menu, and the menu opened from the keyboard.
#include "platform/menu.h"

#include "platform/window.h"
#include "platform/window_internal.h"

#include <QAbstractItemView>
#include <QWidget>

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
  // A separator gets id 0 whatever id was passed, and null text is stored as an empty string.
  items_.push_back({flags, (flags & MF_SEPARATOR) ? 0U : static_cast<UINT>(id), text ? text : ""});
  return TRUE;
}

int CMenu::GetMenuItemCount() const { return static_cast<int>(items_.size()); }

UINT CMenu::GetMenuItemID(int position) const {
  // A bad position gives 0xFFFFFFFF, which stays distinct from a separator's 0.
  if (position < 0 || position >= GetMenuItemCount()) return static_cast<UINT>(-1);
  return items_[static_cast<std::size_t>(position)].id;
}

void TrackSystemMenuFromKeyboard(HWND window) {
  if (!IsWindow(window)) return;
  QWidget* top = window->Widget();
  QWidget* focused = top->focusWidget();
  QPoint at = top->mapToGlobal(QPoint(0, 0));
  if (focused && focused->window() == top) {
    QRect place = focused->rect();
    QWidget* base = focused;
    auto* view = qobject_cast<QAbstractItemView*>(focused);
    if (view && view->currentIndex().isValid()) {
      // visualRect is in viewport coordinates, so base changes too. A current row scrolled wholly
      // out of view leaves an empty rectangle (left 0, bottom -1), which puts the menu at (4, 0)
      // of the viewport.
      place = view->visualRect(view->currentIndex()).intersected(view->viewport()->rect());
      base = view->viewport();
    }
    at = base->mapToGlobal(QPoint(place.left() + 4, place.bottom() + 1));
  }
  RunSystemMenu(window, at);
}
