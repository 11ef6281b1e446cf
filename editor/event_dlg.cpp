#include "editor/event_dlg.h"

#include "companions/planner/event_keys.h"
#include "companions/planner/planner_library.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/stored_year.h"
#include "core/text_library.h"
#include "engine/missed_runs.h"
#include "platform/file_dialog.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/strings.h"
#include "platform/timebase.h"
#include "res/editor_templates.h"
#include "res/program_strings.h"
#include "res/resource_ids.h"
#include "store/event_identity.h"
#include "store/event_store.h"

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

int EditorMode = 0;
int CurrentEventIndex = 0;
EventIdentity CurrentEventIdentity;

namespace {

constexpr int kNoValue = 999;   // a stored field without a value
constexpr int kTextSize = 256;  // texts of the store: at most 255 bytes
constexpr int kAmPmFieldSize = 20;
constexpr int kCaptionSize = 32;
constexpr const char* kBrowseFolder = "/usr/bin";
constexpr DWORD kBrowseFlags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;

bool RegisterEditorResources() {
  RegisterEditorTemplates();
  RegisterProgramStrings();
  return true;
}

// A copy of a text, since every GetText overwrites the one before.
std::string Text(int id) { return GetText(id); }

void SetNumberText(CWnd& field, const char* format, int value) {
  char text[16];
  std::snprintf(text, sizeof text, format, value);
  field.SetWindowText(text);
}

// The position a wrapping spin is about to take.
int WrappedPosition(const CSpinButtonCtrl& spin, const NMUPDOWN& change) {
  // The notification arrives before the spin moves, so GetPos would still give the old value. With
  // the range 0 to 59, position 59 and delta 1 give 60, which becomes 60 - 60 = 0; position 0 and
  // delta -1 give -1 + 60 = 59. One correction is enough as long as a step is no longer than the
  // range.
  int lower = 0;
  int upper = 0;
  spin.GetRange(lower, upper);
  int next = change.iPos + change.iDelta;
  if (next < lower)
    next += upper - lower + 1;
  else if (next > upper)
    next -= upper - lower + 1;
  return next;
}

// Selects item, or clears the selection when the list has no such item.
void SelectItem(CComboBox& list, int item) { list.SetCurSel(item >= 0 && item < list.GetCount() ? item : -1); }

void FillList(CComboBox& list, int firstText, int count) {
  // The texts must have consecutive ids in list order, because the item number is later used as
  // the value: item i shows text firstText + i.
  for (int i = 0; i < count; ++i) list.AddString(GetText(firstText + i));
}

// One item per frequency the program knows, in the order of their codes.
void FillFrequencies(CComboBox& list) {
  for (const FrequencyRow& row : kFrequencyRows) list.AddString(GetText(row.nameText));
}

// The whole text of a field, cut to size - 1 bytes without splitting a character.
void WholeText(const CWnd& field, char* buffer, int size) {
  std::string text;
  field.GetWindowText(text);
  CopyTextCut(text, buffer, static_cast<DWORD>(size));
}

// The first line of a field, at most size - 1 bytes.
void FirstLine(const CEdit& field, char* buffer, int size) {
  // GetLine is given one byte less than the buffer holds, which leaves room for the terminator
  // written below. A negative length counts as an empty line.
  int length = field.GetLine(0, buffer, size - 1);
  buffer[length < 0 ? 0 : length] = '\0';
}

// The program of a command line: everything up to the first blank that follows a non-blank.
// Line breaks around it (Enter in the multi-line field) are not part of the name.
std::string ProgramName(const std::string& commandLine) {
  // For "\r\n  /bin/a -x", start is the first blank, word is the '/' and end is the blank before
  // "-x", so the result is "  /bin/a" with its leading blanks kept. A text of line breaks alone
  // gives an empty name, and one of blanks alone gives the blanks.
  std::size_t start = commandLine.find_first_not_of("\r\n");
  if (start == std::string::npos) return std::string();
  std::size_t word = commandLine.find_first_not_of(' ', start);
  if (word == std::string::npos) return commandLine.substr(start);
  std::size_t end = commandLine.find_first_of(" \r\n", word);
  return commandLine.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// A key of event n whose stored 999 means "no value": then, as when it is missing, the
// replacement.
int ReadEventField(int n, const char* key, int replacement) {
  int value = ReadEventInt(n, key, replacement);
  return value == kNoValue ? replacement : value;
}

// No action chosen: the stored action is none the editor offers.
constexpr int kNoAction = 0;

// A list that shows no choice because event n stores a code under key that none of its items
// stands for (a later version's, a hand edit): item i stands for the code first + i, and a
// list without a choice is stored as unchosen. An OK that leaves the list so keeps the stored
// code. A list cleared by the frequency handler over a code it knows is stored as unchosen.
// n 0: no stored event.
bool KeepsUnknownCode(const CComboBox& list, int n, const char* key, int first, int unchosen) {
  if (n < 1 || list.GetCurSel() >= 0) return false;
  const int stored = ReadEventInt(n, key, unchosen);
  if (stored == unchosen || stored == kNoValue) return false;
  return stored < first || stored >= first + list.GetCount();
}

// What a list of event n stores: the code of its choice, the unchosen code, or the stored code
// it showed no choice for (KeepsUnknownCode).
int CodeToStore(const CComboBox& list, int n, const char* key, int first, int unchosen) {
  if (KeepsUnknownCode(list, n, key, first, unchosen)) return ReadEventInt(n, key, unchosen);
  const int item = list.GetCurSel();
  return item >= 0 ? item + first : unchosen;
}

}  // namespace

CEventDlg::CEventDlg(UINT templateId) : CDialog(templateId, nullptr) {
  // A function-local static is initialised once, so the templates and strings are registered when
  // the first editor is constructed and not again for later ones.
  static const bool registered = RegisterEditorResources();
  (void)registered;
}

CEventDlg::~CEventDlg() = default;

const MessageMap& CEventDlg::GetMessageMap() const {
  // The map is built at the first call and then shared by all instances. It is chained to
  // CDialog's map, so messages without an entry here still reach the base class.
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  MapControl(CBN_SELCHANGE, kMonthId, &CEventDlg::OnMonthChange),
                                  MapControl(CBN_SELCHANGE, kFrequencyId, &CEventDlg::OnFrequencyChange),
                                  MapCommand(kActionProgramId, &CEventDlg::OnActionProgram),
                                  MapCommand(kActionMessageId, &CEventDlg::OnActionMessage),
                                  MapCommand(kActionSuspendId, &CEventDlg::OnActionSuspend),
                                  MapCommand(kBrowseId, &CEventDlg::OnBrowse),
                                  MapNotify(UDN_DELTAPOS, kYearSpinId, &CEventDlg::OnYearSpin),
                                  MapNotify(UDN_DELTAPOS, kAmPmSpinId, &CEventDlg::OnAmPmSpin),
                                  MapNotify(UDN_DELTAPOS, kMinuteSpinId, &CEventDlg::OnMinuteSpin),
                              });
  return map;
}

