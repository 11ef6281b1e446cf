// The controls of dialogs as Qt widgets, their control messages and notifications, and the
// wrappers that send those messages.
#include "platform/controls.h"

#include "platform/dialog.h"
#include "platform/window_internal.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QStyledItemDelegate>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Builds the Qt widget for each dialog template item and makes it answer the platform's control
// messages. CreateDialogControl picks a widget by window class and style, places it, gives it its
// text and joins an up-down control to its buddy. A request then travels from a wrapper such as
// CListBox through SendMessage to the widget's HandleMessage, which writes the answer into result
// and returns true, or returns false for a message it does not know. User actions travel the other
// way, as WM_COMMAND from SendControlCommand or WM_NOTIFY from an up-down control, both sent to
// the parent's window. The style bits kept by ControlWidget are consulted throughout a control's
// life, not only when it is made.
int IndexOf(WPARAM wParam) { return static_cast<int>(static_cast<std::intptr_t>(wParam)); }

const char* TextOf(LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  // A null text counts as an empty one, so adding a null string to a list adds an empty line
  // instead of reading through the pointer.
  return text ? text : "";
}

// Copies text with a terminator into a buffer the caller made large enough (the platform's
// list messages take no size).
LRESULT CopyWhole(const QString& text, LPARAM lParam) {
  std::string bytes = ToUtf8(text);
  // The buffer must hold the UTF-8 bytes and the terminator, one more than the length returned.
  // With a null buffer nothing is copied and the length still comes back.
  if (auto* buffer = reinterpret_cast<char*>(lParam)) std::memcpy(buffer, bytes.c_str(), bytes.size() + 1);
  return static_cast<LRESULT>(bytes.size());
}

// Lines end at line feeds; a carriage return before one belongs to the break.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // "a\r\nb\n" gives "a", "b" and a last empty line, and an empty text gives one empty line. The
    // result is therefore never empty and has one line more than the text has line feeds, the same
    // count EM_GETLINECOUNT gives.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos) return lines;
    start = end + 1;
  }
}

// At a fractional scale (QT_SCALE_FACTOR=1.5) the plain one-pixel frame of a scroll area (a
// list, a multi-line edit) falls partly between device pixels and loses sides. Such a control
// then draws the frame a single-line edit draws, which the style places on whole pixels, and
// keeps its viewport inside it.
bool FractionalScale() {
  // Ratios of 1 and 2 are whole and keep the plain frame; 1.25 and 1.5 are not. Without an
  // application object the ratio counts as 1.
  const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
  return ratio != std::floor(ratio);
}
// Whether area takes the edit's frame; then its viewport margins are set.
bool TakeEditFrame(QAbstractScrollArea* area, int* margin) {
  // The caller must have set NoFrame for a borderless style before this call, or the control would
  // get a frame it did not ask for. On false, margin stays untouched, and the callers' initial 0
  // then means that no edit frame is painted.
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
  // Takes back the extra pixel that TakeEditFrame added to the margin, so that the style draws the
  // frame at its own width.
  option.lineWidth = margin - 1;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  // The pixel between frame and viewport is filled by this primitive, so it takes the viewport's
  // own background brush; another colour would show as a thin line around the contents.
  option.palette.setBrush(QPalette::Base, area->viewport()->palette().brush(area->viewport()->backgroundRole()));
  area->style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, area);
}

// A static text shows "&x" as x with the mnemonic mark and "&&" as "&"; the mark is left out.
QString WithoutMnemonics(const QString& text) {
  QString shown;
  for (int i = 0; i < text.size(); ++i) {
    // Skips the mark and lets the next character through unexamined, which is how "R&&D" becomes
    // "R&D" and "Save &As" becomes "Save As". An ampersand at the very end has nothing to mark and
    // is kept.
    if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
    shown += text[i];
  }
  return shown;
}

// --- Buttons ---

