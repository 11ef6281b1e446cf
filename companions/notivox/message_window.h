// The window of the message program: the program's icon, the message, OK and "Snooze 10
// minutes". Its caption names the event's description. A message longer than the window
// shows (kShownBytes) is cut there, with a note that says so; a long one scrolls.
#pragma once

#include "companions/notivox/message_text.h"

#include <QDialog>
#include <QString>

#include <string>

class QPushButton;

class MessageWindow : public QDialog {
public:
  // description: the event's; empty for a caption without it. snoozable: whether the Snooze
  // button is offered (there is a message to repeat).
  MessageWindow(const QString& description, const std::string& message, bool snoozable);

  QPushButton* SnoozeButton() const { return snooze_; }
  // Brings the window forward, also from a minimised state.
  void BringForward();

private:
  QPushButton* snooze_ = nullptr;
};
