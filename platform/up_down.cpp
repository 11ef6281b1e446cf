// The up-down (spin) control as a Qt widget, its messages and notification, and the wrapper
// CSpinButtonCtrl.
#include "platform/up_down.h"

#include "platform/control_factory.h"
#include "platform/window_internal.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include <algorithm>
#include <string>

namespace {

// Two arrows beside a buddy field. A step first asks the parent (UDN_DELTAPOS), which may
// stop it; then the position moves, wrapping or stopping at the ends, and a "set buddy int"
// control writes the new position into its buddy.
class UpDownControl : public QWidget, public ControlWidget {
public:
  UpDownControl(int id, DWORD style, QWidget* parent) : QWidget(parent), ControlWidget(id, style) {
    setProperty(kUpDownProperty, true);
    // Without focus of its own, the control leaves the keyboard in the buddy when an arrow is
    // clicked.
    setFocusPolicy(Qt::NoFocus);
    repeat_.setInterval(400);
    connect(&repeat_, &QTimer::timeout, this, [this] {
      // The first repeat comes 400 ms after the press; from then on the timer runs at 80 ms until
      // a new press sets it back.
      repeat_.setInterval(80);
      Step(repeatDelta_);
    });
  }

  void SetBuddy(QWidget* buddy) {
    if (buddy_) buddy_->removeEventFilter(this);
    buddy_ = buddy;
    // The arrow-key style is tested only here: eventFilter relies on the filter being installed
    // for no other style.
    if (buddy_ && (Style() & UDS_ARROWKEYS)) buddy_->installEventFilter(this);
  }
  QWidget* Buddy() const { return buddy_; }

  // Places the control over the buddy's right edge and narrows the buddy to make room.
  void AlignToBuddy() {
    if (!buddy_ || !(Style() & UDS_ALIGNRIGHT)) return;
    QRect field = buddy_->geometry();
    // A buddy at x 10, 50 wide, with a control 16 wide keeps 34, and the control moves to x 44. A
    // second call would narrow the buddy again.
    int w = std::min(width(), field.width());
    buddy_->setGeometry(field.x(), field.y(), field.width() - w, field.height());
    setGeometry(field.x() + field.width() - w, field.y(), w, field.height());
  }

  // An automatic buddy is the control made just before it.
  void Placed(QWidget* previous) override {
    // The buddy must be set before AlignToBuddy, which does nothing without one.
    if ((Style() & UDS_AUTOBUDDY) && previous) SetBuddy(previous);
    AlignToBuddy();
  }