void CEventDlg::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, kDescriptionLabelId, m_DescriptionLabel);
  DDX_Control(exchange, kDescriptionId, m_Description);
  DDX_Control(exchange, kActionGroupId, m_ActionGroup);
  DDX_Control(exchange, kActionProgramId, m_ActionProgram);
  DDX_Control(exchange, kActionMessageId, m_ActionMessage);
  DDX_Control(exchange, kActionSuspendId, m_ActionSuspend);
  DDX_Control(exchange, kTextLabelId, m_TextLabel);
  DDX_Control(exchange, kCommandLineId, m_CommandLine);
  DDX_Control(exchange, kMessageTextId, m_MessageText);
  DDX_Control(exchange, kWakeupId, m_Wakeup);
  DDX_Control(exchange, kRunWhenMissedId, m_RunWhenMissed);
  DDX_Control(exchange, kScheduleGroupId, m_ScheduleGroup);
  DDX_Control(exchange, kFrequencyId, m_Frequency);
  DDX_Control(exchange, kFrequencyLabelId, m_FrequencyLabel);
  DDX_Control(exchange, kTimeLabelId, m_TimeLabel);
  DDX_Control(exchange, kHourId, m_Hour);
  DDX_Control(exchange, kHourSpinId, m_HourSpin);
  DDX_Control(exchange, kMinuteId, m_Minute);
  DDX_Control(exchange, kMinuteSpinId, m_MinuteSpin);
  DDX_Control(exchange, kAmPmId, m_AmPm);
  DDX_Control(exchange, kAmPmSpinId, m_AmPmSpin);
  DDX_Control(exchange, kWeekdayLabelId, m_WeekdayLabel);
  DDX_Control(exchange, kWeekdayId, m_Weekday);
  DDX_Control(exchange, kDayLabelId, m_DayLabel);
  DDX_Control(exchange, kDayId, m_Day);
  DDX_Control(exchange, kDaySpinId, m_DaySpin);
  DDX_Control(exchange, kMonthLabelId, m_MonthLabel);
  DDX_Control(exchange, kMonthId, m_Month);
  DDX_Control(exchange, kYearLabelId, m_YearLabel);
  DDX_Control(exchange, kYearId, m_Year);
  DDX_Control(exchange, kYearSpinId, m_YearSpin);
  DDX_Control(exchange, IDOK, m_OK);
  DDX_Control(exchange, kBrowseId, m_Browse);
  DDX_Control(exchange, IDCANCEL, m_Cancel);
  DDX_Control(exchange, ID_HELP, m_Help);
}

