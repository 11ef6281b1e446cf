#include "res/templates.h"

#include "platform/gdi.h"
#include "res/program_icon.h"
#include "res/program_strings.h"
#include "res/resource_ids.h"

#include <QImage>
#include <QPixmap>

void RegisterProgramResources() {
  static bool registered = false;
  if (registered) return;
  registered = true;
  // The two sizes of the design, and the larger ones that a scaled screen draws.
  for (int size : kProgramIconSizes) RegisterIconImage(kProgramIconId, ProgramIconPixmap(size).toImage());
  RegisterMainWindowTemplate();
  RegisterAboutTemplate();
  RegisterProgramStrings();
}