  // The position stays as it was until the parent has answered, so a handler that asks for it gets
  // the value before the step.
  void Step(int delta) {
    if (!isEnabled()) return;
    NMUPDOWN change{};
    change.hdr.hwndFrom = CWnd::FromWidget(this);
    change.hdr.idFrom = static_cast<UINT_PTR>(ControlId());
    change.hdr.code = UDN_DELTAPOS;
    change.iPos = position_;
    change.iDelta = delta;
    CWnd* parent = CWnd::FromWidget(parentWidget());
    if (parent &&
        parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(ControlId()), reinterpret_cast<LPARAM>(&change)) != 0)
      return;
    // The range may be given reversed, with upper below lower; the ends are sorted here, and a
    // positive delta still adds.
    int low = std::min(lower_, upper_);
    int high = std::max(lower_, upper_);
    // The delta is read back from the notification, since the handler may have changed it.
    int next = position_ + change.iDelta;
    bool wrap = Style() & UDS_WRAP;
    // Wrapping lands on the opposite end and drops the overshoot: in 0 to 100, a step of 5 from 98
    // gives 0 with UDS_WRAP and 100 without.
    if (next > high) next = wrap ? low : high;
    if (next < low) next = wrap ? high : low;
    position_ = next;
    WriteBuddy();
  }

  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    switch (message) {
      case UDM_SETRANGE:
        // The words are read as signed 16-bit values, so 0xFFFB is -5. The position is not clamped
        // here.
        upper_ = static_cast<short>(LOWORD(static_cast<WPARAM>(lParam)));
        lower_ = static_cast<short>(HIWORD(static_cast<WPARAM>(lParam)));
        *result = 0;
        return true;
      case UDM_GETRANGE: *result = MAKELONG(static_cast<WORD>(upper_), static_cast<WORD>(lower_)); return true;
      case UDM_SETPOS: {
        int former = position_;
        int wanted = static_cast<short>(LOWORD(static_cast<WPARAM>(lParam)));
        // std::clamp needs its low bound first, hence the sorting of a reversed range. Unlike
        // Step, this sends no UDN_DELTAPOS.
        position_ = std::clamp(wanted, std::min(lower_, upper_), std::max(lower_, upper_));
        WriteBuddy();
        *result = former;
        return true;
      }
      case UDM_GETPOS: *result = MAKELONG(static_cast<WORD>(position_), 0); return true;
      case UDM_SETBUDDY: {
        // Taken before SetBuddy replaces the pointer, as the answer is the former buddy.
        CWnd* former = CWnd::FromWidget(buddy_);
        auto* window = reinterpret_cast<CWnd*>(wParam);
        SetBuddy(IsWindow(window) ? window->Widget() : nullptr);
        *result = reinterpret_cast<LRESULT>(former);
        return true;
      }
      case UDM_GETBUDDY: *result = reinterpret_cast<LRESULT>(CWnd::FromWidget(buddy_)); return true;
      default: return false;
    }
  }
  void SetText(const QString&) override {}
  QString Text() const override { return QString(); }

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == buddy_ && event->type() == QEvent::KeyPress && isEnabled()) {
      auto* key = static_cast<QKeyEvent*>(event);
      if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
        Step(key->key() == Qt::Key_Up ? 1 : -1);
        // The key stops here and does not reach the buddy; a disabled control lets it pass.
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    // At height 20, y 9 steps up and y 10 steps down.
    repeatDelta_ = event->position().y() < height() / 2.0 ? 1 : -1;
    Step(repeatDelta_);
    // The timer callback left the interval at 80, so the long first wait is set again for each
    // press.
    repeat_.setInterval(400);
    repeat_.start();
  }
  void mouseReleaseEvent(QMouseEvent*) override { repeat_.stop(); }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    int half = height() / 2;
    for (int part = 0; part < 2; ++part) {
      QStyleOption arrow = option;
      // The lower arrow takes the odd pixel: height 21 is split into 10 and 11.
      arrow.rect = QRect(0, part * half, width(), part ? height() - half : half);
      style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &arrow, &painter, this);
      style()->drawPrimitive(part ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp, &arrow, &painter,
                             this);
    }
  }

private:
  void WriteBuddy() {
    if (!(Style() & UDS_SETBUDDYINT) || !buddy_) return;
    if (CWnd* buddy = CWnd::FromWidget(buddy_)) {
      // A named string keeps the characters alive while the message is handled.
      std::string text = std::to_string(position_);
      buddy->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
  }

  int lower_ = 0;
  int upper_ = 100;
  int position_ = 0;
  // Becomes null by itself when the buddy widget is destroyed, which the null checks above rely
  // on.
  QPointer<QWidget> buddy_;
  QTimer repeat_;
  int repeatDelta_ = 1;
};

}  // namespace

QWidget* MakeUpDown(int id, DWORD style, QWidget* parent) { return new UpDownControl(id, style, parent); }

void CSpinButtonCtrl::SetRange(int lower, int upper) {
  // Each end travels in 16 bits, so only -32768 to 32767 come back unchanged from GetRange.
  SendMessage(UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(upper), static_cast<WORD>(lower)));
}
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
  auto range = static_cast<WPARAM>(const_cast<CSpinButtonCtrl*>(this)->SendMessage(UDM_GETRANGE));
  // The cast to short restores the sign that LOWORD drops: 65531 becomes -5.
  upper = static_cast<short>(LOWORD(range));
  lower = static_cast<short>(HIWORD(range));
}
int CSpinButtonCtrl::SetPos(int position) {
  return static_cast<short>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(position), 0)));
}
int CSpinButtonCtrl::GetPos() const {
  return static_cast<short>(LOWORD(static_cast<WPARAM>(const_cast<CSpinButtonCtrl*>(this)->SendMessage(UDM_GETPOS))));
}
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  return reinterpret_cast<CWnd*>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy)));
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
  return reinterpret_cast<CWnd*>(const_cast<CSpinButtonCtrl*>(this)->SendMessage(UDM_GETBUDDY));
}
