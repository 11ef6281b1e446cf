// Message boxes on QMessageBox, with the test responder and the unattended log.
#include "platform/message_box.h"

#include "platform/window.h"
#include "platform/window_internal.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>

namespace {

MessageBoxResponder& Responder() {
  static MessageBoxResponder responder;
  return responder;
}

// The text on one line: every line break (CR LF, LF or CR) becomes one blank.
std::string OnOneLine(const std::string& text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      line += ' ';
    } else {
      line += c;
    }
  }
  return line;
}

void AppendUnattended(const char* path, const std::string& caption, const std::string& text) {
  if (std::FILE* file = std::fopen(path, "a")) {
    std::string line = OnOneLine(caption) + '\t' + OnOneLine(text) + '\n';
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
  }
}

QMessageBox::Icon IconOf(UINT style) {
  switch (style & MB_ICONMASK) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

int ShowBox(HWND owner, const std::string& text, const std::string& caption, UINT style) {
  QWidget* ownerWidget = IsWindow(owner) ? owner->Widget()->window() : nullptr;
  QMessageBox box(IconOf(style), FromUtf8(caption), FromUtf8(text), QMessageBox::NoButton, ownerWidget);
  box.setTextFormat(Qt::PlainText);
  // Modal to its owner only, so that the help viewer stays usable; without one, to the program.
  box.setWindowModality(ownerWidget ? Qt::WindowModal : Qt::ApplicationModal);
  QAbstractButton* ok = nullptr;
  QAbstractButton* cancel = nullptr;
  QAbstractButton* yes = nullptr;
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
      ok = box.addButton(QMessageBox::Ok);
      cancel = box.addButton(QMessageBox::Cancel);
      box.setEscapeButton(cancel);
      break;
    case MB_YESNO:
      yes = box.addButton(QMessageBox::Yes);
      box.setEscapeButton(box.addButton(QMessageBox::No));
      break;
    default:
      ok = box.addButton(QMessageBox::Ok);
      box.setEscapeButton(ok);
      break;
  }
  // While it is open the box is a window of its owner, so that bringing the owner to the
  // front can bring the box too.
  CWnd window;
  window.Attach(&box, false);
  window.SetOwner(ownerWidget ? CWnd::FromWidget(ownerWidget) : nullptr);
  window.SetWindowClassName("#32770");
  box.exec();
  window.Detach();
  QAbstractButton* clicked = box.clickedButton();
  if (yes) return clicked == yes ? IDYES : IDNO;
  if (cancel) return clicked == ok ? IDOK : IDCANCEL;
  return IDOK;
}

}  // namespace

void SetMessageBoxResponderForTesting(MessageBoxResponder responder) { Responder() = std::move(responder); }

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT style) {
  std::string boxText = text ? text : "";
  std::string boxCaption = caption ? caption : "";
  if (Responder()) return Responder()(boxCaption, boxText, style);
  const char* unattended = std::getenv("SCHEDULE_UNATTENDED");
  if (unattended && *unattended) {
    AppendUnattended(unattended, boxCaption, boxText);
    return IDOK;
  }
  return ShowBox(owner, boxText, boxCaption, style);
}