BOOL CEventDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  SetControlTexts();
  if (EditorMode == kNewProgramEvent || EditorMode == kNewPowerEvent) {
    InitNewEvent();
  } else if (EditorMode == kEditProgramEvent || EditorMode == kCopyProgramEvent || EditorMode == kEditPowerEvent ||
             EditorMode == kCopyPowerEvent) {
    CurrentEventIdentity = IdentifyEvent(CurrentEventIndex);
    LoadEvent();
  }
  return TRUE;
}

void CEventDlg::SetControlTexts() {
  // A program event's caption reads like the main window's button that opened the editor;
  // a power event's is always the text of the button for a new power event.
  int captionText = EditorMode == kNewProgramEvent    ? kNewText
                    : EditorMode == kEditProgramEvent ? kEditText
                    : EditorMode == kCopyProgramEvent ? kCopyText
                                                      : kNewPowerEventText;
  std::string caption = StripAmpersand(GetText(captionText));
  if (EditorMode >= kNewProgramEvent && EditorMode <= kCopyProgramEvent) caption += "...";
  char title[kCaptionSize];
  CopyTextCut(caption, title, sizeof title);
  SetWindowText(title);

  const std::pair<CWnd*, int> texts[] = {
      {&m_FrequencyLabel, kFrequencyLabelText},
      {&m_TimeLabel, kTimeLabelText},
      {&m_WeekdayLabel, kWeekdayLabelText},
      {&m_DayLabel, kDayOfMonthLabelText},
      {&m_MonthLabel, kMonthLabelText},
      {&m_YearLabel, kYearLabelText},
      {&m_TextLabel, kCommandLineLabelText},
      {&m_ActionGroup, kActionLabelText},
      {&m_DescriptionLabel, kDescriptionLabelText},
      {&m_Wakeup, kWakeComputerText},
      {&m_RunWhenMissed, kRunWhenMissedText},
      {&m_OK, kOkText},
      {&m_Cancel, kCancelText},
      {&m_Help, kHelpText},
      {&m_Browse, kBrowseText},
      {&m_ScheduleGroup, kScheduleLabelText},
  };
  for (const auto& [control, text] : texts) control->SetWindowText(GetText(text));
  // Each action's button is named by its row.
  for (const ActionRow& row : kActionRows)
    if (CWnd* button = row.buttonId != 0 ? GetDlgItem(row.buttonId) : nullptr)
      button->SetWindowText(GetText(row.nameText));
}

void CEventDlg::InitNewEvent() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  SetTimeFields(now.wHour, now.wMinute);
  SetDayField(now.wDay);
  SetYearField(StoredYear(now.wYear));
  FillList(m_Weekday, kFirstWeekdayText, 7);
  m_Weekday.SetCurSel(now.wDayOfWeek);
  FillList(m_Month, kFirstMonthText, 12);
  m_Month.SetCurSel(now.wMonth - 1);
  FillFrequencies(m_Frequency);
  m_Frequency.SetCurSel(kOnce);
  OnFrequencyChange();
  OnMonthChange();
  if (EditorMode != kNewPowerEvent) {
    CheckRadioButton(kFirstActionButtonId, kLastActionButtonId, kActionProgramId);
    m_MessageText.ShowWindow(SW_HIDE);
    m_Description.SetWindowText(GetText(kRunProgramText));
  }
  if (WakeupAvailable == 0) {
    m_Wakeup.EnableWindow(FALSE);
    m_ActionSuspend.EnableWindow(FALSE);
  }
  m_Weekday.EnableWindow(FALSE);
  m_Weekday.SetCurSel(-1);
}

