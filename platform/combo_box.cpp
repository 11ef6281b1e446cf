// The drop-down list as a Qt widget, its messages and notification, and the wrapper
// CComboBox.
#include "platform/combo_box.h"

#include "platform/control_factory.h"
#include "platform/window_internal.h"

#include <QComboBox>

#include <vector>

namespace {

// The list's items and selection live in QComboBox; HandleMessage translates the CB_ messages that
// CComboBox sends into calls on it.
class ComboBoxControl : public QComboBox, public ControlWidget {
public:
  ComboBoxControl(int id, DWORD style, QWidget* parent) : QComboBox(parent), ControlWidget(id, style) {
    setEditable(false);
    // Only the user's choice notifies; a selection set by the program does not.
    connect(this, QOverload<int>::of(&QComboBox::activated), this, [this] { SendControlCommand(this, CBN_SELCHANGE); });
  }
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    switch (message) {
      case CB_ADDSTRING: *result = Insert(-1, FromUtf8(TextParam(lParam))); return true;
      case CB_INSERTSTRING: *result = Insert(IndexParam(wParam), FromUtf8(TextParam(lParam))); return true;
      case CB_DELETESTRING:
        // With three items only 0 to 2 pass; any other index removes nothing. Success returns the
        // number of items left.
        if (IndexParam(wParam) < 0 || IndexParam(wParam) >= count()) {
          *result = CB_ERR;
        } else {
          removeItem(IndexParam(wParam));
          *result = count();
        }
        return true;
      case CB_GETCOUNT: *result = count(); return true;
      case CB_SETCURSEL: {
        // An index out of range clears the selection and returns CB_ERR, so passing -1 to clear it
        // also yields CB_ERR.
        int index = IndexParam(wParam);
        bool valid = index >= 0 && index < count();
        setCurrentIndex(valid ? index : -1);
        *result = valid ? index : CB_ERR;
        return true;
      }
      case CB_GETCURSEL: *result = currentIndex() >= 0 ? currentIndex() : CB_ERR; return true;
      case CB_GETLBTEXT:
        *result = IndexParam(wParam) >= 0 && IndexParam(wParam) < count()
                      ? CopyWhole(itemText(IndexParam(wParam)), lParam)
                      : CB_ERR;
        return true;
      // The length counts UTF-8 bytes without the terminator, not characters: a lone "é" gives 2.
      case CB_GETLBTEXTLEN:
        *result = IndexParam(wParam) >= 0 && IndexParam(wParam) < count()
                      ? static_cast<LRESULT>(ToUtf8(itemText(IndexParam(wParam))).size())
                      : CB_ERR;
        return true;
      case CB_RESETCONTENT:
        clear();
        *result = 0;
        return true;
      default: return false;
    }
  }
  // CreateDialogControl gives every control its template text; here it is dropped, because the
  // shown text is the selected item's.
  void SetText(const QString&) override {}
  QString Text() const override { return currentText(); }
  // The template's height includes the dropped list; the box itself is one line.
  int HeightFor(int templateHeight) const override { return templateHeight > 0 ? sizeHint().height() : templateHeight; }

private:
  // Returns the index where the item really lands. With CBS_SORT the index passed in is replaced
  // by the place after the last leading item not greater than the text, ignoring case: "b" into A,
  // B, C lands at 2, behind its equal. Otherwise an index outside 0 to count() appends, which is
  // how the -1 of CB_ADDSTRING works.
  int Insert(int index, const QString& text) {
    // Read before the insertion, which may itself change the selection.
    int selected = currentIndex();
    if (Style() & CBS_SORT) {
      index = 0;
      while (index < count() && QString::compare(itemText(index), text, Qt::CaseInsensitive) <= 0) ++index;
    } else if (index < 0 || index > count()) {
      index = count();
    }
    insertItem(index, text);
    // Adding an item never selects it (an empty list would otherwise select its first item).
    if (selected < 0) setCurrentIndex(-1);
    return index;
  }
};

}  // namespace

QWidget* MakeComboBox(int id, DWORD style, QWidget* parent) { return new ComboBoxControl(id, style, parent); }

// In a sorted list the returned index need not be the last one, so use it rather than GetCount() -
// 1.
int CComboBox::AddString(const char* text) {
  return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CComboBox::SetCurSel(int index) {
  return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(index))));
}
int CComboBox::GetCurSel() const { return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETCURSEL)); }
int CComboBox::GetCount() const { return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETCOUNT)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
// No buffer size travels with the message: the caller must provide room for the whole text and its
// terminator.
int CComboBox::GetLBText(int index, char* buffer) const {
  return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index),
                                                                    reinterpret_cast<LPARAM>(buffer)));
}
// Asks for the length first, then fetches the text into a buffer one byte larger for the
// terminator: a 5-byte item uses 6 bytes and yields a 5-byte string. A bad index leaves the text
// empty.
void CComboBox::GetLBText(int index, std::string& text) const {
  auto* self = const_cast<CComboBox*>(this);
  LRESULT length = self->SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
  text.clear();
  if (length < 0) return;
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  self->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  text.assign(buffer.data(), static_cast<std::size_t>(length));
}
