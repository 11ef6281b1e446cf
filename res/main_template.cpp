// Template 102: the main window.
#include "res/templates.h"

#include "platform/controls.h"
#include "platform/dialog.h"
#include "res/resource_ids.h"

#include <QCoreApplication>

#include <string>

namespace {

// The caption stays empty here. WS_TABSTOP lets the keyboard reach the button, and kind adds its
// style, such as BS_DEFPUSHBUTTON for the one that Enter presses.
DialogItemTemplate Button(int id, DWORD kind, int x, int y, int cx, int cy) {
  return {"", id, WC_BUTTON, WS_CHILD | WS_VISIBLE | WS_TABSTOP | kind, x, y, cx, cy};
}

// Has no WS_TABSTOP, unlike Button, since a label takes no input.
DialogItemTemplate Static(int id, DWORD kind, int x, int y, int cx, int cy, const char* text = "") {
  return {text, id, WC_STATIC, WS_CHILD | WS_VISIBLE | kind, x, y, cx, cy};
}

}  // namespace

void RegisterMainWindowTemplate() {
  DialogTemplate main;
  // Without WS_THICKFRAME and WS_MAXIMIZEBOX the user cannot resize the window, so the items'
  // fixed coordinates hold.
  main.style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_3DLOOK | DS_SETFONT;
  main.exStyle = WS_EX_APPWINDOW;
  main.x = 15;
  main.y = 15;
  main.cx = 310;
  main.cy = 160;
  main.title = "Scheduler";
  // DS_SETFONT makes this font count. Dialog units are derived from it, so another face or size
  // scales the window and its items alike.
  main.fontName = "MS Sans Serif";
  main.pointSize = 8;
  main.windowClass = "ScheduleClass";
  // The items are not in screen order: Delete comes fifth here, yet its x of 30 puts it second,
  // right after New. The icon's item names its picture by number, with "128" as its text.
  main.items = {
      Button(kNewButtonId, BS_PUSHBUTTON, 0, 0, 30, 12),
      Button(kEditButtonId, BS_PUSHBUTTON, 90, 0, 30, 12),
      Button(kCopyButtonId, BS_PUSHBUTTON, 60, 0, 30, 12),
      Button(kToggleButtonId, BS_PUSHBUTTON, 120, 0, 30, 12),
      Button(kDeleteButtonId, BS_PUSHBUTTON, 30, 0, 30, 12),
      Button(ID_HELP, BS_PUSHBUTTON, 180, 0, 30, 12),
      {std::to_string(kProgramIconId), IDC_STATIC, WC_STATIC, WS_CHILD | WS_VISIBLE | WS_DISABLED | SS_ICON, 20, 28, 18,
       20},
      // Four lines, which the German text takes at some sizes; its right edge is the list's.
      Static(kExplanationId, SS_LEFT, 45, 26, 255, 32),
  };
  // The headings above the list, one for each of its columns.
  for (std::size_t i = 0; i < kEventListColumnCount; ++i)
    main.items.push_back(Static(kEventListColumns[i].headingId, SS_LEFT, EventListColumnLeft(i), 60,
                                kEventListColumns[i].headingWidth, 8));
  // The headings end at 60 + 8 = 68, so the list starts at 70. It ends at 130, which leaves 5
  // units above the buttons at 135.
  main.items.insert(main.items.end(), {
                                          {"", kEventListId, WC_LISTBOX,
                                           WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | WS_BORDER | LBS_NOTIFY |
                                               LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT,
                                           kEventListLeft, 70, 290, 60,
                                           // Not "Description", the heading of its first column above it.
                                           QT_TRANSLATE_NOOP("DialogTemplate", "Events")},
                                          Button(kPowerEventButtonId, BS_PUSHBUTTON, 10, 135, 120, 15),
                                          Button(IDOK, BS_DEFPUSHBUTTON, 140, 135, 50, 15),
                                          Button(IDCANCEL, BS_PUSHBUTTON, 200, 135, 50, 15),
                                      });
  RegisterDialogTemplate(kMainWindowTemplate, main);
}