class PushButtonControl : public QPushButton, public ControlWidget {
public:
  PushButtonControl(int id, DWORD style, QWidget* parent) : QPushButton(parent), ControlWidget(id, style) {
    // Qt would otherwise let a button in a dialog become the default by itself when focused.
    // RefreshDefaultMarks does that job here and has to be the only one moving the mark.
    setAutoDefault(false);
    setDefault((style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
    FollowFocus();
    // The signal comes from the mouse, the keyboard and click() alike, so Press reaches the parent
    // by the same path as a real click.
    connect(this, &QPushButton::clicked, this, [this] { SendControlCommand(this, BN_CLICKED); });
  }
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) override {
    switch (message) {
      case BM_SETSTYLE:
        SetDefaultButton((wParam & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
        *result = 0;
        return true;
      case BM_GETCHECK:
      case BM_SETCHECK:
        *result = 0;
        return true;
      default:
        return false;
    }
  }
  void SetText(const QString& text) override { setText(text); }
  QString Text() const override { return text(); }
  bool IsPushButton() const override { return true; }
  // Two states are kept apart: the style bits say which button is the dialog's default, while Qt's
  // default property says only which one is drawn so at the moment. Asking Qt here would give the
  // focused button instead.
  bool IsDefaultButton() const override { return (Style() & BS_TYPEMASK) == BS_DEFPUSHBUTTON; }
  // One default button per dialog: making this one the default takes it from the others.
  void SetDefaultButton(bool isDefaultButton) override {
    // The call on a sibling passes false and so skips this loop, which ends the recursion after
    // one level. A button without a parent has no siblings to take the default from.
    if (isDefaultButton && parentWidget())
      for (QObject* sibling : parentWidget()->children())
        if (ControlWidget* other = AsControl(qobject_cast<QWidget*>(sibling)))
          if (other != this && other->IsDefaultButton()) other->SetDefaultButton(false);
    // The style must change before the marks are refreshed, since RefreshDefaultMarks reads it
    // through IsDefaultButton.
    SetStyle((Style() & ~BS_TYPEMASK) | (isDefaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON));
    RefreshDefaultMarks(parentWidget());
  }
  void Press() override {
    // Tests isHidden rather than isVisible, so a button can be pressed while its dialog has not
    // been shown yet; only a button hidden itself, or a disabled one, refuses.
    if (isEnabled() && !isHidden()) click();
  }

private:
  // Every change of the focus moves the default mark in the dialogs it leaves and enters.
  static void FollowFocus() {
    // A static initialiser runs once, so the first push button made connects for the whole
    // application and later ones add no further handlers. It needs qApp to exist by then.
    static const bool following = [] {
      QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget* old, QWidget* now) {
        if (old) RefreshDefaultMarks(old->parentWidget());
        // When the focus moves between two controls of the same dialog, the line above has already
        // refreshed it. The second refresh is for a focus that comes from another parent or from
        // nowhere.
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
    // Qt's exclusivity would uncheck the other radio buttons of the same parent, even those
    // belonging to another group of the dialog, and would change checks behind the program's back.
    Base::setAutoExclusive(false);
    // Qt sends clicked for a click but not for setChecked, so a handler that answers BN_CLICKED
    // with BM_SETCHECK does not set off another notification.
    QObject::connect(this, &QAbstractButton::clicked, this, [this] { SendControlCommand(this, BN_CLICKED); });
  }
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) override {
    switch (message) {
      case BM_SETCHECK:
        // Only BST_CHECKED checks the button; every other value clears it, so there is no third
        // state.
        Base::setChecked(wParam == static_cast<WPARAM>(BST_CHECKED));
        *result = 0;
        return true;
      case BM_GETCHECK:
        *result = Base::isChecked() ? BST_CHECKED : BST_UNCHECKED;
        return true;
      case BM_SETSTYLE:
        *result = 0;
        return true;
      default:
        return false;
    }
  }
  void SetText(const QString& text) override { Base::setText(text); }
  QString Text() const override { return Base::text(); }

protected:
  void nextCheckState() override {
    // Qt calls this during a click, before it emits clicked. For an automatic button the handler
    // of BN_CLICKED therefore already reads the new check; for the others it reads the old one.
    if (automatic_) Base::nextCheckState();
  }
  // The arrow keys move within a radio button's group.
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    const bool arrow = key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
    // Only a radio button with no modifier key held is moved this way. A check box, or a radio
    // button for which MoveInRadioGroup returns false, leaves the key to Qt's own handling. Down
    // and Right go forward, Up and Left back.
    if (arrow && qobject_cast<QRadioButton*>(this) && event->modifiers() == Qt::NoModifier &&
        MoveInRadioGroup(this, key == Qt::Key_Down || key == Qt::Key_Right))
      return;
    Base::keyPressEvent(event);
  }
  // The whole control answers a click, not only its box and label.
  bool hitButton(const QPoint& position) const override { return Base::rect().contains(position); }

private:
  bool automatic_;
};

class GroupBoxControl : public QGroupBox, public ControlWidget {
public:
  GroupBoxControl(int id, DWORD style, QWidget* parent) : QGroupBox(parent), ControlWidget(id, style) {
    // FocusPolicyOf leaves a NoFocus widget as it is, so this choice also survives a template item
    // with WS_TABSTOP.
    setFocusPolicy(Qt::NoFocus);
  }
  bool HandleMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return false; }
  void SetText(const QString& text) override { setTitle(text); }
  QString Text() const override { return title(); }
  bool IsGroupBox() const override { return true; }
};

// --- Static texts and icons ---

class StaticControl : public QLabel, public ControlWidget {
public:
  // The label names the controls it labels for screen readers, whatever text it shows.
  void Labels(QWidget* control) {
    // Held by QPointer, so a labelled control may be destroyed before its label; NameLabelled then
    // passes over the null entry.
    labelled_.push_back(control);
    // The first control labelled is the label's buddy: screen readers read it as labelled by
    // this text (a drop-down list, which gives its choice as its name, in particular).
    if (!buddy()) setBuddy(control);
    // The label may have its text already, so the new control must be named now and not only at
    // the next SetText.
    NameLabelled();
  }

  StaticControl(int id, DWORD style, QWidget* parent) : QLabel(parent), ControlWidget(id, style) {
    // QLabel otherwise guesses the format and would interpret a text that looks like HTML instead
    // of showing its characters.
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    Qt::Alignment horizontal = Qt::AlignLeft;
    if ((style & SS_TYPEMASK) == SS_CENTER) horizontal = Qt::AlignHCenter;
    if ((style & SS_TYPEMASK) == SS_RIGHT) horizontal = Qt::AlignRight;
    setAlignment(horizontal | Qt::AlignTop);
  }
  bool HandleMessage(UINT, WPARAM, LPARAM, LRESULT*) override { return false; }
  void SetText(const QString& text) override {
    // The text is kept with its ampersands because Text must return what was set, while the label
    // shows the stripped form. Reading it back from the label would lose the marks.
    text_ = text;
    setText(WithoutMnemonics(text));
    NameLabelled();
  }
  QString Text() const override { return text_; }

private:
  void NameLabelled() {
    // The name given is the label's shown text, without mnemonic marks, and it replaces any
    // accessible name the control had before.
    for (const QPointer<QWidget>& control : labelled_)
      if (control) control->setAccessibleName(text());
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
    // Both "#101" and "101" give the icon 101. Text that is not a number, or a number for which
    // LoadIcon gives null, leaves the former icon and size as they were, though Text returns the
    // new text.
    UINT iconId = text.startsWith(QLatin1Char('#')) ? text.mid(1).toUInt(&ok) : text.toUInt(&ok);
    if (HICON icon = ok ? LoadIcon(iconId) : nullptr) ShowIcon(icon);
  }
  QString Text() const override { return text_; }
  void ShowIcon(HICON icon) {
    icon_ = QIconOf(icon);
    // The one metric serves for both sides, so the control is square. CreateDialogControl sets the
    // text after the geometry, so this size wins over the template's; in the opposite order the
    // template's would.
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

// --- Edits ---

// A single-line edit. Without automatic scrolling it refuses input that would not fit its
// width, as the platform's edit does.
class LineEditControl : public QLineEdit, public ControlWidget {
public:
  LineEditControl(int id, DWORD style, QWidget* parent) : QLineEdit(parent), ControlWidget(id, style) {
    setReadOnly(style & ES_READONLY);
    setFrame(style & WS_BORDER);
    if (style & 0x2) setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (style & 0x1) setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // Qt emits textEdited for the user's edits only, not for setText. Text set by the program is
    // therefore not held to the width, and restoring the text in LimitToWidth does not call it
    // again.
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) { LimitToWidth(text); });
  }
  bool HandleMessage(UINT message, WPARAM, LPARAM lParam, LRESULT* result) override {
    switch (message) {
      case EM_GETLINE:
        *result = CopyLine(TextBytes(this, text()), lParam);
        return true;
      case EM_GETLINECOUNT:
        *result = 1;
        return true;
      case EM_LIMITTEXT:
        *result = 0;
        return true;
      default:
        return false;
    }
  }
  void SetText(const QString& text) override {
    setText(text);
    // Shows the beginning of a text too long for the field; setText leaves the cursor, and with it
    // the visible part, at the end.
    setCursorPosition(0);
    // Must follow each text set by the program, since a refused edit goes back to this text. A
    // stale value would bring back the text from before the call.
    accepted_ = text;
  }
  QString Text() const override { return text(); }

