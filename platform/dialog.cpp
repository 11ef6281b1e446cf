// Dialogs from templates: the dialog's widget (keys, tab order, radio groups, the default push
// button), the modal run and data exchange.
#include "platform/dialog.h"

#include "platform/control_factory.h"
#include "platform/window_internal.h"

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace {

std::function<void(CDialog&)>& ModalRunHook() {
  static std::function<void(CDialog&)> hook;
  return hook;
}

bool IsRadio(const QWidget* widget) { return qobject_cast<const QRadioButton*>(widget) != nullptr; }
DWORD StyleOf(const QWidget* widget) {
  ControlWidget* control = AsControl(widget);
  return control ? control->Style() : 0;
}
bool Reachable(const QWidget* widget) { return widget && !widget->isHidden() && widget->isEnabled(); }

// The widget of a dialog: Escape is the Cancel command; Enter presses the focused push button
// or else the default push button, and does nothing when there is neither; F1 is the Help
// command. Tab follows the template's order over the controls with a tab stop, and a group of
// radio buttons (from one with WS_GROUP up to the next control with WS_GROUP) is one stop at
// its checked button, within which the arrow keys move. The widget records the dialog's
// default push button.
class DialogWidget : public WindowWidget {
public:
  using WindowWidget::WindowWidget;

  void AddControl(QWidget* control) { order_.push_back(control); }

  QWidget* DefaultButton() const { return defaultButton_; }
  void SetDefaultButton(QWidget* button) { defaultButton_ = button; }

  // The radio buttons of radio's group in template order.
  std::vector<QWidget*> RadioGroupOf(const QWidget* radio) const {
    std::vector<QWidget*> group;
    int at = IndexOf(radio);
    if (at < 0 || !IsRadio(radio)) return group;
    int first = at;
    while (first > 0 && !(StyleOf(order_[first]) & WS_GROUP) && IsRadio(order_[first - 1])) --first;
    for (int i = first; i < static_cast<int>(order_.size()) && IsRadio(order_[i]); ++i) {
      if (i > first && (StyleOf(order_[i]) & WS_GROUP)) break;
      group.push_back(order_[i]);
    }
    return group;
  }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    CWnd* dialog = CWnd::FromWidget(this);
    if (!dialog || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) {
      WindowWidget::keyPressEvent(event);
      return;
    }
    switch (event->key()) {
      case Qt::Key_Escape:
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                            reinterpret_cast<LPARAM>(dialog->GetDlgItem(IDCANCEL)));
        return;
      case Qt::Key_Return:
      case Qt::Key_Enter: PressDefault(); return;
      case Qt::Key_F1:
        // A dialog that does not handle it passes it to its owner, up to the main window.
        dialog->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(ID_HELP), BN_CLICKED), 0);
        return;
      default: WindowWidget::keyPressEvent(event);
    }
  }

  // The focus is marked from the start, as the platform drew it, not only after a Tab.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::WindowActivate)
      setAttribute(Qt::WA_KeyboardFocusChange);
    return WindowWidget::event(event);
  }

  bool focusNextPrevChild(bool next) override {
    const int count = static_cast<int>(order_.size());
    int at = IndexOf(focusWidget());
    if (count == 0 || at < 0) return WindowWidget::focusNextPrevChild(next);
    for (int step = 1; step <= count; ++step) {
      QWidget* candidate = order_[static_cast<std::size_t>(((at + (next ? step : -step)) % count + count) % count)];
      if (candidate && candidate != focusWidget() && IsTabStop(candidate)) {
        candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
      }
    }
    return true;
  }

private:
  int IndexOf(const QWidget* widget) const {
    for (std::size_t i = 0; i < order_.size(); ++i)
      if (order_[i] == widget) return static_cast<int>(i);
    return -1;
  }
  // A control with a tab stop; of a radio group, the checked button (the first reachable one
  // when none is checked).
  bool IsTabStop(QWidget* widget) const {
    if (!Reachable(widget)) return false;
    if (!IsRadio(widget)) return (StyleOf(widget) & WS_TABSTOP) != 0;
    std::vector<QWidget*> group = RadioGroupOf(widget);
    for (QWidget* radio : group)
      if (Reachable(radio) && static_cast<QRadioButton*>(radio)->isChecked()) return radio == widget;
    for (QWidget* radio : group)
      if (Reachable(radio)) return radio == widget;
    return false;
  }

  void PressDefault() {
    ControlWidget* focused = AsControl(focusWidget());
    if (focused && focused->IsPushButton()) {
      focused->Press();
      return;
    }
    if (ControlWidget* button = AsControl(defaultButton_)) button->Press();
  }

  std::vector<QPointer<QWidget>> order_;
  QPointer<QWidget> defaultButton_;
};

