// The accessible interfaces of the layer's windows and up-down controls.
#include "platform/accessibility.h"

#include "platform/messages.h"
#include "platform/up_down.h"
#include "platform/window.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QDialog>
#include <QWidget>

#include <algorithm>

namespace {

// A dialog of the layer, or the main window, in its role.
class WindowAccessible : public QAccessibleWidget {
public:
  WindowAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}
};

// An up-down control: a spin button over the position that its messages give.
class SpinAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  explicit SpinAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::SpinBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // Named as its field is: the field's own name or its label's.
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      if (QWidget* buddy = Buddy()) {
        if (!buddy->accessibleName().isEmpty()) return buddy->accessibleName();
        if (QAccessibleInterface* field = QAccessible::queryAccessibleInterface(buddy))
          return field->text(QAccessible::Name);
      }
    }
    return QAccessibleWidget::text(t);
  }

  QVariant currentValue() const override {
    return static_cast<short>(LOWORD(static_cast<WPARAM>(Window()->SendMessage(UDM_GETPOS))));
  }
  void setCurrentValue(const QVariant& value) override {
    Window()->SendMessage(UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(value.toInt()), 0));
  }
  QVariant maximumValue() const override {
    const auto [lower, upper] = Range();
    return std::max(lower, upper);
  }
  QVariant minimumValue() const override {
    const auto [lower, upper] = Range();
    return std::min(lower, upper);
  }
  QVariant minimumStepSize() const override { return 1; }

private:
  CWnd* Window() const { return CWnd::FromWidget(widget()); }
  QWidget* Buddy() const {
    auto* buddy = reinterpret_cast<CWnd*>(Window()->SendMessage(UDM_GETBUDDY));
    return buddy ? buddy->Widget() : nullptr;
  }
  std::pair<int, int> Range() const {
    const auto range = static_cast<WPARAM>(Window()->SendMessage(UDM_GETRANGE));
    return {static_cast<short>(HIWORD(range)), static_cast<short>(LOWORD(range))};
  }
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
  auto* widget = qobject_cast<QWidget*>(object);
  if (!widget || qobject_cast<QDialog*>(widget)) return nullptr;
  CWnd* window = CWnd::FromWidget(widget);
  if (!window || window->Widget() != widget) return nullptr;
  if (widget->isWindow())
    return new WindowAccessible(widget, window == AfxGetMainWnd() ? QAccessible::Window : QAccessible::Dialog);
  if (widget->property(kUpDownProperty).toBool()) return new SpinAccessible(widget);
  return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
  static bool installed = false;
  if (installed) return;
  QAccessible::installFactory(Factory);
  installed = true;
}