  // EM_GETLINE: the first WORD of the buffer holds its size; the line is copied without a
  // terminator unless there is room for one.
  static LRESULT CopyLine(const std::string& line, LPARAM lParam) {
    auto* buffer = reinterpret_cast<char*>(lParam);
    if (!buffer) return 0;
    WORD size = 0;
    // The size has to be read first, because the line is written over the same bytes. With a size
    // of 8, "abc" takes three bytes and a terminator follows; with a size of 3 it fills the buffer
    // and gets none, so callers must go by the returned count.
    std::memcpy(&size, buffer, sizeof size);
    int count = CopyUtf8(line, buffer, size);
    if (count < size) buffer[count] = '\0';
    return count;
  }

private:
  void LimitToWidth(const QString& text) {
    // With automatic scrolling every edit is accepted. The text is still recorded, so that
    // accepted_ stays the last good text.
    if (Style() & ES_AUTOHSCROLL) {
      accepted_ = text;
      return;
    }
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int innerMargin = 2;  // the edit's own margin on each side of the text
    // The room for text is what the style leaves inside the frame, less the edit's inner margin
    // and its text margins on both sides. For contents 100 pixels wide without text margins, that
    // is 96.
    int available = contents.width() - 2 * innerMargin - textMargins().left() - textMargins().right();
    if (fontMetrics().horizontalAdvance(text) <= available) {
      accepted_ = text;
      return;
    }
    // Puts the cursor back where it was before the refused input. With "hello" accepted and one
    // letter typed after the second character, the cursor is at 3 and the text one longer, so it
    // returns to 3 - (6 - 5) = 2. The clamp covers edits that replaced a selection.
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
    // Tab leaves the edit for the next control, as a dialog needs, and so cannot be typed into the
    // text.
    setTabChangesFocus(true);
    setReadOnly(style & ES_READONLY);
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (!(style & WS_BORDER)) setFrameShape(QFrame::NoFrame);
    document()->setDocumentMargin(1);
    // Comes after the frame shape is settled, because TakeEditFrame reads it. Without the margins
    // the viewport would cover the frame drawn by event().
    if (TakeEditFrame(this, &editFrame_)) setViewportMargins(editFrame_, editFrame_, editFrame_, editFrame_);
    // Unlike a line edit's textEdited, this signal also comes for text set by the program, which
    // is why settingText_ is needed.
    connect(this, &QTextEdit::textChanged, this, [this] { LimitToHeight(); });
  }

protected:
  bool event(QEvent* event) override {
    // Paint events of the viewport do not come through here, only those of the scroll area itself,
    // so this draws the frame around the viewport and not the text. The base class then carries on
    // with NoFrame and draws no second frame.
    if (event->type() == QEvent::Paint && editFrame_ > 0) PaintEditFrame(this, editFrame_);
    return QTextEdit::event(event);
  }
  // Tab into the edit selects its whole text, as the platform's dialogs do.
  void focusInEvent(QFocusEvent* event) override {
    QTextEdit::focusInEvent(event);
    // The reason limits this to keyboard travel: a mouse click keeps the cursor position it chose.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) selectAll();
  }

public:
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    switch (message) {
      case EM_GETLINE: {
        // The lines of the bytes set while the text is unchanged, else of the text shown.
        std::vector<std::string> lines = SplitLines(TextBytes(this, toPlainText()));
        int index = IndexOf(wParam);
        *result = index >= 0 && index < static_cast<int>(lines.size())
                      ? LineEditControl::CopyLine(lines[static_cast<std::size_t>(index)], lParam)
                      : 0;
        return true;
      }
      // Counts the lines divided by line feeds, not the rows that word wrap makes of them, so a
      // long wrapped paragraph is one line here and for EM_GETLINE.
      case EM_GETLINECOUNT:
        *result = toPlainText().count(QLatin1Char('\n')) + 1;
        return true;
      case EM_LIMITTEXT:
        *result = 0;
        return true;
      default:
        return false;
    }
  }
  void SetText(const QString& text) override {
    // Keeps LimitToHeight out while the program sets the text: such text is taken whole even when
    // it is taller than the edit.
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
      // An ignored key event goes on to the parent widget, which is how the dialog gets Enter.
      // Accepting it would end its way here.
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
    // Either scrolling style lifts the limit, and the layout in Fits is then not even made, since
    // the condition stops at the first true part.
    if ((Style() & (ES_AUTOVSCROLL | WS_VSCROLL)) || Fits(text)) {
      accepted_ = text;
      return;
    }
    // The same arithmetic as in the single-line edit: the characters gained by the refused input
    // are taken off the cursor position.
    int cursor = textCursor().position() - (text.size() - accepted_.size());
    // Restoring the text emits textChanged again; without the flag this method would be entered a
    // second time from within itself.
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
    // The trial layout must use the edit's own font, margin and width, or it would wrap
    // differently from the text on screen and accept or refuse the wrong input.
    layout.setDocumentMargin(document()->documentMargin());
    layout.setPlainText(text);
    layout.setTextWidth(area.width());
    return layout.size().height() <= area.height();
  }

  QString accepted_;
  bool settingText_ = false;
};

// --- Drop-down list ---

