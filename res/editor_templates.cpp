#include "res/editor_templates.h"

#include "platform/dialog.h"
#include "res/resource_ids.h"

#include <QCoreApplication>

namespace {

constexpr DWORD kDialogStyle = DS_MODALFRAME | DS_3DLOOK | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kHidden = WS_CHILD;  // never shown: the power event editor has no use for it

constexpr DWORD kLabel = kChild | SS_LEFT;
constexpr DWORD kGroupBox = kChild | BS_GROUPBOX;
constexpr DWORD kRadio = kChild | BS_RADIOBUTTON;
// Enter makes a line break in the command line and the message, as the fields take several lines.
constexpr DWORD kTextEdit = kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_MULTILINE | ES_WANTRETURN;
constexpr DWORD kReadOnlyField = kChild | WS_BORDER | WS_TABSTOP | ES_LEFT | ES_READONLY;
constexpr DWORD kDropDownList = kChild | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST;
constexpr DWORD kSpin = kChild | UDS_WRAP | UDS_ALIGNRIGHT | UDS_AUTOBUDDY | UDS_ARROWKEYS;
constexpr DWORD kSpinWritingBuddy = kSpin | UDS_SETBUDDYINT;
constexpr DWORD kPushButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;

DialogItemTemplate Item(int id, const char* windowClass, DWORD style, int x, int y, int cx, int cy) {
  return DialogItemTemplate{"", id, windowClass, style, x, y, cx, cy};
}

// The schedule group with its six rows (frequency, time of day, weekday, day of month, month,
// year); x and cx place the group, the labels take its left part and the fields the rest.
void AddScheduleGroup(std::vector<DialogItemTemplate>& items, int x, int cx) {
  const int label = x + 7;
  // Wide enough for the longest label ("Day of month") at every font size: the average
  // character width that the dialog units follow is rounded to whole pixels, so a label's text
  // can be a tenth wider than its units at one size and not at the next.
  const int labelWidth = 52;
  const int field = label + labelWidth + 2;
  const int fieldWidth = x + cx - 7 - field;
  const int spinWidth = 9;
  auto row = [](int n) { return 22 + 26 * n; };
  // A read-only field with its spin at its right edge.
  auto spinField = [&](int fieldId, int spinId, DWORD spinStyle, int fx, int fy, int fcx, const char* name = "") {
    items.push_back(Item(fieldId, WC_EDIT, kReadOnlyField, fx, fy, fcx, 12));
    items.back().accessibleName = name;
    items.push_back(Item(spinId, UPDOWN_CLASS, spinStyle, fx + fcx - spinWidth, fy, spinWidth, 12));
  };

  items.push_back(Item(kScheduleGroupId, WC_BUTTON, kGroupBox, x, 7, cx, 176));
  items.push_back(Item(kFrequencyId, WC_COMBOBOX, kDropDownList, field, row(0), fieldWidth, 90));
  items.push_back(Item(kFrequencyLabelId, WC_STATIC, kLabel, label, row(0) + 2, labelWidth, 8));
  items.push_back(Item(kTimeLabelId, WC_STATIC, kLabel, label, row(1) + 2, labelWidth, 8));
  // Hour, minute and AM/PM share the row in thirds, unless that leaves the AM/PM field too
  // narrow for its two capitals (wide in a serif face) beside its spin; then it takes that
  // width and the two numbers the rest.
  const int amPmWidth = 28;
  int timeWidth = (fieldWidth - 4) / 3;
  if (fieldWidth - 2 * (timeWidth + 2) < amPmWidth) timeWidth = (fieldWidth - 4 - amPmWidth) / 2;
  // The three share the label "Time": screen readers tell them apart by their own names.
  spinField(kHourId, kHourSpinId, kSpinWritingBuddy, field, row(1), timeWidth,
            QT_TRANSLATE_NOOP("DialogTemplate", "Hour"));
  spinField(kMinuteId, kMinuteSpinId, kSpin, field + timeWidth + 2, row(1), timeWidth,
            QT_TRANSLATE_NOOP("DialogTemplate", "Minute"));
  spinField(kAmPmId, kAmPmSpinId, kSpin, field + 2 * (timeWidth + 2), row(1), fieldWidth - 2 * (timeWidth + 2),
            QT_TRANSLATE_NOOP("DialogTemplate", "AM/PM"));
  items.push_back(Item(kWeekdayLabelId, WC_STATIC, kLabel, label, row(2) + 2, labelWidth, 8));
  items.push_back(Item(kWeekdayId, WC_COMBOBOX, kDropDownList, field, row(2), fieldWidth, 100));
  items.push_back(Item(kDayLabelId, WC_STATIC, kLabel, label, row(3) + 2, labelWidth, 8));
  spinField(kDayId, kDaySpinId, kSpinWritingBuddy, field, row(3), 30);
  items.push_back(Item(kMonthLabelId, WC_STATIC, kLabel, label, row(4) + 2, labelWidth, 8));
  items.push_back(Item(kMonthId, WC_COMBOBOX, kDropDownList, field, row(4), fieldWidth, 120));
  items.push_back(Item(kYearLabelId, WC_STATIC, kLabel, label, row(5) + 2, labelWidth, 8));
  spinField(kYearId, kYearSpinId, kSpin, field, row(5), 38);
}

DialogTemplate EditorDialog(int cx) {
  DialogTemplate dialog{};
  dialog.style = kDialogStyle;
  dialog.x = 0;
  dialog.y = 0;
  dialog.cx = cx;
  dialog.cy = 220;
  dialog.fontName = "MS Sans Serif";
  dialog.pointSize = 8;
  return dialog;
}

constexpr int kButtonRow = 196;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;

// The program event: description, action, command line or message and Wakeup on the left,
// the schedule on the right, OK, browse, Cancel and Help below, spread over the width.
DialogTemplate ProgramEventTemplate() {
  DialogTemplate dialog = EditorDialog(314);
  std::vector<DialogItemTemplate>& items = dialog.items;
  constexpr int left = 150;  // the left column's width
  items.push_back(Item(kDescriptionLabelId, WC_STATIC, kLabel, 7, 7, left, 8));
  items.push_back(Item(kDescriptionId, WC_EDIT, kChild | WS_BORDER | WS_TABSTOP | ES_LEFT, 7, 17, left, 12));
  items.push_back(Item(kActionGroupId, WC_BUTTON, kGroupBox, 7, 35, left, 52));
  items.push_back(Item(kActionProgramId, WC_BUTTON, kRadio | WS_GROUP, 14, 47, left - 14, 10));
  items.push_back(Item(kActionMessageId, WC_BUTTON, kRadio, 14, 59, left - 14, 10));
  items.push_back(Item(kActionSuspendId, WC_BUTTON, kRadio, 14, 71, left - 14, 10));
  items.push_back(Item(kTextLabelId, WC_STATIC, kLabel | WS_GROUP, 7, 93, left, 8));
  // The command line and the message share one place; the message field starts hidden.
  items.push_back(Item(kCommandLineId, WC_EDIT, kTextEdit, 7, 103, left, 52));
  items.push_back(Item(kMessageTextId, WC_EDIT, kTextEdit & ~WS_VISIBLE, 7, 103, left, 52));
  items.push_back(Item(kWakeupId, WC_BUTTON, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 161, left, 12));
  items.push_back(Item(kRunWhenMissedId, WC_BUTTON, kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 177, left, 12));
  AddScheduleGroup(items, 7 + left + 6, dialog.cx - 7 - (7 + left + 6));
  // The four buttons from the left edge to the right one, evenly apart.
  const int step = (dialog.cx - 14 - kButtonWidth) / 3;
  items.push_back(
      Item(IDOK, WC_BUTTON, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 7, kButtonRow, kButtonWidth, kButtonHeight));
  items.push_back(Item(kBrowseId, WC_BUTTON, kPushButton, 7 + step, kButtonRow, kButtonWidth, kButtonHeight));
  items.push_back(Item(IDCANCEL, WC_BUTTON, kPushButton, 7 + 2 * step, kButtonRow, kButtonWidth, kButtonHeight));
  items.push_back(
      Item(ID_HELP, WC_BUTTON, kPushButton, dialog.cx - 7 - kButtonWidth, kButtonRow, kButtonWidth, kButtonHeight));
  return dialog;
}

// The power event: the schedule alone with OK and Cancel. The controls of a program event are
// there too, hidden and of zero size, so that the editor binds the same 35 controls.
DialogTemplate PowerEventTemplate() {
  DialogTemplate dialog = EditorDialog(168);
  std::vector<DialogItemTemplate>& items = dialog.items;
  items.push_back(Item(kDescriptionLabelId, WC_EDIT, kHidden, 0, 0, 0, 0));
  items.push_back(Item(kDescriptionId, WC_EDIT, kHidden | ES_LEFT, 0, 0, 0, 0));
  items.push_back(Item(kActionGroupId, WC_EDIT, kHidden, 0, 0, 0, 0));
  items.push_back(Item(kActionProgramId, WC_BUTTON, kHidden | BS_RADIOBUTTON, 0, 0, 0, 0));
  items.push_back(Item(kActionMessageId, WC_BUTTON, kHidden | BS_RADIOBUTTON, 0, 0, 0, 0));
  items.push_back(Item(kActionSuspendId, WC_BUTTON, kHidden | BS_RADIOBUTTON, 0, 0, 0, 0));
  items.push_back(Item(kTextLabelId, WC_STATIC, kHidden | SS_LEFT, 0, 0, 0, 0));
  items.push_back(Item(kCommandLineId, WC_EDIT, kHidden | ES_MULTILINE, 0, 0, 0, 0));
  items.push_back(Item(kMessageTextId, WC_EDIT, kHidden | ES_MULTILINE, 0, 0, 0, 0));
  items.push_back(Item(kWakeupId, WC_BUTTON, kHidden | BS_AUTOCHECKBOX, 0, 0, 0, 0));
  items.push_back(Item(kRunWhenMissedId, WC_BUTTON, kHidden | BS_AUTOCHECKBOX, 0, 0, 0, 0));
  AddScheduleGroup(items, 7, 154);
  items.push_back(
      Item(IDOK, WC_BUTTON, kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 7, kButtonRow, kButtonWidth, kButtonHeight));
  items.push_back(Item(kBrowseId, WC_BUTTON, kHidden | BS_PUSHBUTTON, 0, 0, 0, 0));
  items.push_back(Item(IDCANCEL, WC_BUTTON, kPushButton, 111, kButtonRow, kButtonWidth, kButtonHeight));
  items.push_back(Item(ID_HELP, WC_BUTTON, kHidden | BS_PUSHBUTTON, 0, 0, 0, 0));
  return dialog;
}

}  // namespace

void RegisterEditorTemplates() {
  RegisterDialogTemplate(kProgramEventTemplate, ProgramEventTemplate());
  RegisterDialogTemplate(kPowerEventTemplate, PowerEventTemplate());
}
