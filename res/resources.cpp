#include "res/templates.h"

#include "platform/gdi.h"
#include "res/program_icon.h"
#include "res/program_strings.h"

#include <QImage>
#include <QPixmap>

void RegisterProgramResources() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  RegisterIconImage(128, ProgramIconPixmap(16).toImage());
  RegisterIconImage(128, ProgramIconPixmap(32).toImage());
  RegisterMainWindowTemplate();
  RegisterAboutTemplate();
  RegisterProgramStrings();
}
