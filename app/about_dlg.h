// The About box: icon 128, the program's name and version, OK.
#pragma once

#include "platform/dialog.h"
#include "res/resource_ids.h"

class CAboutDlg : public CDialog {
public:
  CAboutDlg() : CDialog(kAboutTemplate) {}
};