class ComboBoxControl : public QComboBox, public ControlWidget {
public:
  ComboBoxControl(int id, DWORD style, QWidget* parent) : QComboBox(parent), ControlWidget(id, style) {
    // The choice comes from the list only, so the current text is the current item's text or
    // empty.
    setEditable(false);
    // Only the user's choice notifies; a selection set by the program does not.
    connect(this, QOverload<int>::of(&QComboBox::activated), this,
            [this] { SendControlCommand(this, CBN_SELCHANGE); });
  }
  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    switch (message) {
      case CB_ADDSTRING:
        *result = Insert(-1, FromUtf8(TextOf(lParam)));
        return true;
      case CB_INSERTSTRING:
        *result = Insert(IndexOf(wParam), FromUtf8(TextOf(lParam)));
        return true;
      case CB_DELETESTRING:
        if (IndexOf(wParam) < 0 || IndexOf(wParam) >= count()) {
          *result = CB_ERR;
        } else {
          // The answer is the number of items left, not the index removed. An index outside the
          // list removes nothing and gives CB_ERR.
          removeItem(IndexOf(wParam));
          *result = count();
        }
        return true;
      case CB_GETCOUNT:
        *result = count();
        return true;
      case CB_SETCURSEL: {
        int index = IndexOf(wParam);
        bool valid = index >= 0 && index < count();
        // An index outside the list clears the selection. That makes -1 the way to deselect, and
        // the caller gets CB_ERR although the clearing was done.
        setCurrentIndex(valid ? index : -1);
        *result = valid ? index : CB_ERR;
        return true;
      }
      case CB_GETCURSEL:
        *result = currentIndex() >= 0 ? currentIndex() : CB_ERR;
        return true;
      case CB_GETLBTEXT:
        *result = IndexOf(wParam) >= 0 && IndexOf(wParam) < count() ? CopyWhole(itemText(IndexOf(wParam)), lParam) : CB_ERR;
        return true;
      // The length is in UTF-8 bytes, not characters, and without the terminator: a single "é"
      // gives 2. A caller of CB_GETLBTEXT needs one byte more than this.
      case CB_GETLBTEXTLEN:
        *result = IndexOf(wParam) >= 0 && IndexOf(wParam) < count()
                      ? static_cast<LRESULT>(ToUtf8(itemText(IndexOf(wParam))).size())
                      : CB_ERR;
        return true;
      case CB_RESETCONTENT:
        clear();
        *result = 0;
        return true;
      default:
        return false;
    }
  }
  // CreateDialogControl sets a text on every control it makes; for a list there is nothing to set,
  // so the template's text is dropped.
  void SetText(const QString&) override {}
  QString Text() const override { return currentText(); }

private:
  int Insert(int index, const QString& text) {
    int selected = currentIndex();
    // A sorted list ignores the wanted index, even for CB_INSERTSTRING, and places the text after
    // the items equal to it but for case: "bob" added to "apple", "Bob" and "Carl" goes to 2.
    // Otherwise an index outside 0 to count() appends.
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

// --- List box ---

class ListBoxControl;

// Draws each line's tab-separated columns at the list's tab stops.
class TabbedLineDelegate : public QStyledItemDelegate {
public:
  explicit TabbedLineDelegate(ListBoxControl* list);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
  ListBoxControl* list_;
};

class ListBoxControl : public QListWidget, public ControlWidget {
public:
  static constexpr int kTextMargin = 2;

  ListBoxControl(int id, DWORD style, QWidget* parent) : QListWidget(parent), ControlWidget(id, style) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one line and use its height for all, which holds because sizeHint
    // gives every line the same height.
    setUniformItemSizes(true);
    setItemDelegate(new TabbedLineDelegate(this));
    if (!(style & WS_BORDER)) setFrameShape(QFrame::NoFrame);
    if (TakeEditFrame(this, &editFrame_)) setViewportMargins(editFrame_, editFrame_, editFrame_, editFrame_);
    // Qt reports selection changes from any source. The flag set in HandleMessage filters out
    // those made by messages, so that a handler of LBN_SELCHANGE that changes the list is not
    // called again for it.
    connect(this, &QListWidget::itemSelectionChanged, this, [this] {
      if (!programmatic_ && (Style() & LBS_NOTIFY)) SendControlCommand(this, LBN_SELCHANGE);
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] {
      if (Style() & LBS_NOTIFY) SendControlCommand(this, LBN_DBLCLK);
    });
  }

  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    // The flag has to cover the whole message, since adding, deleting and clearing can change the
    // selection as well as LB_SETCURSEL does.
    programmatic_ = true;
    bool handled = Handle(message, wParam, lParam, result);
    programmatic_ = false;
    return handled;
  }
  void SetText(const QString&) override {}
  QString Text() const override { return QString(); }

protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Paint && editFrame_ > 0) PaintEditFrame(this, editFrame_);
    return QListWidget::event(event);
  }
  // The user's clicks and keys always leave one line selected, as the platform's
  // single-selection list does: Ctrl+click does not toggle the selected line off, and a click
  // below the last line keeps the selection.
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override {
    QItemSelectionModel::SelectionFlags flags = QListWidget::selectionCommand(index, event);
    if (!index.isValid()) return QItemSelectionModel::NoUpdate;
    if (flags & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle))
      return QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows;
    return flags;
  }

public:
  // x of each column of a line, from the text's left edge: a tab moves to the first stop
  // beyond the text before it.
  std::vector<int> ColumnPositions(const QString& line) const {
    QFontMetrics metrics(font());
    std::vector<int> positions;
    int x = 0;
    const QStringList columns = line.split(QLatin1Char('\t'));
    for (int i = 0; i < columns.size(); ++i) {
      // The first column starts at 0 without a tab before it. Empty columns count: in "a\t\tb" the
      // middle one takes a stop of its own and "b" goes to the next. A line without tabs gives
      // just one position.
      if (i > 0) x = NextTabStop(x);
      positions.push_back(x);
      x += metrics.horizontalAdvance(columns[i]);
    }
    return positions;
  }

