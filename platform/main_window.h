// The application's main window, for code that sends it messages or owns message boxes by it.
#pragma once

#include "platform/dialog.h"

inline CWnd* AfxGetMainWnd() { return AfxGetApp() ? AfxGetApp()->m_pMainWnd : nullptr; }
