// The notice of a program that ended with a status other than 0: a desktop notification where
// a notification service runs (org.freedesktop.Notifications on the session bus), else a line
// in the tip of the icon in the notification area, kept there until the window is opened.
#pragma once

#include <string>

// Sends the notification; false when no notification service runs.
bool NotifyProgramFailure(const std::string& text);
// The line the tray's tip shows in place of the caption (empty: the caption).
const std::string& FailureTipLine();
void SetFailureTipLine(const std::string& text);