private:
  bool Handle(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
    int index = IndexOf(wParam);
    bool validIndex = index >= 0 && index < count();
    switch (message) {
      case LB_ADDSTRING:
        *result = Insert(-1, FromUtf8(TextOf(lParam)));
        return true;
      case LB_INSERTSTRING:
        *result = Insert(index, FromUtf8(TextOf(lParam)));
        return true;
      case LB_DELETESTRING:
        if (!validIndex) {
          *result = LB_ERR;
        } else {
          // takeItem hands the item over to the caller, so it must be deleted here.
          delete takeItem(index);
          *result = count();
        }
        return true;
      case LB_RESETCONTENT:
        clear();
        *result = 0;
        return true;
      case LB_SETCURSEL:
        if (!validIndex) {
          // As with the drop-down list, an index outside the list, such as -1, clears the
          // selection and still answers LB_ERR. Clearing the current row as well keeps the next
          // arrow key from starting at the old line.
          clearSelection();
          setCurrentRow(-1);
          *result = LB_ERR;
        } else {
          setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
          scrollToItem(item(index));
          *result = index;
        }
        return true;
      case LB_GETCURSEL: {
        // Asks the selection and not currentRow(), because Qt can have a current row that is not
        // selected.
        QList<QListWidgetItem*> selected = selectedItems();
        *result = selected.isEmpty() ? LB_ERR : row(selected.first());
        return true;
      }
      case LB_GETTEXT:
        *result = validIndex ? CopyWhole(item(index)->text(), lParam) : LB_ERR;
        return true;
      case LB_GETTEXTLEN:
        *result = validIndex ? static_cast<LRESULT>(ToUtf8(item(index)->text()).size()) : LB_ERR;
        return true;
      case LB_GETCOUNT:
        *result = count();
        return true;
      case LB_SETTABSTOPS: {
        const int* stops = reinterpret_cast<const int*>(lParam);
        // The stops are copied, so the caller's array need not outlive the message. A null array,
        // or a count of zero or less, leaves no stops and so brings back the default spacing.
        tabStops_.assign(stops, stops ? stops + std::max(0, index) : stops);
        viewport()->update();
        *result = TRUE;
        return true;
      }
      default:
        return false;
    }
  }

  int Insert(int index, const QString& text) {
    // The search walks from the top and relies on the lines being in order already; a line equal
    // but for case goes after those present. Without LBS_SORT an index outside the list, -1
    // included, appends.
    if (Style() & LBS_SORT) {
      index = 0;
      while (index < count() && QString::compare(item(index)->text(), text, Qt::CaseInsensitive) <= 0) ++index;
    } else if (index < 0 || index > count()) {
      index = count();
    }
    insertItem(index, text);
    return index;
  }

  // Tab stops are in dialog units of the list's font; with none, every 32 units; with one,
  // every that many units; past the last of several, every 32 units again.
  int NextTabStop(int x) const {
    // With an average character width of 8 pixels, a unit is 2 pixels. Stops at 20 and 50 units
    // then lie at 40 and 100: a text ending at 30 moves to 40, one ending exactly at 40 moves to
    // 100, and one ending at 110 moves to 164, one default step of 64 beyond the last stop.
    int charWidth = AverageCharWidth(QFontMetrics(font()));
    auto pixels = [charWidth](int units) { return MulDivRounded(units, charWidth, 4); };
    if (tabStops_.size() > 1) {
      for (int stop : tabStops_)
        if (pixels(stop) > x) return pixels(stop);
    }
    int step = tabStops_.size() == 1 && tabStops_[0] > 0 ? pixels(tabStops_[0]) : pixels(32);
    // A step of 0, possible with a tiny font or stop, would divide by zero below and never move
    // the text on.
    step = std::max(1, step);
    int start = tabStops_.size() > 1 ? pixels(tabStops_.back()) : 0;
    if (x < start) return start;
    return start + ((x - start) / step + 1) * step;
  }

  std::vector<int> tabStops_;
  bool programmatic_ = false;
  int editFrame_ = 0;  // the width of the edit frame drawn in place of the plain one
};

// The list is passed as the Qt parent, which makes it the owner: setItemDelegate itself takes no
// ownership. list_ thus stays valid as long as the delegate does.
TabbedLineDelegate::TabbedLineDelegate(ListBoxControl* list) : QStyledItemDelegate(list), list_(list) {}

void TabbedLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  QStyleOptionViewItem background = option;
  initStyleOption(&background, index);
  QString line = background.text;
  // The style draws the background and selection from an option without text; otherwise the whole
  // line, tabs included, would appear underneath the columns drawn below.
  background.text.clear();
  const QWidget* widget = option.widget;
  QStyle* style = widget ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

  painter->save();
  bool selected = option.state & QStyle::State_Selected;
  painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
  painter->setFont(list_->font());
  const QStringList columns = line.split(QLatin1Char('\t'));
  // ColumnPositions splits the line at the same character as above, so both lists have the same
  // length and the loop may index one with the counter of the other.
  std::vector<int> positions = list_->ColumnPositions(line);
  QRect area = option.rect.adjusted(ListBoxControl::kTextMargin, 0, 0, 0);
  for (int i = 0; i < columns.size(); ++i) {
    // Each column's rectangle runs on to the right end of the row. Nothing overlaps, since the
    // next column starts at a stop beyond the end of this text.
    QRect column = area.adjusted(positions[static_cast<std::size_t>(i)], 0, 0, 0);
    painter->drawText(column, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, columns[i]);
  }
  painter->restore();
}

QSize TabbedLineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(QFontMetrics(list_->font()).height() + 2);
  return size;
}

// --- Up-down ---

// Two arrows beside a buddy field. A step first asks the parent (UDN_DELTAPOS), which may
// stop it; then the position moves, wrapping or stopping at the ends, and a "set buddy int"
// control writes the new position into its buddy.
class UpDownControl : public QWidget, public ControlWidget {
public:
  UpDownControl(int id, DWORD style, QWidget* parent) : QWidget(parent), ControlWidget(id, style) {
    setFocusPolicy(Qt::NoFocus);
    repeat_.setInterval(400);
    // The first repeat comes 400 ms after the press and the following ones every 80 ms, so a short
    // click makes one step only.
    connect(&repeat_, &QTimer::timeout, this, [this] {
      repeat_.setInterval(80);
      Step(repeatDelta_);
    });
  }

  void SetBuddy(QWidget* buddy) {
    // The former buddy must lose the filter first, or its arrow keys would go on moving this
    // control. The filter is installed only with UDS_ARROWKEYS.
    if (buddy_) buddy_->removeEventFilter(this);
    buddy_ = buddy;
    if (buddy_ && (Style() & UDS_ARROWKEYS)) buddy_->installEventFilter(this);
  }
  QWidget* Buddy() const { return buddy_; }

  // Places the control over the buddy's right edge and narrows the buddy to make room.
  void AlignToBuddy() {
    if (!buddy_ || !(Style() & UDS_ALIGNRIGHT)) return;
    QRect field = buddy_->geometry();
    // Never takes more than the field has, so the buddy's width cannot become negative. A field at
    // x 10, 60 wide, with a control 12 wide ends up 48 wide, with the control at x 58.
    int w = std::min(width(), field.width());
    buddy_->setGeometry(field.x(), field.y(), field.width() - w, field.height());
    setGeometry(field.x() + field.width() - w, field.y(), w, field.height());
  }

