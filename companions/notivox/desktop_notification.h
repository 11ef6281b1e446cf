// The desktop notification of a message: org.freedesktop.Notifications on the session bus,
// where a notification service runs. Summary the event's description, body the message's
// first lines, the sound hint "message-new-instant", and two actions: "Show" and "Snooze 10
// minutes". Without a session bus or a notification service nothing is sent and nothing
// changes.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

class DesktopNotification : public QObject {
  Q_OBJECT

public:
  // show and snooze are called when the user picks the action of that name.
  DesktopNotification(std::function<void()> show, std::function<void()> snooze, QObject* parent = nullptr);
  ~DesktopNotification() override;

  // Sends the notification when a notification service runs; returns whether one does.
  bool Send(const QString& summary, const QString& message);
  // Takes the notification back (the message was answered in its window).
  void Close();

  // The body: the first lines of the message, at most kBodyLines lines of kBodyLineLength
  // characters each.
  static QString BodyOf(const QString& message);
  static constexpr int kBodyLines = 3;
  static constexpr int kBodyLineLength = 120;

private slots:
  void OnActionInvoked(uint id, const QString& action);
  void OnClosed(uint id, uint reason);

private:
  void Notify(const QString& summary, const QString& body);

  std::function<void()> show_;
  std::function<void()> snooze_;
  uint id_ = 0;
  bool closed_ = false;
};
