// The table of control kinds and the two ways of making from it: the control widget of a
// template item and the wrapper window bound to it.
#include "platform/control_factory.h"

#include <QCoreApplication>

#include "platform/controls.h"
#include "platform/dialog_template.h"
#include "platform/window_internal.h"

#include <QLabel>
#include <QString>

#include <iterator>

namespace {

// Gives every wrapper class a maker with the same signature, so the table can hold plain function
// pointers.
template <class Wrapper>
std::unique_ptr<CWnd> MakeWindow() {
  return std::make_unique<Wrapper>();
}

// The kind is a number, not a set of flags: BS_AUTORADIOBUTTON (0x9) contains the bit of
// BS_DEFPUSHBUTTON (0x1), so the rows compare the masked value with ==.
DWORD ButtonKind(DWORD style) { return style & BS_TYPEMASK; }

// In order: within a class the first row that takes the style wins, so each class ends with
// the row for its other styles.
const ControlKind kControlKinds[] = {
    {WC_BUTTON, [](DWORD s) { return ButtonKind(s) == BS_PUSHBUTTON || ButtonKind(s) == BS_DEFPUSHBUTTON; },
     MakePushButton, MakeWindow<CButton>},
    {WC_BUTTON, [](DWORD s) { return ButtonKind(s) == BS_CHECKBOX; }, MakeCheckBox, MakeWindow<CButton>},
    {WC_BUTTON, [](DWORD s) { return ButtonKind(s) == BS_AUTOCHECKBOX; }, MakeAutoCheckBox, MakeWindow<CButton>},
    {WC_BUTTON, [](DWORD s) { return ButtonKind(s) == BS_RADIOBUTTON; }, MakeRadioButton, MakeWindow<CButton>},
    {WC_BUTTON, [](DWORD s) { return ButtonKind(s) == BS_AUTORADIOBUTTON; }, MakeAutoRadioButton, MakeWindow<CButton>},
    {WC_BUTTON, [](DWORD s) { return ButtonKind(s) == BS_GROUPBOX; }, MakeGroupBox, MakeWindow<CButton>},
    {WC_BUTTON, nullptr, MakePushButton, MakeWindow<CButton>},
    {WC_STATIC, [](DWORD s) { return (s & SS_TYPEMASK) == SS_ICON; }, MakeStaticIcon, MakeWindow<CStatic>},
    {WC_STATIC, nullptr, MakeStaticText, MakeWindow<CStatic>},
    {WC_EDIT, [](DWORD s) { return (s & ES_MULTILINE) != 0; }, MakeMultiLineEdit, MakeWindow<CEdit>},
    {WC_EDIT, nullptr, MakeLineEdit, MakeWindow<CEdit>},
    {WC_COMBOBOX, nullptr, MakeComboBox, MakeWindow<CComboBox>},
    {WC_LISTBOX, nullptr, MakeListBox, MakeWindow<CListBox>},
    {UPDOWN_CLASS, nullptr, MakeUpDown, MakeWindow<CSpinButtonCtrl>},
    {nullptr, nullptr, MakeStaticText, MakeWindow<CWnd>},
};

bool SameClass(const std::string& a, const char* b) {
  return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

// Widgets that refuse focus, such as group boxes, and labels stay out of the focus order whatever
// the style says. For the others, a missing WS_TABSTOP only makes Tab skip them; a click still
// focuses them.
Qt::FocusPolicy FocusPolicyOf(const QWidget* widget, DWORD style) {
  if (widget->focusPolicy() == Qt::NoFocus || qobject_cast<const QLabel*>(widget)) return Qt::NoFocus;
  return (style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

}  // namespace

// Class names match in any case. A "BUTTON" of kind 0xB fits no specific row and ends at the
// class's row without a style test, a push button; an unknown class ends at the last row, static
// text.
const ControlKind& ControlKindOf(const std::string& windowClass, DWORD style) {
  for (const ControlKind& kind : kControlKinds) {
    if (kind.windowClass && !SameClass(windowClass, kind.windowClass)) continue;
    if (!kind.takesStyle || kind.takesStyle(style)) return kind;
  }
  // The last row accepts everything, so the loop returns before this; it only completes the
  // function.
  return *std::prev(std::end(kControlKinds));
}

QWidget* CreateDialogControl(const DialogItemTemplate& item, QWidget* parent, const DialogBaseUnits& units,
                             QWidget* previous) {
  QWidget* widget = ControlKindOf(item.windowClass, item.style).makeControl(item.id, item.style, parent);
  ControlWidget* control = AsControl(widget);
  RECT place = DialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy);
  widget->setGeometry(place.left, place.top, place.right - place.left, control->HeightFor(place.bottom - place.top));
  widget->setFocusPolicy(FocusPolicyOf(widget, item.style));
  control->SetText(FromUtf8(item.text));
  if (!item.accessibleName.empty()) {
    widget->setAccessibleName(QCoreApplication::translate("DialogTemplate", item.accessibleName.c_str()));
    widget->setProperty(kOwnAccessibleName, true);
  }
  control->Placed(previous);
  if (item.style & WS_DISABLED) widget->setEnabled(false);
  if (!(item.style & WS_VISIBLE)) widget->hide();
  return widget;
}

// Uses the same lookup as CreateDialogControl, so wrapper and widget come from one row. The caller
// owns the wrapper, which is not yet bound to a widget here.
std::unique_ptr<CWnd> CreateControlWindow(const DialogItemTemplate& item) {
  return ControlKindOf(item.windowClass, item.style).makeWindow();
}
