// The program's own StatusNotifierItem over QtDBus.
#include "platform/status_notifier.h"

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QImage>
#include <QList>

#include <unistd.h>

namespace {

// Offers a tray icon to desktop panels over D-Bus. Each item has a named bus connection of its
// own, on which it exports itself through an adaptor that answers a panel's property reads and
// passes clicks on to the handlers. Showing the item connects, starts a watch for the watcher
// service, exports the object and its name, and then registers with the watcher; a watcher that
// appears later leads to the same registration. Icon and tool tip are stored in the item, and a
// change sends signals on which the panel reads them again.
const char kWatcherService[] = "org.kde.StatusNotifierWatcher";
const char kWatcherPath[] = "/StatusNotifierWatcher";
// Several items can use this one path because each exports it on its own connection.
const char kItemPath[] = "/StatusNotifierItem";
// The sizes a panel picks from.
constexpr int kPixmapSizes[] = {16, 22, 32, 48};

}  // namespace

// One image of the icon: width, height and the pixels as ARGB32 in network byte order.
struct SniPixmap {
  int width = 0;
  int height = 0;
  QByteArray bytes;
};
using SniPixmaps = QList<SniPixmap>;
// The tool tip: an icon name, images, a title and a text.
struct SniToolTip {
  QString iconName;
  SniPixmaps pixmaps;
  QString title;
  QString text;
};
// The meta-type declarations must stand before RegisterTypes, which instantiates the D-Bus
// registration for these types.
Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)

QDBusArgument& operator<<(QDBusArgument& argument, const SniPixmap& pixmap) {
  argument.beginStructure();
  // The order of the fields is the wire format, (iiay); the reading operator must keep the same
  // order.
  argument << pixmap.width << pixmap.height << pixmap.bytes;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, SniPixmap& pixmap) {
  argument.beginStructure();
  argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
  argument.endStructure();
  return argument;
}
QDBusArgument& operator<<(QDBusArgument& argument, const SniToolTip& tip) {
  argument.beginStructure();
  // On the wire this is (sa(iiay)ss), with the images nested as an array of the structure above.
  argument << tip.iconName << tip.pixmaps << tip.title << tip.text;
  argument.endStructure();
  return argument;
}
const QDBusArgument& operator>>(const QDBusArgument& argument, SniToolTip& tip) {
  argument.beginStructure();
  argument >> tip.iconName >> tip.pixmaps >> tip.title >> tip.text;
  argument.endStructure();
  return argument;
}

namespace {

// Renders the icon once for each listed size; a null icon gives an empty list.
SniPixmaps PixmapsOf(const QIcon& icon) {
  SniPixmaps pixmaps;
  if (icon.isNull()) return pixmaps;
  for (int size : kPixmapSizes) {
    QImage image = icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
    if (image.isNull()) continue;
    // The size is taken from the image, not from the size asked for, as an icon may deliver a
    // different one; width, height and byte count must agree.
    SniPixmap pixmap{image.width(), image.height(), {}};
    pixmap.bytes.reserve(image.width() * image.height() * 4);
    for (int y = 0; y < image.height(); ++y) {
      const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < image.width(); ++x) {
        const QRgb pixel = line[x];
        // Appending channel by channel gives the same byte order on every machine: pixel
        // 0x80FF0000 becomes 80 FF 00 00, while a little-endian memory copy would give 00 00 FF
        // 80.
        pixmap.bytes.append(static_cast<char>(qAlpha(pixel)));
        pixmap.bytes.append(static_cast<char>(qRed(pixel)));
        pixmap.bytes.append(static_cast<char>(qGreen(pixel)));
        pixmap.bytes.append(static_cast<char>(qBlue(pixel)));
      }
    }
    pixmaps.append(pixmap);
  }
  return pixmaps;
}

void RegisterTypes() {
  static bool registered = false;
  if (registered) return;
  // The element type comes before its list and the tool tip that holds the list, since an outer
  // type's D-Bus signature is built from its inner ones.
  qDBusRegisterMetaType<SniPixmap>();
  qDBusRegisterMetaType<SniPixmaps>();
  qDBusRegisterMetaType<SniToolTip>();
  registered = true;
}

int NextItemNumber() {
  static int number = 0;
  return ++number;
}

}  // namespace

// Qt publishes the properties, slots and signals under the interface named in the class info, so
// their names and argument types are what panels call: renaming one breaks the protocol.
class StatusNotifierAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
  Q_PROPERTY(QString Category READ Category)
  Q_PROPERTY(QString Id READ Id)
  Q_PROPERTY(QString Title READ Title)
  Q_PROPERTY(QString Status READ Status)
  Q_PROPERTY(int WindowId READ WindowId)
  Q_PROPERTY(QString IconName READ IconName)
  Q_PROPERTY(SniPixmaps IconPixmap READ IconPixmap)
  Q_PROPERTY(SniToolTip ToolTip READ ToolTip)
  Q_PROPERTY(bool ItemIsMenu READ ItemIsMenu)
  Q_PROPERTY(QDBusObjectPath Menu READ Menu)

