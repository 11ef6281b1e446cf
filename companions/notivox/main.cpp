// NOTIVOX.EXE: shows the message of one event. Started as "NOTIVOX.EXE N", it reads the
// "commandline" value of section Event N from the user's SCHEDULE.INI and shows it in a
// small window with OK and Snooze, and as a desktop notification where a notification service
// runs. It writes the file only to add the event of a snooze, through the planner library.
#include "companions/notivox/desktop_notification.h"
#include "companions/notivox/message_window.h"
#include "companions/notivox/snooze.h"
#include "companions/planner/event_keys.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/translation.h"
#include "res/feature_strings.h"
#include "res/program_icon.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPushButton>

#include <string>

namespace {

// The event number of the command line, or 0 when there is none or it is not a number.
int EventNumber(int argc, char** argv) {
  if (argc != 2) return 0;
  std::string text = argv[1];
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoi(text);
}

// The event's values that the window and the snooze use.
struct EventMessage {
  std::string description;
  int wakeup = 0;
};

std::string MessageOf(int argc, char** argv, bool* found, EventMessage* event) {
  *found = false;
  int n = EventNumber(argc, argv);
  if (n <= 0)
    return QCoreApplication::translate("Notivox", "No event number was given, so there is no message to show.")
        .toStdString();
  std::string file = EventFilePath();
  std::string section = "Event" + std::to_string(n);
  std::string text = ReadProfileString(file, section, kCommandLineKey, "");
  if (text.empty())
    return QCoreApplication::translate("Notivox", "Event %1 has no message text in %2.")
        .arg(n)
        .arg(QString::fromStdString(file))
        .toStdString();
  *found = true;
  event->description = ReadProfileString(file, section, kDescriptionKey, "");
  event->wakeup = ParseProfileInt(ReadProfileString(file, section, kWakeupKey, "0"), 0);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  app.setWindowIcon(ProgramIcon());
  // The scheduler's desktop file: the window gets its icon and groups with it (the Wayland
  // app id, the X window's class hint).
  QGuiApplication::setDesktopFileName(QStringLiteral("scheduler"));
  // The window, its buttons and the notification in the user's language, as the scheduler's.
  InstallTranslations(ProgramDataDirectory());
  RegisterFeatureStrings();
  bool found = false;
  EventMessage event;
  std::string message = MessageOf(argc, argv, &found, &event);
  QString description = QString::fromUtf8(event.description.c_str());

  MessageWindow window(description, message, found);
  if (!found) window.setWindowTitle(QCoreApplication::translate("Notivox", "Message not found"));

  // The message closes only once its repetition is stored; where the file cannot be written
  // the window stays, so the message is not lost.
  auto snooze = [&] {
    if (SnoozeMessage(message, event.description, event.wakeup))
      window.accept();
    else
      window.BringForward();
  };
  DesktopNotification notification([&window] { window.BringForward(); }, snooze);
  if (window.SnoozeButton()) QObject::connect(window.SnoozeButton(), &QPushButton::clicked, &window, snooze);
  QObject::connect(&window, &QDialog::finished, &app, [&] {
    notification.Close();
    app.quit();
  });

  window.show();
  if (found) {
    bool cut = false;
    QString summary = description.isEmpty() ? window.windowTitle() : description;
    notification.Send(summary, ShownMessage(message, &cut));
  }
  return app.exec() == 0 ? 0 : 1;
}
