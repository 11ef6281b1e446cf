// Buttons as Qt widgets: push buttons, check boxes, radio buttons and group boxes, their
// messages and notifications, and the wrapper CButton.
#include "platform/button.h"

#include "platform/control_factory.h"
#include "platform/window_internal.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>

#include <utility>

namespace {

// A push button. Whether it is its dialog's default the dialog records: BS_DEFPUSHBUTTON in
// its template style or in BM_SETSTYLE makes it so, and its style shows the bit while it is.
class PushButtonControl : public QPushButton, public ControlWidget {
public:
  PushButtonControl(int id, DWORD style, QWidget* parent)
      : QPushButton(parent), ControlWidget(id, KindAsPushButton(style)) {
    setAutoDefault(false);
    FollowFocus();
    if ((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) SetDefaultButtonOf(parentWidget(), this);
    connect(this, &QPushButton::clicked, this, [this] { SendControlCommand(this, BN_CLICKED); });
  }
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) override {
    switch (message) {
      case BM_SETSTYLE:
        SetStyle((ControlWidget::Style() & ~BS_TYPEMASK) | BS_PUSHBUTTON);
        if ((wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
          SetDefaultButtonOf(parentWidget(), this);
        else if (IsDefault())
          SetDefaultButtonOf(parentWidget(), nullptr);
        *result = 0;
        return true;
      case BM_GETCHECK:
      case BM_SETCHECK: *result = 0; return true;
      default: return false;
    }
  }
  DWORD Style() const override {
    DWORD style = ControlWidget::Style();
    return IsDefault() ? (style & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON : style;
  }
  void SetText(const QString& text) override { setText(text); }
  QString Text() const override { return text(); }
  bool IsPushButton() const override { return true; }
  void Press() override {
    if (isEnabled() && !isHidden()) click();
  }

private:
  bool IsDefault() const { return DefaultButtonOf(parentWidget()) == this; }

  // The default is not kept in the style bits: BS_DEFPUSHBUTTON is stored as BS_PUSHBUTTON.
  static DWORD KindAsPushButton(DWORD style) {
    return (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON ? (style & ~BS_TYPEMASK) | BS_PUSHBUTTON : style;
  }

  // Every change of the focus moves the default mark in the dialogs it leaves and enters.
  static void FollowFocus() {
    static const bool following = [] {
      QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        if (old) RefreshDefaultMarks(old->parentWidget());
        if (now && (!old || now->parentWidget() != old->parentWidget())) RefreshDefaultMarks(now->parentWidget());
      });
      return true;
    }();
    (void)following;
  }
};

// Radio buttons and check boxes. A non-automatic one keeps its check on a click: the click
// only notifies, and the program sets the check.
template <class Base>
class CheckableControl : public Base, public ControlWidget {
public:
  CheckableControl(int id, DWORD style, bool automatic, QWidget* parent)
      : Base(parent), ControlWidget(id, style), automatic_(automatic) {
    Base::setAutoExclusive(false);
    QObject::connect(this, &QAbstractButton::clicked, this, [this] {
      if (walkReached_) *walkReached_ = this;
      SendControlCommand(this, BN_CLICKED);
    });
  }
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) override {
    switch (message) {
      case BM_SETCHECK:
        Base::setChecked(wParam == static_cast<WPARAM>(BST_CHECKED));
        *result = 0;
        return true;
      case BM_GETCHECK: *result = Base::isChecked() ? BST_CHECKED : BST_UNCHECKED; return true;
      case BM_SETSTYLE: *result = 0; return true;
      default: return false;
    }
  }
  void SetText(const QString& text) override { Base::setText(text); }
  QString Text() const override { return Base::text(); }

protected:
  void nextCheckState() override {
    if (automatic_) Base::nextCheckState();
  }
  // The arrow keys move within a radio button's group. The button they reach is clicked, and
  // the focus stays on it even when the click's handler moves it on (to the field the choice
  // opens): that move is for a click or a mnemonic, while the arrows walk the group, so that
  // the next arrow reaches the next button.
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    if (arrow && qobject_cast<QRadioButton*>(this) && event->modifiers() == Qt::NoModifier) {
      QPointer<QWidget> reached;
      QPointer<QWidget>* outer = std::exchange(walkReached_, &reached);
      const bool moved = MoveInRadioGroup(this, key == Qt::Key_Down || key == Qt::Key_Right);
      walkReached_ = outer;
      if (moved) {
        QWidget* window = reached ? reached->window() : nullptr;
        if (window && reached->isVisibleTo(window) && reached->isEnabled() && window->focusWidget() != reached)
          reached->setFocus(Qt::TabFocusReason);
        return;
      }
    }
    Base::keyPressEvent(event);
  }
  // The whole control answers a click, not only its box and label.
  bool hitButton(const QPoint& position) const override { return Base::rect().contains(position); }

private:
  bool automatic_;
  // While the arrow keys walk a radio group: where the button they clicked is noted.
  static inline QPointer<QWidget>* walkReached_ = nullptr;
};

class GroupBoxControl : public QGroupBox, public ControlWidget {
public:
  GroupBoxControl(int id, DWORD style, QWidget* parent) : QGroupBox(parent), ControlWidget(id, style) {
    setFocusPolicy(Qt::NoFocus);
  }
  bool HandleMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return false; }
  void SetText(const QString& text) override { setTitle(text); }
  QString Text() const override { return title(); }
  bool IsGroupBox() const override { return true; }
};