bool IsPushButton(const QWidget* widget) {
  ControlWidget* control = AsControl(widget);
  return control && control->IsPushButton();
}

bool IsClass(const DialogItemTemplate& item, const char* windowClass) {
  return QString::fromStdString(item.windowClass).compare(QLatin1String(windowClass), Qt::CaseInsensitive) == 0;
}

// The static text that labels a control without a text of its own, as screen readers took it
// on the platform: the nearest one to its left on its row, else the nearest one just above it
// (of several, the one whose left edge lines up best).
int LabelOf(const std::vector<DialogItemTemplate>& items, std::size_t target) {
  const DialogItemTemplate& t = items[target];
  int best = -1;
  long bestScore = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const DialogItemTemplate& l = items[i];
    if (!IsClass(l, WC_STATIC) || (l.style & SS_TYPEMASK) == SS_ICON || l.cx <= 0) continue;
    long score;
    const bool sameRow = l.y < t.y + t.cy && t.y < l.y + l.cy && l.x + l.cx <= t.x + 2;
    const bool above = l.y + l.cy <= t.y + 2 && t.y - (l.y + l.cy) <= 12 && l.x < t.x + t.cx && t.x < l.x + l.cx;
    if (sameRow)
      score = t.x - (l.x + l.cx);
    else if (above)
      score = 10000 + 100L * (t.y - (l.y + l.cy)) + std::abs(l.x - t.x);
    else
      continue;
    if (best < 0 || score < bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  return best;
}

void NameByLabels(const std::vector<DialogItemTemplate>& items, const std::vector<QWidget*>& controls) {
  for (std::size_t i = 0; i < items.size(); ++i) {
    const DialogItemTemplate& item = items[i];
    const bool untitled = IsClass(item, WC_EDIT) || IsClass(item, WC_COMBOBOX) || IsClass(item, WC_LISTBOX) ||
                          IsClass(item, UPDOWN_CLASS);
    if (!untitled || item.cx <= 0) continue;
    int label = LabelOf(items, i);
    if (label >= 0) LabelControl(controls[static_cast<std::size_t>(label)], controls[i]);
  }
}

}  // namespace

// --- The default push button ---

QWidget* DefaultButtonOf(const QWidget* dialog) {
  auto* widget = dynamic_cast<const DialogWidget*>(dialog);
  return widget ? widget->DefaultButton() : nullptr;
}

void SetDefaultButtonOf(QWidget* dialog, QWidget* button) {
  auto* widget = dynamic_cast<DialogWidget*>(dialog);
  if (!widget || (button && (button->parentWidget() != dialog || !IsPushButton(button)))) return;
  widget->SetDefaultButton(button);
  RefreshDefaultMarks(dialog);
}

// The platform's rule for the default mark: while a push button has the focus, it is the one
// drawn as the default (Enter presses it); while another control has it, the dialog's default
// button is.
void RefreshDefaultMarks(QWidget* dialog) {
  if (!dialog) return;
  QWidget* focused = dialog->focusWidget();
  const bool buttonFocused = focused && focused->parentWidget() == dialog && IsPushButton(focused);
  QWidget* defaultButton = DefaultButtonOf(dialog);
  for (QObject* child : dialog->children()) {
    auto* button = qobject_cast<QPushButton*>(child);
    if (!button || !IsPushButton(button)) continue;
    button->setDefault(buttonFocused ? button == focused : button == defaultButton);
  }
}

// --- Radio groups ---

bool MoveInRadioGroup(QWidget* radio, bool forward) {
  auto* dialog = dynamic_cast<DialogWidget*>(radio ? radio->parentWidget() : nullptr);
  if (!dialog) return false;
  std::vector<QWidget*> group = dialog->RadioGroupOf(radio);
  const int count = static_cast<int>(group.size());
  int at = static_cast<int>(std::find(group.begin(), group.end(), radio) - group.begin());
  if (at >= count) return false;
  for (int step = 1; step < count; ++step) {
    QWidget* next = group[static_cast<std::size_t>(((at + (forward ? step : -step)) % count + count) % count)];
    if (!Reachable(next)) continue;
    next->setFocus(Qt::TabFocusReason);
    // As the platform does, the button that gets the focus is clicked unless it is checked.
    auto* button = static_cast<QRadioButton*>(next);
    if (!button->isChecked()) button->click();
    return true;
  }
  return true;
}