  void Step(int delta) {
    if (!isEnabled()) return;
    NMUPDOWN change{};
    change.hdr.hwndFrom = CWnd::FromWidget(this);
    change.hdr.idFrom = static_cast<UINT_PTR>(ControlId());
    change.hdr.code = UDN_DELTAPOS;
    change.iPos = position_;
    change.iDelta = delta;
    CWnd* parent = CWnd::FromWidget(parentWidget());
    // Any answer but 0 stops the step and leaves the position and the buddy alone. Without a
    // parent window there is nobody to ask and the step goes ahead.
    if (parent && parent->SendMessage(WM_NOTIFY, static_cast<WPARAM>(ControlId()),
                                      reinterpret_cast<LPARAM>(&change)) != 0)
      return;
    // The range may run backwards, with lower above upper, so the ends are sorted before
    // comparing.
    int low = std::min(lower_, upper_);
    int high = std::max(lower_, upper_);
    // The delta is read back from the structure because the parent may have changed it while
    // handling the notification.
    int next = position_ + change.iDelta;
    bool wrap = Style() & UDS_WRAP;
    // In a range of 0 to 100, a step of 1 from 100 gives 101, which becomes 0 with UDS_WRAP and
    // 100 without. Wrapping goes to the opposite end exactly; the amount of the overshoot is not
    // carried over.
    if (next > high) next = wrap ? low : high;
    if (next < low) next = wrap ? high : low;
    position_ = next;
    WriteBuddy();
  }

  bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    switch (message) {
      case UDM_SETRANGE:
        // The upper end is in the low word and the lower end in the high one. The cast to short
        // restores negative values. The position is not moved into the new range here; the next
        // step or UDM_SETPOS does that.
        upper_ = static_cast<short>(LOWORD(static_cast<WPARAM>(lParam)));
        lower_ = static_cast<short>(HIWORD(static_cast<WPARAM>(lParam)));
        *result = 0;
        return true;
      case UDM_GETRANGE:
        *result = MAKELONG(static_cast<WORD>(upper_), static_cast<WORD>(lower_));
        return true;
      case UDM_SETPOS: {
        int former = position_;
        int wanted = static_cast<short>(LOWORD(static_cast<WPARAM>(lParam)));
        // A position set by the program stops at the ends even with UDS_WRAP, and the parent is
        // not asked. The buddy is written even if the position did not change.
        position_ = std::clamp(wanted, std::min(lower_, upper_), std::max(lower_, upper_));
        WriteBuddy();
        *result = former;
        return true;
      }
      case UDM_GETPOS:
        *result = MAKELONG(static_cast<WORD>(position_), 0);
        return true;
      case UDM_SETBUDDY: {
        // Must be taken before SetBuddy replaces it, as it is the message's answer.
        CWnd* former = CWnd::FromWidget(buddy_);
        auto* window = reinterpret_cast<CWnd*>(wParam);
        // A null or unknown window leaves the control without a buddy. The geometry is not changed
        // here: only CreateDialogControl calls AlignToBuddy.
        SetBuddy(IsWindow(window) ? window->Widget() : nullptr);
        *result = reinterpret_cast<LRESULT>(former);
        return true;
      }
      case UDM_GETBUDDY:
        *result = reinterpret_cast<LRESULT>(CWnd::FromWidget(buddy_));
        return true;
      default:
        return false;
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
        // The key is used up, so the buddy does not act on it as well. While this control is
        // disabled, the arrows reach the buddy as usual.
        return true;
      }
    }
    return QWidget::eventFilter(watched, event);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton) return;
    repeatDelta_ = event->position().y() < height() / 2.0 ? 1 : -1;
    Step(repeatDelta_);
    // The last hold may have left the interval at 80 ms, so it goes back to the long first wait
    // before each start.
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
      // The lower half takes the odd pixel, so no row stays unpainted: a height of 21 is split
      // into 10 and 11.
      arrow.rect = QRect(0, part * half, width(), part ? height() - half : half);
      style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &arrow, &painter, this);
      style()->drawPrimitive(part ? QStyle::PE_IndicatorArrowDown : QStyle::PE_IndicatorArrowUp, &arrow,
                             &painter, this);
    }
  }

private:
  void WriteBuddy() {
    if (!(Style() & UDS_SETBUDDYINT) || !buddy_) return;
    if (CWnd* buddy = CWnd::FromWidget(buddy_)) {
      std::string text = std::to_string(position_);
      // Goes through the buddy's window as a message instead of setting the widget's text, so its
      // window can handle the change like any other WM_SETTEXT.
      buddy->SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
  }

  int lower_ = 0;
  int upper_ = 100;
  int position_ = 0;
  QPointer<QWidget> buddy_;
  QTimer repeat_;
  int repeatDelta_ = 1;
};

ListBoxControl* AsListBox(const CWnd* window) {
  // Gives null for a null window and for one whose widget is not a list box, so callers need one
  // test only.
  return window ? dynamic_cast<ListBoxControl*>(window->Widget()) : nullptr;
}

bool SameClass(const std::string& a, const char* b) { return QString::fromStdString(a).compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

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
      // A name set explicitly, for example by a label through NameLabelled, comes before the
      // button's own text.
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
  // The controls here declare no Qt meta-object of their own, so they appear under the name of
  // their Qt base class. The cast to ControlWidget therefore tells them from ordinary radio
  // buttons, for which null leaves the choice to Qt.
  if (className == QLatin1String("QRadioButton") && dynamic_cast<ControlWidget*>(object))
    return new RadioButtonAccessible(static_cast<QAbstractButton*>(static_cast<QRadioButton*>(object)));
  return nullptr;
}