void CEventDlg::LoadEvent() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  const int n = CurrentEventIndex;

  int hour = ReadEventField(n, kHourKey, now.wHour);
  int minute = ReadEventInt(n, kMinuteKey, now.wMinute);
  SetTimeFields(hour, minute);
  m_DaySpin.SetRange(1, 31);
  SetDayField(ReadEventField(n, kDateKey, now.wDay));
  SetYearField(ReadEventField(n, kYearKey, StoredYear(now.wYear)));
  FillList(m_Weekday, kFirstWeekdayText, 7);
  FillList(m_Month, kFirstMonthText, 12);
  FillFrequencies(m_Frequency);
  SelectItem(m_Frequency, ReadEventInt(n, kFrequencyKey, 0));
  SelectItem(m_Weekday, ReadEventField(n, kDayKey, now.wDayOfWeek));

  if (!EditsPowerEvent(EditorMode)) {
    const std::string commandLine = ReadEventText(n, kCommandLineKey, "", kTextSize);
    // An action the editor does not offer (a later version's, a hand edit) is shown as no
    // choice at all, and OK keeps it with its texts unless the user chooses one.
    const ActionRow* row = ActionRowOf(ReadEventInt(n, kActionKey, kRunProgram));
    if (row && row->buttonId == 0) row = nullptr;  // the power event's, not this editor's
    if (row) {
      CheckRadioButton(kFirstActionButtonId, kLastActionButtonId, row->buttonId);
    } else {
      CheckRadioButton(kFirstActionButtonId, kLastActionButtonId, 0);  // none of them
    }
    if (CEdit* field = ShowActionFields(row)) field->SetWindowText(commandLine.c_str());
    m_Wakeup.SetCheck(ReadEventInt(n, kWakeupKey, 1) != 0 ? BST_CHECKED : BST_UNCHECKED);
    m_RunWhenMissed.SetCheck(ReadEventInt(n, kRunWhenMissedKey, 0) == 1 ? BST_CHECKED : BST_UNCHECKED);
    m_Description.SetWindowText(ReadEventText(n, kDescriptionKey, "", kTextSize).c_str());
  }
  if (WakeupAvailable == 0) {
    m_Wakeup.EnableWindow(FALSE);
    m_ActionSuspend.EnableWindow(FALSE);
  }

  OnFrequencyChange();
  // The frequency handler selected today's weekday or month or none; the stored ones count.
  SelectItem(m_Weekday, ReadEventField(n, kDayKey, now.wDayOfWeek));
  SelectItem(m_Month, ReadEventField(n, kMonthKey, 1) - 1);
  // The day range stays 1 to 31 until the user changes the month or the year.
}

// ---- The schedule fields ----

void CEventDlg::SetTimeFields(int hour, int minute) {
  // The 12-hour branch splits the hour into a position from 1 to 12 and an AM/PM position, 1 for
  // AM and 2 for PM. Hour 0 becomes 12 AM, 12 stays 12 PM and 15 becomes 3 PM.
  // HourOnTwentyFourHourClock reverses this, so the two must be changed together.
  if (Use24Hour != 0) {
    m_HourSpin.SetRange(0, 23);
    m_AmPm.ShowWindow(SW_HIDE);
    m_AmPmSpin.ShowWindow(SW_HIDE);
  } else {
    m_HourSpin.SetRange(1, 12);
    // Taken before hour is reduced, since afterwards 3 in the morning and 3 in the afternoon look
    // the same.
    bool pm = hour >= 12;
    if (hour > 12)
      hour -= 12;
    else if (hour == 0)
      hour = 12;
    m_AmPmSpin.SetRange(1, 2);
    m_AmPmSpin.SetPos(pm ? 2 : 1);
    char text[kAmPmFieldSize];
    CopyTextCut(GetText(pm ? kPmText : kAmText), text, sizeof text);
    m_AmPm.SetWindowText(text);
  }
  m_HourSpin.SetPos(hour);
  SetNumberText(m_Hour, LeadingZeroTime == 1 && hour < 10 ? "0%d" : "%d", hour);
  m_MinuteSpin.SetRange(0, 59);
  m_MinuteSpin.SetPos(minute);
  SetNumberText(m_Minute, minute < 10 ? "0%d" : "%d", minute);
}

void CEventDlg::SetDayField(int day) {
  // Sets position and text but not the range, which depends on the month and year and is left to
  // the callers and to OnMonthChange.
  m_DaySpin.SetPos(day);
  SetNumberText(m_Day, DayFieldWidth == 2 && day < 10 ? "0%d" : "%d", day);
}

void CEventDlg::SetYearField(int year) {
  m_YearSpin.SetRange(0, 99);
  m_YearSpin.SetPos(year);
  if (year >= 0 && year <= 99) {
    // Position 25 shows as 2025 and position 97 as 1997, while the spin keeps the two digits that
    // are stored.
    SetNumberText(m_Year, "%d", FullYear(year));
  } else {
    // A damaged stored year shows its digits behind "20" ("200" below zero), as it always has.
    SetNumberText(m_Year, year > 99 ? "20%d" : "200%d", year);
  }
}

