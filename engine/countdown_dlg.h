// The suspend countdown: a notice that beeps, brings the main window forward and stays for one
// minute. Only when its timer runs out after a minute has passed is the suspend confirmed;
// every way of closing it early cancels the suspend.
#pragma once

#include "platform/controls.h"
#include "platform/dialog.h"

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
  CStatic m_Notice;        // control 1045
};