public:
  // The item is also the QObject parent: that is how Qt finds the adaptor to export, and it
  // deletes the adaptor with the item.
  explicit StatusNotifierAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), item_(item) {}

  QString Category() const { return QStringLiteral("ApplicationStatus"); }
  QString Id() const { return QStringLiteral("scheduler"); }
  QString Title() const { return QStringLiteral("Scheduler"); }
  QString Status() const { return QStringLiteral("Active"); }
  int WindowId() const { return 0; }
  QString IconName() const { return {}; }
  SniPixmaps IconPixmap() const { return PixmapsOf(item_->icon_); }
  // The tip travels in the title field; without a tip the program's title is shown.
  SniToolTip ToolTip() const { return {QString(), {}, item_->tip_.isEmpty() ? Title() : item_->tip_, QString()}; }
  // The menu is the program's own, opened by ContextMenu: no exported menu.
  bool ItemIsMenu() const { return false; }
  // A D-Bus object path cannot be empty, so a path with no object behind it stands for no menu.
  QDBusObjectPath Menu() const { return QDBusObjectPath("/NO_DBUSMENU"); }

  // The signals carry no values; the panel fetches the properties afresh.
  void Changed() {
    emit NewIcon();
    emit NewToolTip();
  }

public slots:
  void Activate(int, int) {
    // Calling an empty std::function would throw, so a handler that was not given is skipped.
    if (item_->handlers_.activate) item_->handlers_.activate();
  }
  void SecondaryActivate(int, int) {}
  void ContextMenu(int x, int y) {
    if (item_->handlers_.contextMenu) item_->handlers_.contextMenu(QPoint(x, y));
  }
  void Scroll(int, const QString&) {}

signals:
  void NewTitle();
  void NewIcon();
  void NewToolTip();
  void NewStatus(const QString& status);

private:
  StatusNotifierItem* item_;
};

StatusNotifierItem::StatusNotifierItem(Handlers handlers, QObject* parent)
    : QObject(parent), handlers_(std::move(handlers)) {
  RegisterTypes();
  const int number = NextItemNumber();
  connectionName_ = QStringLiteral("scheduler-status-notifier-%1").arg(number);
  // Told apart from Qt's own items, which count from 1 in the same process.
  serviceName_ = QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(getpid()).arg(1000 + number);
  adaptor_ = new StatusNotifierAdaptor(this);
}

StatusNotifierItem::~StatusNotifierItem() {
  // Does nothing if the item is already hidden; otherwise the name is released before the
  // connection is closed.
  SetVisible(false);
  QDBusConnection::disconnectFromBus(connectionName_);
}

bool StatusNotifierItem::WatcherPresent() {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected() || !bus.interface()) return false;
  QDBusReply<bool> present = bus.interface()->isServiceRegistered(kWatcherService);
  return present.isValid() && present.value();
}

bool StatusNotifierItem::HostRegistered() {
  if (!WatcherPresent()) return false;
  QDBusMessage get =
      QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, "org.freedesktop.DBus.Properties", "Get");
  get << QString::fromLatin1(kWatcherService) << QStringLiteral("IsStatusNotifierHostRegistered");
  // Blocks the caller for at most a second; a timeout or an error reply counts as no host.
  QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 1000);
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  // Properties.Get wraps its answer in a D-Bus variant, so the bool is unpacked from two layers.
  return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

void StatusNotifierItem::SetIcon(const QIcon& icon) {
  icon_ = icon;
  // Before the export the value is just stored; the panel reads it after registration.
  if (exported_) adaptor_->Changed();
}

void StatusNotifierItem::SetToolTip(const QString& tip) {
  tip_ = tip;
  if (exported_) adaptor_->Changed();
}

void StatusNotifierItem::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  // Returns the existing connection if one with this name is already open, so hiding and showing
  // again reuse it.
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName_);
  if (!bus.isConnected()) return;
  if (!visible) {
    // The panel drops the item when its name goes.
    if (exported_) {
      bus.unregisterService(serviceName_);
      bus.unregisterObject(kItemPath);
      exported_ = false;
    }
    return;
  }
  // Made once and kept while hidden, so Register can be called on a hidden item and checks for
  // that itself.
  if (!watch_) {
    watch_ = new QDBusServiceWatcher(kWatcherService, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watch_, &QDBusServiceWatcher::serviceRegistered, this, [this] { Register(); });
    connect(watch_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
      if (onWatcherChanged_) onWatcherChanged_();
    });
  }
  // The object is exported before the name is claimed, so whoever sees the name finds the object
  // there.
  exported_ = bus.registerObject(kItemPath, this, QDBusConnection::ExportAdaptors) && bus.registerService(serviceName_);
  Register();
}

void StatusNotifierItem::Register() {
  if (!visible_ || !exported_) return;
  QDBusConnection bus(connectionName_);
  if (!bus.interface()) return;
  QDBusReply<bool> present = bus.interface()->isServiceRegistered(kWatcherService);
  // With no watcher yet this ends quietly; the watch calls again when one appears.
  if (!present.isValid() || !present.value()) return;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kWatcherService, kWatcherPath, kWatcherService, "RegisterStatusNotifierItem");
  call << serviceName_;
  // The reply is not awaited, so a slow watcher does not hold up the program; the handler below
  // runs once the request is sent, not once it is accepted.
  bus.asyncCall(call);
  if (onWatcherChanged_) onWatcherChanged_();
}

#include "status_notifier.moc"