void CEventDlg::OnMinuteSpin(NMHDR* notify, LRESULT* result) {
  // The text is written from the position to come, and the result 0 lets the spin take it. One
  // step up from 59 therefore shows "00"; the hour is not carried along.
  int minute = WrappedPosition(m_MinuteSpin, *reinterpret_cast<NMUPDOWN*>(notify));
  SetNumberText(m_Minute, minute >= 10 ? "%d" : "0%d", minute);
  *result = 0;
}

void CEventDlg::OnAmPmSpin(NMHDR* notify, LRESULT* result) {
  // With the range 1 to 2, a step in either direction switches to the other half of the day: 2 + 1
  // = 3 wraps to 1, which is AM.
  int amPm = WrappedPosition(m_AmPmSpin, *reinterpret_cast<NMUPDOWN*>(notify));
  char text[kAmPmFieldSize];
  CopyTextCut(GetText(amPm == 1 ? kAmText : kPmText), text, sizeof text);
  m_AmPm.SetWindowText(text);
  *result = 0;
}

void CEventDlg::OnYearSpin(NMHDR* notify, LRESULT* result) {
  int year = WrappedPosition(m_YearSpin, *reinterpret_cast<NMUPDOWN*>(notify));
  SetNumberText(m_Year, "%d", FullYear(year));
  // Item 1 is February. The spin still holds the old year here, so the length is worked out from
  // the local year and OnMonthChange cannot be called instead.
  if (m_Month.GetCurSel() == 1) {
    // February follows the year; the other months do not depend on it.
    int days = DaysInStoredYearMonth(2, year);
    int day = m_DaySpin.GetPos();
    m_DaySpin.SetRange(1, days);
    // Going from 2024 to 2025 with day 29 gives days = 28, and both position and text drop to 28.
    // Going back to 2024 widens the range again but leaves the day at 28.
    if (day > days) {
      m_DaySpin.SetPos(days);
      SetNumberText(m_Day, "%d", days);
    }
  }
  *result = 0;
}

void CEventDlg::OnMonthChange() {
  int item = m_Month.GetCurSel();
  // Without a selected month there is no length to apply, so the range and the day stay as they
  // are.
  if (item < 0 || item > 11) return;
  int day = m_DaySpin.GetPos();
  int days = DaysInStoredYearMonth(item + 1, m_YearSpin.GetPos());
  m_DaySpin.SetRange(1, days);
  // Changing from January 31 to April gives days = 30 and moves the day to 30. A day that fits the
  // new month is left alone.
  if (day > days) {
    m_DaySpin.SetPos(days);
    SetNumberText(m_Day, "%d", days);
  }
}

void CEventDlg::OnFrequencyChange() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  int frequency = m_Frequency.GetCurSel();
  if (!FrequencyHasRule(frequency)) return;
  const unsigned fields = kFrequencyRows[frequency].fields;
  auto uses = [fields](unsigned field) -> BOOL { return (fields & field) != 0; };
  m_Hour.EnableWindow(uses(kHourField));
  m_HourSpin.EnableWindow(uses(kHourField));
  m_Minute.EnableWindow(uses(kMinuteField));
  m_MinuteSpin.EnableWindow(uses(kMinuteField));
  // Enabling does not show: in 24-hour mode the AM/PM field and spin stay hidden.
  m_AmPm.EnableWindow(uses(kAmPmField));
  m_AmPmSpin.EnableWindow(uses(kAmPmField));
  m_Weekday.EnableWindow(uses(kWeekdayField));
  m_Day.EnableWindow(uses(kDayField));
  m_DaySpin.EnableWindow(uses(kDayField));
  m_Month.EnableWindow(uses(kMonthField));
  m_Year.EnableWindow(uses(kYearField));
  m_YearSpin.EnableWindow(uses(kYearField));
  m_Weekday.SetCurSel(frequency == kWeekly ? now.wDayOfWeek : -1);
  m_Month.SetCurSel(frequency == kOnce ? now.wMonth - 1 : -1);
}

// ---- The action choice and the browse button ----

// A description that still names another action follows the choice; one the user typed stays.
void CEventDlg::FollowAction(int actionText) {
  char description[kTextSize];
  FirstLine(m_Description, description, sizeof description);
  for (const ActionRow& row : kActionRows) {
    const int other = row.nameText;
    if (row.buttonId == 0) continue;  // the power event has an editor of its own
    if (other != actionText && Text(other) == description) {
      m_Description.SetWindowText(GetText(actionText));
      return;
    }
  }
}

