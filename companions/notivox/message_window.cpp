/*
 * Builds the message dialog from top to bottom: the icon beside the text, a note if the text was
 * cut, then the buttons. ShownMessage bounds the text first, and the size of that bounded text
 * picks a label or a scrolling view. OK is connected here, while the snooze button's action is
 * left to whoever fetches it through SnoozeButton().
 */
#include "companions/notivox/message_window.h"

#include "res/feature_strings.h"
#include "res/program_icon.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace {

// Up to this size and line count the message is a label, as it always was; beyond, a text
// view of a bounded size that scrolls: a label lays out its whole text at once, and a tall
// one would reach past the screen.
constexpr int kLabelChars = 2000;
constexpr int kLabelLines = 24;

// The feature string itself is the format, so every translation must keep its single %s; the int
// overload needs an integer placeholder instead.
std::string Formatted(unsigned int id, const char* value) {
  char text[512];
  std::snprintf(text, sizeof text, FeatureString(id).c_str(), value);
  return text;
}

std::string Formatted(unsigned int id, int value) {
  char text[512];
  std::snprintf(text, sizeof text, FeatureString(id).c_str(), value);
  return text;
}

}  // namespace

MessageWindow::MessageWindow(const QString& description, const std::string& message, bool snoozable) {
  setWindowTitle(description.isEmpty()
                     ? QString::fromStdString(FeatureString(kPlainMessageCaptionString))
                     : QString::fromStdString(Formatted(kMessageCaptionString, description.toUtf8().constData())));
  bool cut = false;
  QString shown = ShownMessage(message, &cut);

  auto* icon = new QLabel;
  icon->setPixmap(ProgramIcon().pixmap(32));
  icon->setAlignment(Qt::AlignTop);
  QWidget* text = nullptr;
  // Line breaks are counted, not lines: 23 breaks make 24 lines and still fit the label, 24 breaks
  // go to the view.
  if (shown.size() <= kLabelChars && shown.count('\n') < kLabelLines) {
    auto* label = new QLabel(shown);
    label->setWordWrap(true);
    // Without this the label would guess the format and could render a message that looks like
    // HTML as markup.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setMinimumWidth(280);
    text = label;
  } else {
    auto* view = new QPlainTextEdit;
    view->setReadOnly(true);
    view->setPlainText(shown);
    view->setMinimumSize(480, 320);
    text = view;
  }
  auto* row = new QHBoxLayout;
  row->addWidget(icon);
  row->addWidget(text, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  if (cut) {
    auto* note = new QLabel(QString::fromStdString(Formatted(kMessageCutString, static_cast<int>(kShownBytes / 1024))));
    note->setWordWrap(true);
    layout->addWidget(note);
  }
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok);
  // The action role does not accept the dialog, so a click alone leaves the window open.
  if (snoozable)
    snooze_ = buttons->addButton(QString::fromStdString(FeatureString(kSnoozeString)), QDialogButtonBox::ActionRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
}

void MessageWindow::BringForward() {
  // Only the minimised bit is cleared, so a maximised window stays maximised.
  setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
  show();
  raise();
  activateWindow();
}
