#include "companions/notivox/desktop_notification.h"

#include "res/feature_strings.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace {

const char kService[] = "org.freedesktop.Notifications";
const char kPath[] = "/org/freedesktop/Notifications";
const char kInterface[] = "org.freedesktop.Notifications";
const char kShowAction[] = "show";
const char kSnoozeAction[] = "snooze";
constexpr int kStartTimeoutMs = 5000;

QDBusMessage Call(const char* method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

// A button text without its mnemonic mark.
QString WithoutMnemonic(const std::string& text) {
  QString plain = QString::fromStdString(text);
  int mark = plain.indexOf('&');
  if (mark >= 0) plain.remove(mark, 1);
  return plain;
}

}  // namespace

DesktopNotification::DesktopNotification(std::function<void()> show, std::function<void()> snooze, QObject* parent)
    : QObject(parent), show_(std::move(show)), snooze_(std::move(snooze)) {}

DesktopNotification::~DesktopNotification() = default;

QString DesktopNotification::BodyOf(const QString& message) {
  QStringList lines;
  qsizetype start = 0;
  // Using <= lets an empty message, or one ending in a newline, yield a last empty line; the trim
  // below drops it. Blank lines in the middle stay and count towards the three.
  while (lines.size() < kBodyLines && start <= message.size()) {
    qsizetype end = message.indexOf('\n', start);
    if (end < 0) end = message.size();
    QString line = message.mid(start, end - start);
    if (line.endsWith('\r')) line.chop(1);
    // The ellipsis counts towards the limit: a line of 121 becomes 119 characters plus the
    // ellipsis, 120 in all.
    if (line.size() > kBodyLineLength) line = line.left(kBodyLineLength - 1) + QChar(0x2026);
    lines << line;
    start = end + 1;
  }
  while (!lines.isEmpty() && lines.last().trimmed().isEmpty()) lines.removeLast();
  return lines.join('\n');
}

namespace {

// Whether a notification service runs, or the bus starts one on the first call to it (a
// daemon installed as a D-Bus service, as dunst and xfce4-notifyd are).
bool ServiceAvailable(QDBusConnection& bus) {
  QDBusReply<bool> running = bus.interface()->isServiceRegistered(kService);
  if (running.isValid() && running.value()) return true;
  QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(kService);
}

}  // namespace

bool DesktopNotification::Send(const QString& summary, const QString& message) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  if (!ServiceAvailable(bus)) return false;

  bus.connect(kService, kPath, kInterface, "ActionInvoked", this, SLOT(OnActionInvoked(uint, QString)));
  bus.connect(kService, kPath, kInterface, "NotificationClosed", this, SLOT(OnClosed(uint, uint)));

  // A service that reads markup in the body is given the text with its markup characters
  // escaped, so the message shows as written.
  const QString body = BodyOf(message);
  // The first call starts a service that is not running yet: it is given a few seconds for
  // that, and the message window stays as it is meanwhile.
  auto* capabilities = new QDBusPendingCallWatcher(bus.asyncCall(Call("GetCapabilities"), kStartTimeoutMs), this);
  connect(capabilities, &QDBusPendingCallWatcher::finished, this, [this, summary, body](QDBusPendingCallWatcher* call) {
    QDBusPendingReply<QStringList> reply = *call;
    call->deleteLater();
    bool markup = reply.isValid() && reply.value().contains("body-markup");
    Notify(summary, markup ? body.toHtmlEscaped() : body);
  });
  return true;
}

void DesktopNotification::Notify(const QString& summary, const QString& body) {
  if (closed_) return;
  QDBusMessage call = Call("Notify");
  QVariantMap hints;
  hints["sound-name"] = QStringLiteral("message-new-instant");
  hints["desktop-entry"] = QStringLiteral("scheduler");
  // Keys and labels alternate; OnActionInvoked gets the key back, so translating a label does not
  // affect the comparison.
  const QStringList actions{kShowAction, WithoutMnemonic(FeatureString(kShowString)), kSnoozeAction,
                            WithoutMnemonic(FeatureString(kSnoozeString))};
  // The order and the exact types form the D-Bus signature, hence the uint and int casts. Id 0
  // replaces no earlier notification, and -1 leaves the expiry to the service.
  call << QStringLiteral("Scheduler") << uint(0) << QStringLiteral("scheduler") << summary << body << actions << hints
       << int(-1);
  auto* sent = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 5000), this);
  connect(sent, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* reply) {
    QDBusPendingReply<uint> id = *reply;
    reply->deleteLater();
    if (id.isValid()) id_ = id.value();
    if (closed_) Close();  // answered in the window while the service was still replying
  });
}

void DesktopNotification::Close() {
  closed_ = true;
  if (id_ == 0) return;
  QDBusMessage call = Call("CloseNotification");
  call << id_;
  // Cleared once copied into the call, so a second Close sends nothing and late signals for the
  // old id are ignored.
  id_ = 0;
  // Waited for (briefly): the program ends right after.
  QDBusConnection::sessionBus().call(call, QDBus::Block, 1000);
}

void DesktopNotification::OnActionInvoked(uint id, const QString& action) {
  if (id == 0 || id != id_) return;
  if (action == kShowAction && show_) show_();
  if (action == kSnoozeAction && snooze_) snooze_();
}

void DesktopNotification::OnClosed(uint id, uint) {
  // Once the service has closed the notification, Close has nothing left to withdraw.
  if (id != 0 && id == id_) id_ = 0;
}
