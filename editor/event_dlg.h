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

class CEventDlg : public CDialog {
public:
  // templateId 129 or 135; the main window becomes the owner.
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
  void OnBrowse();

  // Checking and saving.
  BOOL CheckSchedule();
  BOOL CheckCommandFile();
  void RegisterNewEvent();
  void StoreEvent();

  // Values read from the controls.
  int SelectedAction() const;
  int HourOnTwentyFourHourClock() const;
  int WakeupToStore(int action) const;
  void CommandTextToStore(int action, char* buffer, int size) const;
  void DescriptionText(char* buffer, int size) const;
  void ShowError(int textId);
  void FollowAction(int actionId);

  CStatic m_DescriptionLabel;  // 1011
  CEdit m_Description;         // 1012
  CButton m_ActionGroup;       // 1013
  CButton m_ActionProgram;     // 1014
  CButton m_ActionMessage;     // 1015
  CButton m_ActionSuspend;     // 1016
  CStatic m_TextLabel;         // 1017
  CEdit m_CommandLine;         // 1018
  CEdit m_MessageText;         // 1019
  CButton m_Wakeup;            // 1020
  CButton m_ScheduleGroup;     // 1021
  CComboBox m_Frequency;       // 1022
  CStatic m_FrequencyLabel;    // 1023
  CStatic m_TimeLabel;         // 1024
  CEdit m_Hour;                // 1025
  CSpinButtonCtrl m_HourSpin;  // 1026
  CEdit m_Minute;              // 1027
  CSpinButtonCtrl m_MinuteSpin;  // 1028
  CEdit m_AmPm;                // 1029
  CSpinButtonCtrl m_AmPmSpin;  // 1030
  CStatic m_WeekdayLabel;      // 1031
  CComboBox m_Weekday;         // 1032
  CStatic m_DayLabel;          // 1033
  CEdit m_Day;                 // 1034
  CSpinButtonCtrl m_DaySpin;   // 1035
  CStatic m_MonthLabel;        // 1036
  CComboBox m_Month;           // 1037
  CStatic m_YearLabel;         // 1038
  CEdit m_Year;                // 1039
  CSpinButtonCtrl m_YearSpin;  // 1040
  CButton m_OK;                // IDOK
  CButton m_Browse;            // 1041
  CButton m_Cancel;            // IDCANCEL
  CButton m_Help;              // ID_HELP
};