void CEventDlg::OnActionProgram() { ShowAction(kActionRows[kRunProgram - kRunProgram]); }

void CEventDlg::OnActionMessage() { ShowAction(kActionRows[kShowMessage - kRunProgram]); }

void CEventDlg::OnActionSuspend() { ShowAction(kActionRows[kSuspendComputer - kRunProgram]); }

// The fields of the chosen action: its text field shown and enabled under its label, the
// other hidden; an action without a text (or none chosen) has them and the wake-up box
// disabled. The Browse button serves a command line only. Returns the text field.
CEdit* CEventDlg::ShowActionFields(const ActionRow* row) {
  CEdit* field = !row                                      ? nullptr
                 : row->field == ActionField::kCommandLine ? &m_CommandLine
                 : row->field == ActionField::kMessage     ? &m_MessageText
                                                           : nullptr;
  if (field) {
    m_CommandLine.ShowWindow(field == &m_CommandLine ? SW_SHOW : SW_HIDE);
    m_MessageText.ShowWindow(field == &m_MessageText ? SW_SHOW : SW_HIDE);
    m_TextLabel.EnableWindow(TRUE);
    field->EnableWindow(TRUE);
    m_Wakeup.EnableWindow(WakeupAvailable != 0);
    m_TextLabel.SetWindowText(GetText(row->fieldLabelText));
  } else {
    m_TextLabel.EnableWindow(FALSE);
    m_CommandLine.EnableWindow(FALSE);
    m_MessageText.EnableWindow(FALSE);
    m_Wakeup.EnableWindow(FALSE);
  }
  m_Browse.EnableWindow(field == &m_CommandLine);
  return field;
}

// A choice of the user's (a click, a mnemonic, the arrow keys): the action's fields, the
// description that follows the action, and the focus in the field (the arrow keys keep it in
// the group).
void CEventDlg::ShowAction(const ActionRow& row) {
  CheckRadioButton(kFirstActionButtonId, kLastActionButtonId, row.buttonId);
  if (!IsDlgButtonChecked(row.buttonId)) return;
  CEdit* field = ShowActionFields(&row);
  FollowAction(row.nameText);
  if (field) field->SetFocus();
}

void CEventDlg::OnBrowse() {
  // The file types: the executable files first (programs here have no extension), then the
  // types of string 102. The last character is the separator; each one becomes a NUL, and
  // the buffer's own terminator ends the list.
  char filter[kTextSize];
  int length = LoadStringA(kExecutableFileTypeString, filter, sizeof filter);
  // The second string is appended right behind the first, over its terminator, and gets only the
  // room that is left.
  length += LoadStringA(kProgramFileTypesString, filter + length, static_cast<int>(sizeof filter) - length);
  if (length > 0) {
    char separator = filter[length - 1];
    for (int i = 0; i < length; ++i)
      if (filter[i] == separator) filter[i] = '\0';
  }
  char file[kTextSize] = "";
  char fileTitle[kTextSize] = "";
  // The record holds only pointers, so the title needs storage that lasts through the dialog call.
  std::string title = StripAmpersand(GetText(kBrowseText));

  OPENFILENAMEA record{};
  record.lStructSize = sizeof record;
  record.hwndOwner = GetSafeHwnd();
  record.lpstrFilter = filter;
  // Filters count from 1, so the list opens on the executable files.
  record.nFilterIndex = 1;
  record.lpstrFile = file;
  record.nMaxFile = sizeof file;
  record.lpstrFileTitle = fileTitle;
  record.nMaxFileTitle = sizeof fileTitle;
  record.lpstrInitialDir = kBrowseFolder;
  record.lpstrTitle = title.c_str();
  record.Flags = kBrowseFlags;
  // The chosen path replaces the whole field, including arguments typed before; a cancelled dialog
  // changes nothing.
  if (GetOpenFileNameA(&record)) m_CommandLine.SetWindowText(file);
}

void CEventDlg::OnCancel() { CDialog::OnCancel(); }

// ---- Checking and saving ----

void CEventDlg::OnOK() {
  // Both checks run, so the user may see both messages, the date message first.
  BOOL scheduleValid = CheckSchedule();
  BOOL commandValid =
      !EditsPowerEvent(EditorMode) && m_ActionProgram.GetCheck() == BST_CHECKED ? CheckCommandFile() : TRUE;
  if (!scheduleValid || !commandValid) return;
  if (EditorMode == kEditProgramEvent || EditorMode == kEditPowerEvent) {
    if (!StoreEditedEvent()) return;
  } else if (EditorMode == kNewProgramEvent || EditorMode == kCopyProgramEvent || EditorMode == kNewPowerEvent ||
             EditorMode == kCopyPowerEvent) {
    RegisterNewEvent();
  }
  CDialog::OnOK();
}

