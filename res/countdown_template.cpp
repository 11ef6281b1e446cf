// Template 130: the suspend countdown. Its places and sizes are placeholders: the dialog lays
// itself out from its font when it opens, and its texts come from the text library.
#include "res/countdown_template.h"

#include "platform/controls.h"
#include "platform/dialog.h"
#include "res/resource_ids.h"

void RegisterCountdownTemplate() {
  DialogTemplate countdown;
  countdown.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
  countdown.exStyle = 0;
  countdown.x = 0;
  countdown.y = 0;
  countdown.cx = 186;
  countdown.cy = 62;
  countdown.title = "Dialog";
  countdown.fontName = "MS Sans Serif";
  countdown.pointSize = 8;
  countdown.items = {
      // A plain push button: Enter must not be taken as a confirmation of the suspend.
      {"Cancel", IDCANCEL, WC_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 68, 41, 50, 14},
      {"Static", kCountdownNoticeId, WC_STATIC, WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT, 7, 7, 172, 26},
  };
  RegisterDialogTemplate(kCountdownTemplate, countdown);
}