// --- Data exchange ---

CDataExchange::CDataExchange(CDialog* dialog, BOOL saveAndValidate)
    : m_pDlgWnd(dialog), m_bSaveAndValidate(saveAndValidate) {}

void DDX_Control(CDataExchange* exchange, int id, CWnd& wrapper) {
  CDialog* dialog = exchange ? exchange->m_pDlgWnd : nullptr;
  QWidget* control = dialog ? FindControl(dialog->Widget(), id) : nullptr;
  if (!control)
    throw std::runtime_error("dialog " + std::to_string(dialog ? dialog->TemplateId() : 0) + " has no control " +
                             std::to_string(id));
  if (wrapper.Widget() != control) wrapper.Attach(control, false);
}

// --- CDialog ---

CDialog::CDialog(UINT templateId, CWnd* parent)
    : templateId_(templateId), parent_(parent), running_(false), ended_(false), result_(-1), loop_(nullptr) {
  SetWindowClassName("#32770");
}

// A window still open when the object goes is taken down without messages: the derived
// class's handlers are gone by now.
CDialog::~CDialog() = default;

INT_PTR CDialog::DoModal() {
  if (running_ || Widget()) return -1;
  ended_ = false;
  result_ = -1;
  running_ = true;
  try {
    if (!BuildWindow()) {
      running_ = false;
      return -1;
    }
    if (SendMessage(WM_INITDIALOG)) {
      for (QObject* child : Widget()->children()) {
        auto* control = qobject_cast<QWidget*>(child);
        ControlWidget* item = AsControl(control);
        if (item && (item->Style() & WS_TABSTOP) && !control->isHidden() && control->isEnabled()) {
          control->setFocus(Qt::TabFocusReason);
          // An edit that gets the first focus has its whole text selected, so typing replaces it.
          if (auto* line = qobject_cast<QLineEdit*>(control)) line->selectAll();
          if (auto* text = qobject_cast<QTextEdit*>(control)) text->selectAll();
          break;
        }
      }
    }
    RefreshDefaultMarks(Widget());
    if (ModalRunHook()) ModalRunHook()(*this);
  } catch (const std::exception& error) {
    // The dialog cannot open (a template without a control that the class binds).
    std::fprintf(stderr, "dialog %u not opened: %s\n", templateId_, error.what());
    DestroyBuiltWindow();
    running_ = false;
    return -1;
  }
  if (!ended_ && Widget()) {
    CWinApp* app = AfxGetApp();
    bool isMainWindow = app && app->m_pMainWnd == this;
    QWidget* widget = Widget();
    // A dialog disables its owner, as the platform's modal dialogs do, and no other window:
    // the help viewer stays usable beside it. One without an owner holds the whole program.
    widget->setWindowModality(isMainWindow ? Qt::NonModal : GetOwner() ? Qt::WindowModal : Qt::ApplicationModal);
    if (!(isMainWindow && app->m_nCmdShow == SW_HIDE))
      ShowWindow(isMainWindow && (app->m_nCmdShow == SW_SHOWMINIMIZED || app->m_nCmdShow == SW_MINIMIZE)
                     ? SW_SHOWMINIMIZED
                     : SW_SHOWNORMAL);
    QEventLoop loop;
    loop_ = &loop;
    if (!ended_) loop.exec();
    loop_ = nullptr;
  }
  DestroyBuiltWindow();
  running_ = false;
  return result_;
}

void CDialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (QWidget* widget = Widget()) widget->hide();
  if (loop_) loop_->quit();
}

BOOL CDialog::DestroyWindow() {
  if (!running_) return CWnd::DestroyWindow();
  ended_ = true;
  if (QWidget* widget = Widget()) widget->hide();
  if (loop_) loop_->quit();
  return TRUE;
}

void CDialog::OnWidgetDestroyed() {
  CWnd::OnWidgetDestroyed();
  controlWindows_.clear();
  ended_ = true;
  if (loop_) loop_->quit();
}

