// The application's main window, for code that sends it messages or owns message boxes by it:
// AfxGetMainWnd (messages.h) beside the application and dialog classes it belongs to.
#pragma once

#include "platform/dialog.h"
#include "platform/messages.h"
