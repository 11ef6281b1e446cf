// The main window's commands: new, edit, copy, enable or disable, delete, help, the list's
// selection and double click.
#include "app/scheduler_dlg.h"
#include "companions/planner/event_keys.h"

#include "companions/planner/planner_library.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/text_library.h"
#include "editor/event_dlg.h"
#include "engine/dispatch.h"
#include "platform/help.h"
#include "platform/message_box.h"
#include "platform/profile.h"
#include "platform/timebase.h"
#include "res/resource_ids.h"
#include "store/event_identity.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <cstdio>

namespace {

// The event of the selected line, or 0 when no line is selected: a command on the selected
// event then does nothing.
int SelectedEvent(const CListBox& list) {
  int line = list.GetCurSel();
  return line == LB_ERR ? 0 : line + 1;
}

}  // namespace

void CSchedulerDlg::RunEditor(UINT templateId, int mode) {
  CEventDlg editor(templateId);
  EditorMode = mode;
  if (editor.DoModal() == IDOK) SendMessage(WM_SCHED_REFRESH);
}

void CSchedulerDlg::OnNewEvent() { RunEditor(kProgramEventTemplate, kNewProgramEvent); }

void CSchedulerDlg::OnNewPowerEvent() { RunEditor(kPowerEventTemplate, kNewPowerEvent); }

void CSchedulerDlg::OnEditEvent() {
  int n = SelectedEvent(m_eventList);
  if (n == 0) return;
  CurrentEventIndex = n;
  if (ReadEventInt(n, kSchedulerKey, 0) != 0) {
    char text[256];
    std::snprintf(text, sizeof text, "%s", GetText(kOwnEventNotEditableText));
    MessageBoxA(this, text, GetText(kSchedulerText), MB_ICONINFORMATION);
    return;
  }
  if (ReadEventInt(n, kActionKey, 0) == kPowerEvent)
    RunEditor(kPowerEventTemplate, kEditPowerEvent);
  else
    RunEditor(kProgramEventTemplate, kEditProgramEvent);
}

void CSchedulerDlg::OnCopyEvent() {
  int n = SelectedEvent(m_eventList);
  if (n == 0) return;
  CurrentEventIndex = n;
  if (ReadEventInt(n, kActionKey, 0) == kPowerEvent)
    RunEditor(kPowerEventTemplate, kCopyPowerEvent);
  else
    RunEditor(kProgramEventTemplate, kCopyProgramEvent);
}

void CSchedulerDlg::OnToggleStatus() {
  int n = SelectedEvent(m_eventList);
  if (n == 0) return;
  int frequency = ReadEventInt(n, kFrequencyKey, 0);
  int status = ReadEventInt(n, kStatusKey, 1);
  if (frequency == kOnce && status == 0) {
    // A disabled one-time event whose moment has passed gets a new moment in the editor
    // instead: enabling it would only expire it again.
    TimeValue moment =
        MakeTimeValue(FullYear(ReadEventInt(n, kYearKey, 1)), ReadEventInt(n, kMonthKey, 1),
                      ReadEventInt(n, kDateKey, 1), ReadEventInt(n, kHourKey, 0), ReadEventInt(n, kMinuteKey, 0), 0);
    if (moment < CurrentTimeValue()) {
      OnEditEvent();
      return;
    }
  }
  // The event the user selected, wherever it is in the file when the status is written.
  EventChange change(IdentifyEvent(n), EventMatch::kSameEvent);
  WriteEventStatus(n, ReadEventInt(n, kStatusKey, 1) != 0 ? 0 : 1);
  if (!change.Apply() && !change.Found()) TellChangedMeanwhile();
  SendMessage(WM_SCHED_REFRESH);
}

void CSchedulerDlg::TellChangedMeanwhile() {
  char text[512];
  std::snprintf(text, sizeof text, "%s", GetText(kChangedMeanwhileText));
  MessageBoxA(this, text, GetText(kSchedulerText), MB_ICONINFORMATION);
}

void CSchedulerDlg::OnDeleteEvent() {
  KeepSelection = 0;
  int line = m_eventList.GetCurSel();
  if (line == LB_ERR) return;
  // The event shown when the question was asked is the one deleted, whatever other programs do
  // to the file while the question is open.
  const EventIdentity shown = IdentifyEvent(line + 1);
  char text[256];
  std::snprintf(text, sizeof text, "%s", GetText(kReallyDeleteText));
  if (MessageBoxA(this, text, GetText(kDeleteEventText), MB_OKCANCEL) != IDOK) return;
  bool gone = false;
  const int id = OwnEventId(shown, &gone);
  if (gone) {
    TellChangedMeanwhile();
    SendMessage(WM_SCHED_REFRESH);
    return;
  }
  if (id < 0 || RemoveEvent(id, 0) == 2) {
    std::snprintf(text, sizeof text, "%s", GetText(kNotDeletedText));
    MessageBoxA(this, text, GetText(kSchedulerText), MB_OK);
    return;
  }
  KeepSelection = 1;
  SelectedLine = line;
  m_eventList.DeleteString(static_cast<UINT>(line));
  SendMessage(WM_SCHED_REFRESH);
  KeepSelection = 0;
}

void CSchedulerDlg::OnHelpContents() { AfxWinHelp(this, HelpPath, HELP_CONTENTS, 0); }

void CSchedulerDlg::OnListSelChange() {
  int n = SelectedEvent(m_eventList);
  if (n == 0) return;
  m_toggleButton.SetWindowText(GetText(ReadEventInt(n, kStatusKey, 1) == 1 ? kDisableText : kEnableText));
}

void CSchedulerDlg::OnListDblClk() { OnEditEvent(); }