// A radio button tells screen readers it is one: Qt's own interface calls a checkable button
// that is not auto-exclusive a check box, and the program's radio buttons are not, since the
// program sets their checks itself.
class RadioButtonAccessible : public QAccessibleWidget {
public:
  explicit RadioButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {
    addControllingSignal(QStringLiteral("clicked(bool)"));
  }
  QAbstractButton* Button() const { return static_cast<QAbstractButton*>(object()); }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) {
      QString name = widget()->accessibleName();
      return name.isEmpty() ? WithoutMnemonics(Button()->text()) : name;
    }
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.checkable = true;
    state.checked = Button()->isChecked();
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& action) override {
    if (action == pressAction() && Button()->isEnabled()) Button()->click();
  }
};

QAccessibleInterface* ControlAccessibleFactory(const QString& className, QObject* object) {
  if (className == QLatin1String("QRadioButton") && dynamic_cast<ControlWidget*>(object))
    return new RadioButtonAccessible(static_cast<QAbstractButton*>(static_cast<QRadioButton*>(object)));
  return nullptr;
}

QWidget* NewRadioButton(int id, DWORD style, bool automatic, QWidget* parent) {
  InstallRadioButtonAccessible();
  return new CheckableControl<QRadioButton>(id, style, automatic, parent);
}

}  // namespace

void InstallRadioButtonAccessible() {
  static const bool accessible = [] {
    QAccessible::installFactory(ControlAccessibleFactory);
    return true;
  }();
  (void)accessible;
}

QWidget* MakePushButton(int id, DWORD style, QWidget* parent) { return new PushButtonControl(id, style, parent); }
QWidget* MakeCheckBox(int id, DWORD style, QWidget* parent) {
  return new CheckableControl<QCheckBox>(id, style, false, parent);
}
QWidget* MakeAutoCheckBox(int id, DWORD style, QWidget* parent) {
  return new CheckableControl<QCheckBox>(id, style, true, parent);
}
QWidget* MakeRadioButton(int id, DWORD style, QWidget* parent) { return NewRadioButton(id, style, false, parent); }
QWidget* MakeAutoRadioButton(int id, DWORD style, QWidget* parent) { return NewRadioButton(id, style, true, parent); }
QWidget* MakeGroupBox(int id, DWORD style, QWidget* parent) { return new GroupBoxControl(id, style, parent); }

void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
int CButton::GetCheck() const { return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK)); }
void CButton::SetButtonStyle(UINT style, BOOL redraw) {
  SendMessage(BM_SETSTYLE, style, MAKELPARAM(static_cast<WORD>(redraw), 0));
}
UINT CButton::GetButtonStyle() const {
  ControlWidget* control = AsControl(Widget());
  return control ? (control->Style() & 0xFFFF) : 0;
}
