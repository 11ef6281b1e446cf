// The window layer's shared helpers: text between the platform's bytes and Qt, finding and
// addressing controls, and what several kinds of controls do alike.
#include "platform/window_internal.h"

#include "platform/strings.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <cmath>
#include <cstring>

QString FromUtf8(const char* text) { return text ? FromUtf8(std::string(text)) : QString(); }

// Text that is no UTF-8 comes from an older file in Windows-1252: 0x80 to 0x9F are its own
// characters (the five it leaves unassigned stand for themselves), the rest is Latin-1.
QString FromUtf8(const std::string& text) { return FromUtf8(std::string_view(text)); }

QString FromUtf8(std::string_view text) {
  if (IsValidUtf8(text)) return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  static const char16_t kHighControls[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                             0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                             0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                             0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  QString shown;
  shown.reserve(static_cast<qsizetype>(text.size()));
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    shown += QChar(byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : char16_t{byte});
  }
  return shown;
}
std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

namespace {
constexpr char kSetBytesProperty[] = "_scheduler_set_bytes";
constexpr char kSetTextProperty[] = "_scheduler_set_text";
}  // namespace

void NoteTextSet(QWidget* widget, const std::string& bytes, const QString& shown) {
  widget->setProperty(kSetBytesProperty, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
  widget->setProperty(kSetTextProperty, shown);
}

std::string TextBytes(const QWidget* widget, const QString& current) {
  const QVariant shown = widget ? widget->property(kSetTextProperty) : QVariant();
  if (shown.isValid() && shown.toString() == current)
    return widget->property(kSetBytesProperty).toByteArray().toStdString();
  return ToUtf8(current);
}

int CopyUtf8(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  std::size_t count = TextCutLength(text, static_cast<std::size_t>(size));
  std::memcpy(buffer, text.data(), count);
  return static_cast<int>(count);
}

// --- Controls ---

ControlWidget* AsControl(const QWidget* widget) {
  return widget ? dynamic_cast<ControlWidget*>(const_cast<QWidget*>(widget)) : nullptr;
}

QWidget* FindControl(const QWidget* parent, int id) {
  if (!parent) return nullptr;
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    ControlWidget* control = AsControl(widget);
    if (control && control->ControlId() == id) return widget;
  }
  return nullptr;
}

void SendControlCommand(QWidget* control, WORD code) {
  ControlWidget* self = AsControl(control);
  CWnd* window = CWnd::FromWidget(control);
  CWnd* parent = CWnd::FromWidget(control->parentWidget());
  if (!self || !parent) return;
  parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(self->ControlId()), code),
                      reinterpret_cast<LPARAM>(window));
}

// --- Helpers of the control messages ---

LRESULT CopyWhole(const QString& text, LPARAM lParam) {
  std::string bytes = ToUtf8(text);
  if (auto* buffer = reinterpret_cast<char*>(lParam)) std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
  return static_cast<LRESULT>(bytes.size());
}

QString WithoutMnemonics(const QString& text) {
  QString shown;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// At a fractional scale (QT_SCALE_FACTOR=1.5) the plain one-pixel frame of a scroll area (a
// list, a multi-line edit) falls partly between device pixels and loses sides. Such a control
// then draws the frame a single-line edit draws, which the style places on whole pixels, and
// keeps its viewport inside it.
namespace {
bool FractionalScale() {
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  return ratio != std::floor(ratio);
}
}  // namespace

bool TakeEditFrame(QAbstractScrollArea* area, int* margin) {
  if (area->frameShape() == QFrame::NoFrame || !FractionalScale()) return false;
  area->setFrameShape(QFrame::NoFrame);
  // The frame's width and one pixel more: a viewport that starts on the frame's last pixel
  // still paints over it.
  *margin = area->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, area) + 1;
  return true;
}
void PaintEditFrame(QAbstractScrollArea* area, int margin) {
  QPainter painter(area);
  QStyleOptionFrame option;
  option.initFrom(area);
  option.rect = area->rect();
  option.lineWidth = margin - 1;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.palette.setBrush(QPalette::Base, area->viewport()->palette().brush(area->viewport()->backgroundRole()));
  area->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, area);
}
