// Static texts and icons as Qt widgets, the labels they give other controls, and the wrapper
// CStatic.
#include "platform/static_control.h"

#include "platform/control_factory.h"
#include "platform/window_internal.h"

#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPointer>

#include <vector>

namespace {

class StaticControl : public QLabel, public ControlWidget {
public:
  // The label names the controls it labels for screen readers, whatever text it shows.
  void Labels(QWidget* control) {
    labelled_.push_back(control);
    // The first control labelled is the label's buddy: screen readers read it as labelled by
    // this text (a drop-down list, which gives its choice as its name, in particular).
    if (!buddy()) setBuddy(control);
    NameLabelled();
  }

  StaticControl(int id, DWORD style, QWidget* parent) : QLabel(parent), ControlWidget(id, style) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    Qt::Alignment horizontal = Qt::AlignLeft;
    if ((style & SS_TYPEMASK) == SS_CENTER) horizontal = Qt::AlignHCenter;
    if ((style & SS_TYPEMASK) == SS_RIGHT) horizontal = Qt::AlignRight;
    setAlignment(horizontal | Qt::AlignTop);
  }
  bool HandleMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return false; }
  void SetText(const QString& text) override {
    text_ = text;
    setText(WithoutMnemonics(text));
    NameLabelled();
  }
  QString Text() const override { return text_; }

private:
  void NameLabelled() {
    for (const QPointer<QWidget>& control : labelled_)
      if (control && !control->property(kOwnAccessibleName).toBool()) control->setAccessibleName(text());
  }

  QString text_;
  std::vector<QPointer<QWidget>> labelled_;
};

// An icon static draws its icon in full colour, disabled or not, as the platform's does (a
// disabled label would draw it grayed out).
class IconControl : public QWidget, public ControlWidget {
public:
  IconControl(int id, DWORD style, QWidget* parent) : QWidget(parent), ControlWidget(id, style) {}
  bool HandleMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return false; }
  // The text names the icon resource; the control takes the icon's size.
  void SetText(const QString& text) override {
    text_ = text;
    bool ok = false;
    UINT iconId = text.startsWith(QLatin1Char('#')) ? text.mid(1).toUInt(&ok) : text.toUInt(&ok);
    if (HICON icon = ok ? LoadIcon(iconId) : nullptr) ShowIcon(icon);
  }
  QString Text() const override { return text_; }
  void ShowIcon(HICON icon) {
    icon_ = QIconOf(icon);
    int size = GetSystemMetrics(SM_CXICON);
    resize(size, size);
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    icon_.paint(&painter, rect(), Qt::AlignLeft | Qt::AlignTop, QIcon::Normal);
  }

private:
  QString text_;
  QIcon icon_;
};

}  // namespace

QWidget* MakeStaticText(int id, DWORD style, QWidget* parent) { return new StaticControl(id, style, parent); }
QWidget* MakeStaticIcon(int id, DWORD style, QWidget* parent) { return new IconControl(id, style, parent); }

void LabelControl(QWidget* label, QWidget* control) {
  if (auto* text = dynamic_cast<StaticControl*>(label)) text->Labels(control);
}

HICON CStatic::SetIcon(HICON icon) {
  if (auto* control = dynamic_cast<IconControl*>(Widget())) control->ShowIcon(icon);
  return nullptr;
}