// The event's keys go in one write of the file, to the event the editor was opened for,
// wherever it is in the file by then, and only while nobody else changed it meanwhile. When
// it was changed or deleted, what the user entered is not lost: it may be saved as a new
// event. False: the editor stays open.
bool CEventDlg::StoreEditedEvent() {
  {
    ProfileWriteBatch batch;
    EventChange change(CurrentEventIdentity, EventMatch::kSameLines);
    StoreEvent();
    if (change.Apply() && batch.Commit() && change.Found()) return true;
    batch.Discard();
    if (change.Found()) return true;  // a write that failed is told by the main window
  }
  std::string text = Text(kChangedWhileEditedText);
  std::string caption = Text(kSchedulerText);
  if (MessageBoxA(GetSafeHwnd(), text.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONWARNING) != IDOK) return false;
  EditorMode = EditsPowerEvent(EditorMode) ? kNewPowerEvent : kNewProgramEvent;
  RegisterNewEvent();
  return true;
}

// Only a one-time event is tested: its moment must not lie before now (seconds included).
BOOL CEventDlg::CheckSchedule() {
  if (m_Frequency.GetCurSel() != kOnce) return TRUE;
  // The moment is taken at second 0. At 10:30:20 an event for 10:30 of the same day lies 20
  // seconds back and is refused, while 10:31 is accepted; a moment equal to the present second
  // passes too.
  std::int64_t moment = LocalSeconds(FullYear(m_YearSpin.GetPos()), m_Month.GetCurSel() + 1, m_DaySpin.GetPos(),
                                     HourOnTwentyFourHourClock(), m_MinuteSpin.GetPos(), 0);
  if (moment < CurrentTimeValue()) {
    ShowError(kMomentPassedText);
    return FALSE;
  }
  return TRUE;
}

// The program named by the first word of the command line must be found.
BOOL CEventDlg::CheckCommandFile() {
  char commandLine[kTextSize];
  // The field is read with the same 255-byte limit as in CommandTextToStore, so the check sees the
  // text that will be saved.
  WholeText(m_CommandLine, commandLine, sizeof commandLine);
  OFSTRUCT found;
  // OF_EXIST only tests for the file and leaves none open. For "/bin/a -x" the test is made on
  // "/bin/a".
  if (OpenFile(ProgramName(commandLine).c_str(), &found, OF_EXIST) == HFILE_ERROR) {
    ShowError(kProgramNotFoundText);
    return FALSE;
  }
  return TRUE;
}

void CEventDlg::RegisterNewEvent() {
  // A copy keeps the codes its source stores and the editor shows no choice for; a new event
  // has no source.
  const bool copy = EditorMode == kCopyProgramEvent || EditorMode == kCopyPowerEvent;
  const int n = copy ? CurrentEventIndex : 0;
  int action = kPowerEvent;
  int wakeup = 1;
  char commandText[kTextSize] = "";
  char description[kTextSize] = "";
  if (!EditsPowerEvent(EditorMode)) {
    action = SelectedAction();
    if (action == kNoAction && copy) {
      // A copy of an event whose action the editor does not offer: that action, with its
      // stored texts.
      action = ReadEventInt(n, kActionKey, kRunProgram);
      wakeup = ReadEventInt(n, kWakeupKey, 1);
      CopyTextCut(ReadEventText(n, kCommandLineKey, "", kTextSize), commandText, sizeof commandText);
    } else {
      wakeup = WakeupToStore(action);
      CommandTextToStore(action, commandText, sizeof commandText);
    }
    DescriptionText(description, sizeof description);
  } else {
    CopyTextCut(StripAmpersand(GetText(kNewPowerEventText)), description, sizeof description);
  }
  PlannedEvent event;
  event.frequency = CodeToStore(m_Frequency, n, kFrequencyKey, kOnce, -1);
  event.hour = HourOnTwentyFourHourClock();
  event.minute = m_MinuteSpin.GetPos();
  event.day = CodeToStore(m_Weekday, n, kDayKey, 0, -1);
  event.date = m_DaySpin.GetPos();
  event.month = CodeToStore(m_Month, n, kMonthKey, 1, 0);
  event.year = m_YearSpin.GetPos();
  event.action = action;
  event.wakeup = wakeup;
  event.commandText = commandText;
  event.description = description;
  SchedulePlannedEvent(event);
  if (!EditsPowerEvent(EditorMode) && m_RunWhenMissed.GetCheck() == BST_CHECKED && LastScheduledEventNumber() > 0)
    MarkNewEventRunWhenMissed(LastScheduledEventNumber());
}

