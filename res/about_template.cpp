// Template 100: the About box.
#include "res/templates.h"

#include "platform/controls.h"
#include "platform/dialog.h"
#include "res/resource_ids.h"

#include <QCoreApplication>

#include <string>

namespace {

// A text of the box in the user's language, where a translation is installed.
std::string Text(const char* english) { return QCoreApplication::translate("AboutBox", english).toStdString(); }

}  // namespace

void RegisterAboutTemplate() {
  DialogTemplate about;
  // Centred on the main window that opens it.
  about.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT | DS_CENTER;
  about.exStyle = 0;
  about.x = 0;
  about.y = 0;
  about.cx = 217;
  about.cy = 55;
  about.title = Text(QT_TRANSLATE_NOOP("AboutBox", "About kalmo32"));
  about.fontName = "MS Sans Serif";
  about.pointSize = 8;
  about.items = {
      {std::to_string(kProgramIconId), IDC_STATIC, WC_STATIC, WS_CHILD | WS_VISIBLE | SS_ICON, 11, 17, 20, 20},
      {"kalmo32 Version 1.0", IDC_STATIC, WC_STATIC, WS_CHILD | WS_VISIBLE | SS_LEFT, 40, 10, 124, 8},
      // Room for a third line, which the German text takes in a wide face.
      {Text(QT_TRANSLATE_NOOP("AboutBox", "Runs your programs, messages and wake-ups on time.")), IDC_STATIC, WC_STATIC,
       WS_CHILD | WS_VISIBLE | SS_LEFT, 40, 25, 124, 24},
      {Text(QT_TRANSLATE_NOOP("AboutBox", "OK")), IDOK, WC_BUTTON,
       WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 168, 7, 42, 14},
  };
  RegisterDialogTemplate(kAboutTemplate, about);
}
