// The main window: the command row, the list of events, OK (hide) and Cancel (close). Its
// modal run is the program's whole life.
#pragma once

#include "engine/clock_watch.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"

#include <QtGlobal>

// Height of the command row after wrapping; the gray band behind it.
extern int CommandRowHeight;

class CSchedulerDlg : public CDialog {
public:
  explicit CSchedulerDlg(CWnd* parent = nullptr);
  ~CSchedulerDlg() override;

  const MessageMap& GetMessageMap() const override;

  // Start-up, list and caption.
  BOOL OnInitDialog() override;
  void LayoutCommandRow();
  int WrapCommandRow();
  void UpdateCaption();
  void RebuildEventList();
  void FillEventList(ListBoxLines& lines);

  // Engine side.
  void OnTimer(UINT id);
  LRESULT OnSchedRefresh(WPARAM wParam, LPARAM lParam);
  LRESULT OnPowerBroadcast(WPARAM event, LPARAM data);
  // The catch-up, the expiry sweep and a refresh, then the tick: after a resume, a new zone or
  // the clock set forward.
  void ResumeScheduling();
  void CatchUpExpireAndRefresh();
  void StartTick();
  // The clock was set (seen at a tick, or told by the kernel).
  void TellCutStarts();
  // seenAtOnce: the kernel told of the setting as it was made (else the tick found it).
  void AfterClockChange(ClockChange change, bool seenAtOnce);
  void OnClockSet();

  // Commands.
  void OnNewEvent();
  void OnNewPowerEvent();
  void OnEditEvent();
  void OnCopyEvent();
  void OnToggleStatus();
  void OnDeleteEvent();
  // Tells that the event a command was given for was changed or deleted by another program.
  void TellChangedMeanwhile();
  void OnHelpContents();
  void OnListSelChange();
  void OnListDblClk();

  // Hiding, closing and painting.
  void OnOK() override;
  void OnCancel() override;
  void OnSysCommand(UINT command, LPARAM lParam);
  void OnClose();
  BOOL OnQueryEndSession();
  LRESULT OnTrayNotify(WPARAM id, LPARAM mouseMessage);
  void OnDestroy();
  void OnPaint();
  HICON OnQueryDragIcon();
  BOOL ConfirmClose();
  void StopScheduling();

  // A second start asked this instance to come to the front.
  void BringForward();
  // The session or a signal ends the program: no question, the alarm disarmed, the tick stopped.
  void EndWithoutQuestion();

  // A write of the event file failed: the notice.
  LRESULT OnWriteFailed(WPARAM, LPARAM);
  // An event's command line was not started: the notice.
  LRESULT OnLaunchRefused(WPARAM, LPARAM);
  LRESULT OnProgramFailed(WPARAM, LPARAM);
  // The dispatch asked for a suspend: the fast-suspend program or the countdown.
  LRESULT OnSuspendAsked(WPARAM, LPARAM);
  // The expiry sweep is about to disable one-time event wParam: the notice.
  LRESULT OnEventExpired(WPARAM n, LPARAM);

protected:
  void DoDataExchange(CDataExchange* exchange) override;

private:
  void RunEditor(UINT templateId, int mode);
  void ConnectToDesktop();

  CButton m_okButton;
  CButton m_cancelButton;
  CButton m_helpButton;
  CStatic m_explanation;
  CButton m_toggleButton;
  CButton m_editButton;
  CButton m_deleteButton;
  CButton m_copyButton;
  CButton m_powerEventButton;
  CButton m_newButton;
  CListBox m_eventList;
  HICON m_hIcon;
};

// Adds, modifies or deletes (NIM_ADD, NIM_MODIFY, NIM_DELETE) the window's notification icon
// with the tip cut to 63 characters, and returns the result. The icon handle, when given, is
// destroyed after the call, so callers pass a fresh copy.
BOOL NotifyTrayIcon(HWND window, DWORD operation, UINT id, HICON icon, const char* tip);

// Text of a message box that is not from the text library (translated in the context
// "CSchedulerDlg" where a translation is installed).
constexpr const char* kDriverOpenError = QT_TRANSLATE_NOOP("CSchedulerDlg", "Cannot open VEXALINK.VXD file");