// Rewrites the event's section key by key, whatever it holds now; saving enables the event. A
// code the editor showed no choice for, and left so, stays as it is stored.
void CEventDlg::StoreEvent() {
  const int n = CurrentEventIndex;
  if (!KeepsUnknownCode(m_Frequency, n, kFrequencyKey, kOnce, -1))
    WriteEventInt(n, kFrequencyKey, m_Frequency.GetCurSel());
  WriteEventInt(n, kHourKey, HourOnTwentyFourHourClock());
  WriteEventInt(n, kMinuteKey, m_MinuteSpin.GetPos());
  if (!KeepsUnknownCode(m_Weekday, n, kDayKey, 0, -1)) WriteEventInt(n, kDayKey, m_Weekday.GetCurSel());
  WriteEventInt(n, kDateKey, m_DaySpin.GetPos());
  if (!KeepsUnknownCode(m_Month, n, kMonthKey, 1, 0)) WriteEventInt(n, kMonthKey, m_Month.GetCurSel() + 1);
  WriteEventInt(n, kYearKey, m_YearSpin.GetPos());
  WriteEventStatus(n, 1);
  // A power event's action, wakeup and texts stay as the planner library wrote them.
  if (EditsPowerEvent(EditorMode)) return;
  int action = SelectedAction();
  // An action the editor does not offer, left unchosen, stays with its wakeup and text.
  if (action != kNoAction) {
    WriteEventInt(n, kActionKey, action);
    WriteEventInt(n, kWakeupKey, WakeupToStore(action));
    char commandText[kTextSize] = "";
    CommandTextToStore(action, commandText, sizeof commandText);
    WriteEventText(n, kCommandLineKey, commandText);
  }
  char description[kTextSize];
  DescriptionText(description, sizeof description);
  WriteEventText(n, kDescriptionKey, description);
  StoreRunWhenMissed(n, m_RunWhenMissed.GetCheck() == BST_CHECKED);
}

// The action chosen; kNoAction while none is (an event whose action the editor does not offer).
int CEventDlg::SelectedAction() const {
  for (const ActionRow& row : kActionRows)
    if (row.buttonId != 0 && IsDlgButtonChecked(row.buttonId)) return row.code;
  return kNoAction;
}

int CEventDlg::HourOnTwentyFourHourClock() const {
  int hour = m_HourSpin.GetPos();
  if (Use24Hour != 0) return hour;
  // 12 PM gives 12 and 3 PM gives 15; below, 12 AM gives 0 and 3 AM stays 3. Twelve needs its own
  // case, since adding 12 to it would give hour 24.
  if (m_AmPmSpin.GetPos() == 2) return hour == 12 ? 12 : hour + 12;
  return hour == 12 ? 0 : hour;
}

// A suspend event never wakes the computer: its check box is disabled, whatever it shows.
int CEventDlg::WakeupToStore(int action) const {
  const ActionRow* row = ActionRowOf(action);
  if (row && row->wakes != Waking::kAsChosen) return row->wakes == Waking::kAlways ? 1 : 0;
  return m_Wakeup.GetCheck() == BST_CHECKED ? 1 : 0;
}

// The text of the action's field, as its row names it: the command line for a program, the
// message text for a message, nothing for a suspend.
void CEventDlg::CommandTextToStore(int action, char* buffer, int size) const {
  buffer[0] = '\0';
  const ActionRow* row = ActionRowOf(action);
  if (!row) return;
  switch (row->field) {
    case ActionField::kCommandLine: WholeText(m_CommandLine, buffer, size); break;
    case ActionField::kMessage: WholeText(m_MessageText, buffer, size); break;
    case ActionField::kNone: break;
  }
}

// Takes only the first line, just as FollowAction does when it compares the description with the
// action names.
void CEventDlg::DescriptionText(char* buffer, int size) const { FirstLine(m_Description, buffer, size); }

void CEventDlg::ShowError(int textId) {
  // Both texts are copied because they are needed together: the second GetText overwrites the
  // buffer that held the first.
  std::string text = Text(textId);
  std::string caption = Text(kSchedulerText);
  MessageBoxA(GetSafeHwnd(), text.c_str(), caption.c_str(), MB_OK);
}
