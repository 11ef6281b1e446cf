// The suspend countdown: a notice that beeps, brings the main window forward and stays for one
// minute. Only when its timer runs out after a minute has passed is the suspend confirmed;
// every way of closing it early cancels the suspend.
#pragma once

#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/timebase.h"

extern DWORD SuspendConfirmed;     // set by the countdown's timer when a minute has passed
extern TimeValue* CountdownStart;  // the countdown dialog's opening moment, while it lives
extern TimeValue* CountdownEnd;    // the moment its timer fired

// After a walk that asked for a suspend: hand it to the fast-suspend program, or run the
// countdown and, when it ran out, set the main window's timer 5.
void StartSuspend();

class CCountdownDlg : public CDialog {
public:
  // Template 130, no parent: the main window becomes its owner.
  CCountdownDlg();
  ~CCountdownDlg() override;

  const MessageMap& GetMessageMap() const override;

protected:
  void DoDataExchange(CDataExchange* exchange) override;
  BOOL OnInitDialog() override;
  // The button, the Escape key and the close box: the suspend is off.
  void OnCancel() override;
  void OnTimer(UINT id);

  CButton m_CancelButton;  // control 2
  CStatic m_Notice;        // kCountdownNoticeId
};