QWidget* MakeControl(const DialogItemTemplate& item, QWidget* parent) {
  // Installed once, with the first control made; a repeated installation would only ask the same
  // factory again.
  static const bool accessible = [] {
    QAccessible::installFactory(ControlAccessibleFactory);
    return true;
  }();
  (void)accessible;
  DWORD style = item.style;
  int id = item.id;
  if (SameClass(item.windowClass, WC_BUTTON)) {
    // Only the type bits are compared, so other style bits do not disturb the choice. Button types
    // without a case of their own become push buttons.
    switch (style & BS_TYPEMASK) {
      case BS_PUSHBUTTON:
      case BS_DEFPUSHBUTTON: return new PushButtonControl(id, style, parent);
      case BS_CHECKBOX: return new CheckableControl<QCheckBox>(id, style, false, parent);
      case BS_AUTOCHECKBOX: return new CheckableControl<QCheckBox>(id, style, true, parent);
      case BS_RADIOBUTTON: return new CheckableControl<QRadioButton>(id, style, false, parent);
      case BS_AUTORADIOBUTTON: return new CheckableControl<QRadioButton>(id, style, true, parent);
      case BS_GROUPBOX: return new GroupBoxControl(id, style, parent);
      default: return new PushButtonControl(id, style, parent);
    }
  }
  if (SameClass(item.windowClass, WC_STATIC))
    return (style & SS_TYPEMASK) == SS_ICON ? static_cast<QWidget*>(new IconControl(id, style, parent))
                                            : new StaticControl(id, style, parent);
  if (SameClass(item.windowClass, WC_EDIT))
    return (style & ES_MULTILINE) ? static_cast<QWidget*>(new MultiLineEditControl(id, style, parent))
                                  : new LineEditControl(id, style, parent);
  if (SameClass(item.windowClass, WC_COMBOBOX)) return new ComboBoxControl(id, style, parent);
  if (SameClass(item.windowClass, WC_LISTBOX)) return new ListBoxControl(id, style, parent);
  if (SameClass(item.windowClass, UPDOWN_CLASS)) return new UpDownControl(id, style, parent);
  // An unknown class still gives a widget, never null. CreateDialogControl depends on that, and on
  // every widget made here being a ControlWidget, as it uses the result without a test.
  return new StaticControl(id, style, parent);
}

Qt::FocusPolicy FocusPolicyOf(const QWidget* widget, DWORD style) {
  // A widget that refuses the focus by nature keeps refusing it whatever the template says; this
  // covers group boxes, icons and up-down controls as well as labels.
  if (widget->focusPolicy() == Qt::NoFocus || qobject_cast<const QLabel*>(widget)) return Qt::NoFocus;
  // Without WS_TABSTOP a control can still be focused by a click but is left out of the Tab order.
  // Neither policy includes the mouse wheel, so turning it over a drop-down list does not move the
  // focus there.
  return (style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

}  // namespace

// --- Shared with the window layer ---

void LabelControl(QWidget* label, QWidget* control) {
  if (auto* text = dynamic_cast<StaticControl*>(label)) text->Labels(control);
}

// The platform's rule for the default mark: while a push button has the focus, it is the one
// drawn as the default (Enter presses it); while another control has it, the dialog's default
// button is.
void RefreshDefaultMarks(QWidget* dialog) {
  if (!dialog) return;
  QWidget* focused = dialog->focusWidget();
  // Only a focused direct child counts. With the focus in a nested widget no button is treated as
  // focused, and the dialog's default button gets the mark.
  ControlWidget* focusedControl = focused && focused->parentWidget() == dialog ? AsControl(focused) : nullptr;
  const bool buttonFocused = focusedControl && focusedControl->IsPushButton();
  for (QObject* child : dialog->children()) {
    auto* button = dynamic_cast<PushButtonControl*>(child);
    if (!button) continue;
    // Every push button is set, not just the two involved, so a mark left from an earlier state
    // cannot remain.
    button->setDefault(buttonFocused ? button == focused : button->IsDefaultButton());
  }
}

ControlWidget* AsControl(const QWidget* widget) {
  return widget ? dynamic_cast<ControlWidget*>(const_cast<QWidget*>(widget)) : nullptr;
}

QWidget* FindControl(const QWidget* parent, int id) {
  if (!parent) return nullptr;
  // Searches direct children only, and the first in child order wins when several share an id.
  for (QObject* child : parent->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    ControlWidget* control = AsControl(widget);
    if (control && control->ControlId() == id) return widget;
  }
  return nullptr;
}

QWidget* CreateDialogControl(const DialogItemTemplate& item, QWidget* parent, const DialogBaseUnits& units,
                             QWidget* previous) {
  QWidget* widget = MakeControl(item, parent);
  RECT place = DialogUnitsToPixels(units, item.x, item.y, item.cx, item.cy);
  int height = place.bottom - place.top;
  // A drop-down list's template height includes the dropped list; the box itself is one line.
  if (dynamic_cast<ComboBoxControl*>(widget) && height > 0) height = widget->sizeHint().height();
  // The geometry comes before the text, because an icon sets its own size with its text, and
  // before the buddy alignment, which divides up the final rectangles.
  widget->setGeometry(place.left, place.top, place.right - place.left, height);
  widget->setFocusPolicy(FocusPolicyOf(widget, item.style));
  AsControl(widget)->SetText(FromUtf8(item.text));
  if (auto* upDown = dynamic_cast<UpDownControl*>(widget)) {
    // The buddy is the item made just before, so with UDS_AUTOBUDDY the order of items in the
    // template matters.
    if ((item.style & UDS_AUTOBUDDY) && previous) upDown->SetBuddy(previous);
    upDown->AlignToBuddy();
  }
  if (item.style & WS_DISABLED) widget->setEnabled(false);
  // Qt shows children along with their parent unless they were hidden explicitly, so an item
  // without WS_VISIBLE needs this call, while a visible one needs none.
  if (!(item.style & WS_VISIBLE)) widget->hide();
  return widget;
}

void SendControlCommand(QWidget* control, WORD code) {
  ControlWidget* self = AsControl(control);
  CWnd* window = CWnd::FromWidget(control);
  CWnd* parent = CWnd::FromWidget(control->parentWidget());
  // Without a window for the parent the notification is dropped. The control's own window may be
  // null; the message then goes out with a null lParam, and the handler still has the id.
  if (!self || !parent) return;
  // The id is in the low word and the notification code in the high one. Only 16 bits of the id
  // travel, so an id of -1 arrives as 65535.
  parent->SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(self->ControlId()), code),
                      reinterpret_cast<LPARAM>(window));
}

// --- Wrappers ---

void CButton::SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
int CButton::GetCheck() const { return static_cast<int>(const_cast<CButton*>(this)->SendMessage(BM_GETCHECK)); }
void CButton::SetButtonStyle(UINT style, BOOL redraw) {
  SendMessage(BM_SETSTYLE, style, MAKELPARAM(static_cast<WORD>(redraw), 0));
}
UINT CButton::GetButtonStyle() const {
  ControlWidget* control = AsControl(Widget());
  // Reads the style kept by the control instead of sending a message, and gives its low 16 bits,
  // where the button styles are.
  return control ? (control->Style() & 0xFFFF) : 0;
}