BOOL CDialog::UpdateData(BOOL save) {
  CDataExchange exchange(this, save);
  DoDataExchange(&exchange);
  return TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

void CDialog::MapDialogRect(RECT* rect) const {
  if (!rect || !Widget()) return;
  DialogBaseUnits units = DialogBaseUnitsOf(Widget()->font());
  *rect = DialogUnitsToPixels(units, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
}

int CDialog::GetDefID() const {
  ControlWidget* button = AsControl(DefaultButtonOf(Widget()));
  return button ? button->ControlId() : 0;
}

void CDialog::SetDefID(int id) {
  // Anything but a push button of this dialog is refused there.
  if (QWidget* button = FindControl(Widget(), id)) SetDefaultButtonOf(Widget(), button);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG: return OnInitDialog();
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        if (LOWORD(wParam) == IDOK) {
          OnOK();
          return 0;
        }
        if (LOWORD(wParam) == IDCANCEL) {
          OnCancel();
          return 0;
        }
        // A command the dialog does not handle goes on to its owner (the editor's Help button
        // reaches the main window this way).
        if (CWnd* owner = GetOwner(); owner && IsWindow(owner)) return owner->SendMessage(message, wParam, lParam);
      }
      return 0;
    case WM_CLOSE:
      SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDCANCEL)));
      return 0;
    default: return CWnd::DefWindowProc(message, wParam, lParam);
  }
}

bool CDialog::BuildWindow() {
  const DialogTemplate* layout = FindDialogTemplate(templateId_);
  if (!layout) return false;
  CWinApp* app = AfxGetApp();
  CWnd* owner = parent_;
  if (!owner && app && app->m_pMainWnd != this && IsWindow(app->m_pMainWnd)) owner = app->m_pMainWnd;
  if (owner && IsWindow(owner))
    owner = owner->GetTopLevelParent();
  else
    owner = nullptr;

  Qt::WindowFlags flags = owner ? Qt::Dialog : Qt::Window;
  flags |= Qt::CustomizeWindowHint;
  if (layout->style & WS_CAPTION) flags |= Qt::WindowTitleHint;
  if (layout->style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (layout->style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (layout->style & WS_MAXIMIZEBOX) flags |= Qt::WindowMaximizeButtonHint;

  auto* widget = new DialogWidget(owner ? owner->Widget() : nullptr, flags);
  QFont font = DialogFont(layout->fontName, layout->pointSize);
  widget->setFont(font);
  widget->setWindowTitle(FromUtf8(layout->title));
  Attach(widget, true);
  SetOwner(owner);
  if (!layout->windowClass.empty()) SetWindowClassName(layout->windowClass);

  DialogBaseUnits units = DialogBaseUnitsOf(font);
  RECT frame = DialogUnitsToPixels(units, layout->x, layout->y, layout->cx, layout->cy);
  QSize client(frame.right - frame.left, frame.bottom - frame.top);
  if (layout->style & WS_THICKFRAME)
    widget->resize(client);
  else
    widget->setFixedSize(client);
  if (layout->style & DS_CENTER) {
    // Centred on its owner's window, or else on the screen, and kept on the screen.
    QScreen* screen = owner ? owner->Widget()->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const QRect over = owner ? owner->Widget()->frameGeometry() : area;
    QRect placed(QPoint(0, 0), widget->size());
    placed.moveCenter(over.center());
    if (area.isValid()) {
      placed.moveRight(std::min(placed.right(), area.right()));
      placed.moveBottom(std::min(placed.bottom(), area.bottom()));
      placed.moveLeft(std::max(placed.left(), area.left()));
      placed.moveTop(std::max(placed.top(), area.top()));
    }
    widget->move(placed.topLeft());
  } else {
    QPoint origin = owner ? owner->Widget()->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0);
    widget->move(origin + QPoint(frame.left, frame.top));
  }

  QWidget* previous = nullptr;
  std::vector<QWidget*> made;
  std::vector<QWidget*> tabOrder;
  std::vector<QWidget*> groupBoxes;
  for (const DialogItemTemplate& item : layout->items) {
    QWidget* control = CreateDialogControl(item, widget, units, previous);
    widget->AddControl(control);
    made.push_back(control);
    std::unique_ptr<CWnd> window = CreateControlWindow(item);
    window->Attach(control, false);
    controlWindows_.push_back(std::move(window));
    if (AsControl(control)->IsGroupBox()) groupBoxes.push_back(control);
    if (control->focusPolicy() & Qt::TabFocus) tabOrder.push_back(control);
    previous = control;
  }
  NameByLabels(layout->items, made);
  // Frames lie under the controls they frame.
  for (QWidget* box : groupBoxes) box->lower();
  for (std::size_t i = 1; i < tabOrder.size(); ++i) QWidget::setTabOrder(tabOrder[i - 1], tabOrder[i]);
  return true;
}

// WM_DESTROY, then the widget with its controls goes.
void CDialog::DestroyBuiltWindow() {
  if (Widget()) CWnd::DestroyWindow();
  controlWindows_.clear();
}

void SetModalRunHookForTesting(std::function<void(CDialog&)> hook) { ModalRunHook() = std::move(hook); }
