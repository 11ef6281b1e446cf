#include "app/program_failure_notice.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace {

std::string& TipLine() {
  static std::string line;
  return line;
}

// A service that reads markup in the body shows the text as written; one that does not shows a
// rare '&', '<' or '>' escaped, which is still readable.
QString Escaped(QString text) {
  return text.replace('&', QStringLiteral("&amp;"))
      .replace('<', QStringLiteral("&lt;"))
      .replace('>', QStringLiteral("&gt;"));
}

}  // namespace

bool NotifyProgramFailure(const std::string& text) {
  const QString service = QStringLiteral("org.freedesktop.Notifications");
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  QDBusReply<bool> running = bus.interface()->isServiceRegistered(service);
  if (!running.isValid() || !running.value()) return false;
  QDBusMessage call = QDBusMessage::createMethodCall(service, QStringLiteral("/org/freedesktop/Notifications"), service,
                                                     QStringLiteral("Notify"));
  QVariantMap hints;
  hints["desktop-entry"] = QStringLiteral("scheduler");
  hints["urgency"] = QVariant::fromValue(uchar(1));
  // The body is plain text: a service that reads markup gets it escaped.
  call << QStringLiteral("Scheduler") << uint(0) << QStringLiteral("scheduler") << QStringLiteral("Scheduler")
       << Escaped(QString::fromStdString(text)) << QStringList() << hints << int(-1);
  // Not waited for: the window goes on at once.
  return bus.send(call);
}

const std::string& FailureTipLine() { return TipLine(); }

void SetFailureTipLine(const std::string& text) { TipLine() = text; }