HICON CStatic::SetIcon(HICON icon) {
  if (auto* control = dynamic_cast<IconControl*>(Widget())) control->ShowIcon(icon);
  return nullptr;
}

int CEdit::GetLine(int index, char* buffer, int size) const {
  if (!buffer || size < static_cast<int>(sizeof(WORD))) return 0;
  // The size travels in a WORD, so larger buffers are capped: 70000 becomes 65535, where a plain
  // cast would leave 4464.
  WORD limit = static_cast<WORD>(std::min(size, 0xFFFF));
  // EM_GETLINE expects the size at the start of the buffer. Its bytes are overwritten by the line,
  // but stay there when the line is empty or the index is out of range, so the returned count
  // decides what is valid.
  std::memcpy(buffer, &limit, sizeof limit);
  return static_cast<int>(const_cast<CEdit*>(this)->SendMessage(EM_GETLINE, static_cast<WPARAM>(index),
                                                                reinterpret_cast<LPARAM>(buffer)));
}
int CEdit::GetLineCount() const { return static_cast<int>(const_cast<CEdit*>(this)->SendMessage(EM_GETLINECOUNT)); }
void CEdit::SetReadOnly(BOOL readOnly) {
  // The wrapper serves both kinds of edit, which share no Qt base with setReadOnly, so each is
  // tried; at most one of the casts succeeds.
  if (auto* line = dynamic_cast<QLineEdit*>(Widget())) line->setReadOnly(readOnly);
  if (auto* text = dynamic_cast<QTextEdit*>(Widget())) text->setReadOnly(readOnly);
}

int CComboBox::AddString(const char* text) {
  return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CComboBox::SetCurSel(int index) {
  // Widening through a signed type keeps -1 negative in the message, and IndexOf turns it back
  // into -1 on the other side.
  return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(index))));
}
int CComboBox::GetCurSel() const { return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETCURSEL)); }
int CComboBox::GetCount() const { return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(CB_GETCOUNT)); }
void CComboBox::ResetContent() { SendMessage(CB_RESETCONTENT); }
int CComboBox::GetLBText(int index, char* buffer) const {
  return static_cast<int>(const_cast<CComboBox*>(this)->SendMessage(
      CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)));
}
void CComboBox::GetLBText(int index, std::string& text) const {
  auto* self = const_cast<CComboBox*>(this);
  LRESULT length = self->SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
  text.clear();
  // CB_ERR is negative, so a bad index gives an empty text and no buffer is sized from it.
  if (length < 0) return;
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  self->SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  // The length is given explicitly, which leaves out the terminator for which the buffer had one
  // extra byte.
  text.assign(buffer.data(), static_cast<std::size_t>(length));
}

int CListBox::AddString(const char* text) {
  return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
}
int CListBox::DeleteString(UINT index) { return static_cast<int>(SendMessage(LB_DELETESTRING, index)); }
int CListBox::GetCount() const { return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETCOUNT)); }
int CListBox::SetCurSel(int index) {
  return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<WPARAM>(static_cast<std::intptr_t>(index))));
}
int CListBox::GetCurSel() const { return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETCURSEL)); }
void CListBox::ResetContent() { SendMessage(LB_RESETCONTENT); }
BOOL CListBox::SetTabStops(int count, const int* stops) {
  return static_cast<BOOL>(SendMessage(LB_SETTABSTOPS, static_cast<WPARAM>(count), reinterpret_cast<LPARAM>(stops)));
}
int CListBox::GetText(int index, char* buffer) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETTEXT, static_cast<WPARAM>(index),
                                                                   reinterpret_cast<LPARAM>(buffer)));
}
void CListBox::GetText(int index, std::string& text) const {
  int length = GetTextLen(index);
  text.clear();
  // LB_ERR for an index outside the list is negative and ends here with an empty text.
  if (length < 0) return;
  std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
  GetText(index, buffer.data());
  text.assign(buffer.data(), static_cast<std::size_t>(length));
}
int CListBox::GetTextLen(int index) const {
  return static_cast<int>(const_cast<CListBox*>(this)->SendMessage(LB_GETTEXTLEN, static_cast<WPARAM>(index)));
}
std::vector<int> CListBox::ColumnPositions(int index) const {
  ListBoxControl* list = AsListBox(this);
  // The positions are in pixels of the list's current font and tab stops, so they hold only until
  // either changes. A bad index or a window without a list box gives an empty vector.
  if (!list || index < 0 || index >= list->count()) return {};
  return list->ColumnPositions(list->item(index)->text());
}

void CSpinButtonCtrl::SetRange(int lower, int upper) {
  // Both ends must fit a signed 16-bit number, -32768 to 32767, because each travels as one word.
  SendMessage(UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(upper), static_cast<WORD>(lower)));
}
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
  auto range = static_cast<WPARAM>(const_cast<CSpinButtonCtrl*>(this)->SendMessage(UDM_GETRANGE));
  // The words carry no sign of their own: -5 arrives as 65531, and the cast to short makes it -5
  // again.
  upper = static_cast<short>(LOWORD(range));
  lower = static_cast<short>(HIWORD(range));
}
int CSpinButtonCtrl::SetPos(int position) {
  // Returns the position from before the call, as UDM_SETPOS answers it, and not the one now in
  // force, which may have been clamped.
  return static_cast<short>(SendMessage(UDM_SETPOS, 0, MAKELPARAM(static_cast<WORD>(position), 0)));
}
int CSpinButtonCtrl::GetPos() const {
  return static_cast<short>(LOWORD(static_cast<WPARAM>(const_cast<CSpinButtonCtrl*>(this)->SendMessage(UDM_GETPOS))));
}
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* buddy) {
  // A null buddy detaches the present one; the answer is the former buddy's window, or null if
  // there was none.
  return reinterpret_cast<CWnd*>(SendMessage(UDM_SETBUDDY, reinterpret_cast<WPARAM>(buddy)));
}
CWnd* CSpinButtonCtrl::GetBuddy() const {
  return reinterpret_cast<CWnd*>(const_cast<CSpinButtonCtrl*>(this)->SendMessage(UDM_GETBUDDY));
}
