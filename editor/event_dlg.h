// The event editor: one modal dialog for creating, changing and copying an event. Template
// 129 edits a program event (run a program, show a message, suspend the computer), template
// 135 a power event. The dialog keeps no data of its own: the controls hold the event being
// edited, and OK reads them, checks them and either registers a new event with the planner
// library or rewrites the event's section of SCHEDULE.INI.
#pragma once

#include "platform/controls.h"
#include "platform/dialog.h"

// What the editor is run for; the main window sets EditorMode to one of these before it runs
// the editor.
enum EditorModeCode : int {
  kNewProgramEvent = 1,
  kEditProgramEvent = 2,
  kCopyProgramEvent = 3,
  kNewPowerEvent = 4,
  kEditPowerEvent = 5,
  kCopyPowerEvent = 6,
};
extern int EditorMode;

// Modes 4 to 6 edit a power event; every other one, as the unset 0, a program event.
inline bool EditsPowerEvent(int mode) { return mode >= kNewPowerEvent; }
// The number N of the section "Event%d" shown when the mode edits or copies an event.
extern int CurrentEventIndex;
// That event as the editor read it when it opened: OK changes it only while it is still in the
// file as it was (wherever its number is then).
struct EventIdentity;
struct ActionRow;
extern EventIdentity CurrentEventIdentity;

class CEventDlg : public CDialog {
public:
  // templateId kProgramEventTemplate or kPowerEventTemplate; the main window becomes the owner.
  explicit CEventDlg(UINT templateId);
  ~CEventDlg() override;

  const MessageMap& GetMessageMap() const override;

protected:
  void DoDataExchange(CDataExchange* exchange) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

private:
  // Filling the controls.
  void SetControlTexts();
  void InitNewEvent();
  void LoadEvent();

  // The schedule fields.
  void SetTimeFields(int hour, int minute);
  void SetDayField(int day);
  void SetYearField(int year);
  void OnFrequencyChange();
  void OnMonthChange();
  void OnMinuteSpin(NMHDR* notify, LRESULT* result);
  void OnAmPmSpin(NMHDR* notify, LRESULT* result);
  void OnYearSpin(NMHDR* notify, LRESULT* result);

  // The action choice and the browse button.
  void OnActionProgram();
  void OnActionMessage();
  void OnActionSuspend();
  void ShowAction(const ActionRow& row);
  CEdit* ShowActionFields(const ActionRow* row);
  void OnBrowse();

  // Checking and saving.
  BOOL CheckSchedule();
  BOOL CheckCommandFile();
  void RegisterNewEvent();
  void StoreEvent();
  bool StoreEditedEvent();

  // Values read from the controls.
  int SelectedAction() const;
  int HourOnTwentyFourHourClock() const;
  int WakeupToStore(int action) const;
  void CommandTextToStore(int action, char* buffer, int size) const;
  void DescriptionText(char* buffer, int size) const;
  void ShowError(int textId);
  void FollowAction(int actionId);

  CStatic m_DescriptionLabel;    // kDescriptionLabelId
  CEdit m_Description;           // kDescriptionId
  CButton m_ActionGroup;         // kActionGroupId
  CButton m_ActionProgram;       // kActionProgramId
  CButton m_ActionMessage;       // kActionMessageId
  CButton m_ActionSuspend;       // kActionSuspendId
  CStatic m_TextLabel;           // kTextLabelId
  CEdit m_CommandLine;           // kCommandLineId
  CEdit m_MessageText;           // kMessageTextId
  CButton m_Wakeup;              // kWakeupId
  CButton m_RunWhenMissed;       // kRunWhenMissedId
  CButton m_ScheduleGroup;       // kScheduleGroupId
  CComboBox m_Frequency;         // kFrequencyId
  CStatic m_FrequencyLabel;      // kFrequencyLabelId
  CStatic m_TimeLabel;           // kTimeLabelId
  CEdit m_Hour;                  // kHourId
  CSpinButtonCtrl m_HourSpin;    // kHourSpinId
  CEdit m_Minute;                // kMinuteId
  CSpinButtonCtrl m_MinuteSpin;  // kMinuteSpinId
  CEdit m_AmPm;                  // kAmPmId
  CSpinButtonCtrl m_AmPmSpin;    // kAmPmSpinId
  CStatic m_WeekdayLabel;        // kWeekdayLabelId
  CComboBox m_Weekday;           // kWeekdayId
  CStatic m_DayLabel;            // kDayLabelId
  CEdit m_Day;                   // kDayId
  CSpinButtonCtrl m_DaySpin;     // kDaySpinId
  CStatic m_MonthLabel;          // kMonthLabelId
  CComboBox m_Month;             // kMonthId
  CStatic m_YearLabel;           // kYearLabelId
  CEdit m_Year;                  // kYearId
  CSpinButtonCtrl m_YearSpin;    // kYearSpinId
  CButton m_OK;                  // IDOK
  CButton m_Browse;              // kBrowseId
  CButton m_Cancel;              // IDCANCEL
  CButton m_Help;                // ID_HELP
};
