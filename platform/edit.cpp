// Edits as Qt widgets: the single-line edit that keeps to its width, the multi-line edit that
// keeps to its height, their messages, and the wrapper CEdit.
#include "platform/edit.h"

#include "platform/control_factory.h"
#include "platform/window_internal.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Lines end at line feeds; a carriage return before one belongs to the break.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// A single-line edit. Without automatic scrolling it refuses input that would not fit its
// width, as the platform's edit does.
class LineEditControl : public QLineEdit, public ControlWidget {
public:
  LineEditControl(int id, DWORD style, QWidget* parent) : QLineEdit(parent), ControlWidget(id, style) {
    setReadOnly(style & ES_READONLY);
    setFrame(style & WS_BORDER);
    if (style & 0x2)
      setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (style & 0x1)
      setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { LimitToWidth(text); });
  }
  bool HandleMessage(UINT message, WPARAM, LPARAM lParam, LRESULT* result) override {
    switch (message) {
      case EM_GETLINE: *result = CopyLine(TextBytes(this, text()), lParam); return true;
      case EM_GETLINECOUNT: *result = 1; return true;
      case EM_LIMITTEXT: *result = 0; return true;
      default: return false;
    }
  }
  void SetText(const QString& text) override {
    setText(text);
    setCursorPosition(0);
    accepted_ = text;
  }
  QString Text() const override { return text(); }

  // EM_GETLINE: the first WORD of the buffer holds its size; the line is copied without a
  // terminator unless there is room for one.
  static LRESULT CopyLine(const std::string& line, LPARAM lParam) {
    auto* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer) return 0;
    WORD size = 0;
    std::memcpy(&size, buffer, sizeof size);
    int count = CopyUtf8(line, buffer, size);
    if (count < size) buffer[count] = '\0';
    return count;
  }

private:
  void LimitToWidth(const QString& text) {
    if (Style() & ES_AUTOHSCROLL) {
      accepted_ = text;
      return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int innerMargin = 2;  // the edit's own margin on each side of the text
    int available = contents.width() - 2 * innerMargin - textMargins().left() - textMargins().right();
    if (fontMetrics().horizontalAdvance(text) <= available) {
      accepted_ = text;
      return;
    }
    int cursor = cursorPosition() - (text.size() - accepted_.size());
    setText(accepted_);
    setCursorPosition(std::clamp(cursor, 0, static_cast<int>(accepted_.size())));
    QApplication::beep();
  }

  QString accepted_;
};

// A multi-line edit: word wrap, scroll bars only when the style asks for them, no more lines
// than fit its height without automatic vertical scrolling. Enter goes to the dialog's
// default button unless the edit wants it.
class MultiLineEditControl : public QTextEdit, public ControlWidget {
public:
  MultiLineEditControl(int id, DWORD style, QWidget* parent) : QTextEdit(parent), ControlWidget(id, style) {
    setAcceptRichText(false);
    setLineWrapMode(QTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setReadOnly(style & ES_READONLY);
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!(style & WS_BORDER)) setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(1);
    if (TakeEditFrame(this, &editFrame_)) setViewportMargins(editFrame_, editFrame_, editFrame_, editFrame_);
    connect(this, &QTextEdit::textChanged, this, [this] { LimitToHeight(); });
  }

protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Paint && editFrame_ > 0) PaintEditFrame(this, editFrame_);
    return QTextEdit::event(event);
  }
  // Tab into the edit selects its whole text, as the platform's dialogs do.
  void focusInEvent(QFocusEvent* event) override {
    QTextEdit::focusInEvent(event);
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) selectAll();
  }

public:
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    switch (message) {
      case EM_GETLINE: {
        // The lines of the bytes set while the text is unchanged, else of the text shown.
        std::vector<std::string> lines = SplitLines(TextBytes(this, toPlainText()));
        int index = IndexParam(wParam);
        *result = index >= 0 && index < static_cast<int>(lines.size())
                      ? LineEditControl::CopyLine(lines[static_cast<std::size_t>(index)], lParam)
                      : 0;
        return true;
      }
      case EM_GETLINECOUNT: *result = toPlainText().count(QLatin1Char('\n')) + 1; return true;
      case EM_LIMITTEXT: *result = 0; return true;
      default: return false;
    }
  }
  void SetText(const QString& text) override {
    settingText_ = true;
    setPlainText(text);
    settingText_ = false;
    accepted_ = text;
  }
  QString Text() const override { return toPlainText(); }

protected:
  void keyPressEvent(QKeyEvent* event) override {
    bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !(Style() & ES_WANTRETURN)) {
      event->ignore();
      return;
    }
    QTextEdit::keyPressEvent(event);
  }

private:
  int editFrame_ = 0;  // the width of the edit frame drawn in place of the plain one
  void LimitToHeight() {
    if (settingText_) return;
    QString text = toPlainText();
    if ((Style() & (ES_AUTOVSCROLL | WS_VSCROLL)) || Fits(text)) {
      accepted_ = text;
      return;
    }
    int cursor = textCursor().position() - (text.size() - accepted_.size());
    settingText_ = true;
    setPlainText(accepted_);
    settingText_ = false;
    QTextCursor restored = textCursor();
    restored.setPosition(std::clamp(cursor, 0, static_cast<int>(accepted_.size())));
    setTextCursor(restored);
    QApplication::beep();
  }

  // Laid out afresh at the control's own size, so that the answer does not depend on whether
  // the window has been shown (Qt sizes the viewport only then).
  bool Fits(const QString& text) const {
    QRect area = contentsRect();
    QTextDocument layout;
    layout.setDefaultFont(font());
    layout.setDocumentMargin(document()->documentMargin());
    layout.setPlainText(text);
    layout.setTextWidth(area.width());
    return layout.size().height() <= area.height();
  }

  QString accepted_;
  bool settingText_ = false;
};

}  // namespace

QWidget* MakeLineEdit(int id, DWORD style, QWidget* parent) { return new LineEditControl(id, style, parent); }
QWidget* MakeMultiLineEdit(int id, DWORD style, QWidget* parent) { return new MultiLineEditControl(id, style, parent); }

int CEdit::GetLine(int index, char* buffer, int size) const {
  if (!buffer || size < static_cast<int>(sizeof(WORD))) return 0;
  WORD limit = static_cast<WORD>(std::min(size, 0xFFFF));
  std::memcpy(buffer, &limit, sizeof limit);
  return static_cast<int>(
      const_cast<CEdit*>(this)->SendMessage(EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
int CEdit::GetLineCount() const { return static_cast<int>(const_cast<CEdit*>(this)->SendMessage(EM_GETLINECOUNT)); }
