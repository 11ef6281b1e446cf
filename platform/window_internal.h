// What the window layer's own files share and its users do not see: text between the
// platform's bytes and Qt, the widget of a top-level window, the interface every control
// widget has, the helpers that turn Qt's events into the controls' notifications, and the
// dialog's default push button.
#pragma once

#include "platform/window.h"

#include <QObject>
#include <QString>
#include <QWidget>

#include <string>
#include <string_view>

class QAbstractScrollArea;

QString FromUtf8(const char* text);
QString FromUtf8(const std::string& text);
QString FromUtf8(std::string_view text);
std::string ToUtf8(const QString& text);
// The role of a list box's model that gives the number of tabs in a line (its columns less
// one), without making the line's text.
inline constexpr int kListLineTabsRole = Qt::UserRole + 1;
// A control's text as bytes: the very bytes last set (WM_SETTEXT) while it still shows what
// they showed, so that a field the user left alone is written back unchanged; else UTF-8.
void NoteTextSet(QWidget* widget, const std::string& bytes, const QString& shown);
std::string TextBytes(const QWidget* widget, const QString& current);
// value * numerator / denominator, rounded half away from zero.
inline int MulDivRounded(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// Copies text into buffer (at most size bytes, not cutting a character in two) and returns
// the bytes copied; no terminator is written.
int CopyUtf8(const std::string& text, char* buffer, int size);

// The widget of a top-level window (a plain window or a dialog). The window manager's close
// request and Alt+F4 become SC_CLOSE, painting becomes WM_PAINT, a right click outside the
// controls opens the system menu.
class WindowWidget : public QWidget {
public:
  explicit WindowWidget(QWidget* owner = nullptr, Qt::WindowFlags flags = Qt::Window);
  bool IsPainting() const { return painting_; }

protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  bool painting_ = false;
};

// Whether a window's widget is inside its WM_PAINT just now (only then may it be painted on).
bool IsPaintingNow(const QWidget* widget);

// Shows the system menu of window at a screen position and sends the chosen command.
void RunSystemMenu(CWnd* window, const QPoint& globalPosition);

// Marks a top-level window as the most recently active one (for GetLastActivePopup).
void NoteWindowActivated(CWnd* window);

// Every control widget of a dialog is one of these as well.
class ControlWidget {
public:
  ControlWidget(int id, DWORD style) : id_(id), style_(style) {}
  virtual ~ControlWidget() = default;
  int ControlId() const { return id_; }
  // The control's style bits; a push button shows BS_DEFPUSHBUTTON while it is its dialog's
  // default.
  virtual DWORD Style() const { return style_; }
  void SetStyle(DWORD style) { style_ = style; }

  // Handles a control message; false when the message is not one of the control's.
  virtual bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
  virtual void SetText(const QString& text) = 0;
  virtual QString Text() const = 0;
  virtual bool IsPushButton() const { return false; }
  virtual bool IsGroupBox() const { return false; }
  // Presses a push button as a click would.
  virtual void Press() {}
  // The height the control takes for the height its template item gives it.
  virtual int HeightFor(int templateHeight) const { return templateHeight; }
  // Called once the control has its place in the dialog; previous is the control made just
  // before it.
  virtual void Placed(QWidget* previous) { (void)previous; }

private:
  int id_;
  DWORD style_;
};

ControlWidget* AsControl(const QWidget* widget);
// The control with this id among the direct children of parent, or nullptr.
QWidget* FindControl(const QWidget* parent, int id);

// WM_COMMAND(MAKEWPARAM(id, code), control) to the control's parent window.
void SendControlCommand(QWidget* control, WORD code);

// The dialog's default push button: its widget is the one place that records it. The
// button's BS_DEFPUSHBUTTON, SetDefID and the default mark all go through these; a widget that
// is no dialog has no default button.
QWidget* DefaultButtonOf(const QWidget* dialog);
// Makes button the dialog's default, taking it from the one before; nullptr: none.
void SetDefaultButtonOf(QWidget* dialog, QWidget* button);
// Draws the default mark on the focused push button, or on the default button while no push
// button has the focus.
void RefreshDefaultMarks(QWidget* dialog);

// Moves the focus from radio to the next (or the previous) button of its group in its
// dialog, and clicks it unless it is checked; false when radio is in no dialog's group.
bool MoveInRadioGroup(QWidget* radio, bool forward);

// Makes label, a static text, the name of control for screen readers, now and whenever the
// label's text changes.
void LabelControl(QWidget* label, QWidget* control);

// Helpers of the control messages.
// A message's index parameter (wParam) as a signed index.
inline int IndexParam(WPARAM wParam) { return static_cast<int>(static_cast<std::intptr_t>(wParam)); }
// A message's text parameter (lParam); null stands for the empty text.
inline const char* TextParam(LPARAM lParam) {
  const char* text = reinterpret_cast<const char*>(lParam);
  return text ? text : "";
}
// Copies text with a terminator into a buffer the caller made large enough (the platform's
// list messages take no size).
LRESULT CopyWhole(const QString& text, LPARAM lParam);
// A static text shows "&x" as x with the mnemonic mark and "&&" as "&"; the mark is left out.
QString WithoutMnemonics(const QString& text);

// A scroll area (a list, a multi-line edit) that draws a single-line edit's frame in place of
// its plain one at a fractional scale. TakeEditFrame: whether area takes the edit's frame, and
// then in margin how far inside it the caller keeps the viewport; PaintEditFrame draws it.
bool TakeEditFrame(QAbstractScrollArea* area, int* margin);
void PaintEditFrame(QAbstractScrollArea* area, int margin);
