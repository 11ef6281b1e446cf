// OK where the desktop shows no notification area (stock GNOME, a panel not up yet): the
// window hides as always, and the desktop's notification service, a fake one on a private
// session bus, tells the user once that the events go on and how the window comes back.
#include "platform/tray.h"
#include "res/resource_ids.h"
#include "support/main_window_fixture.h"
#include "support/private_bus.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

void RunEventsFor(int milliseconds) {
  QElapsedTimer waited;
  waited.start();
  while (waited.elapsed() < milliseconds) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class FakeNotifications : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Returning false tells Qt that the call was not handled, and Qt answers it with an error.
    if (message.member() != "Notify") return false;
    notices.push_back(message.arguments());
    // Notify returns an unsigned 32-bit id; without the u suffix the reply would carry a signed
    // type.
    connection.send(message.createReply(QVariant::fromValue(7u)));
    return true;
  }
  std::vector<QVariantList> notices;
};

class NoTrayTest : public MainWindowFixture {
protected:
  static void SetUpTestSuite() {
    bus = new PrivateSessionBus;
    busAddress = bus->Address();
    // With no bus the environment stays as it was, and SetUp skips each test.
    if (busAddress.isEmpty()) return;
    // Before the program's first use of the session bus.
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toUtf8().constData(), 1);
  }
  static void TearDownTestSuite() {
    delete bus;
    bus = nullptr;
  }
  void SetUp() override {
    if (busAddress.isEmpty()) GTEST_SKIP() << "no dbus-daemon for a private bus";
    if (NotificationAreaAvailable()) GTEST_SKIP() << "this platform shows a notification area";
    // A named connection apart from the program's own, so the notice really crosses the bus.
    QDBusConnection service = QDBusConnection::connectToBus(busAddress, "fake-notifications");
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &notifications));
    WriteIni("[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=1\ncommandline=x\nEventID=1\n");
  }
  // The object is registered by pointer, so it leaves the bus before the fixture and its member
  // are destroyed.
  void TearDown() override {
    QDBusConnection service("fake-notifications");
    service.unregisterObject("/org/freedesktop/Notifications");
    service.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("fake-notifications");
  }

  static inline PrivateSessionBus* bus = nullptr;
  static inline QString busAddress;
  FakeNotifications notifications;
};

TEST_F(NoTrayTest, OkHidesAndSaysOnceHowTheWindowComesBack) {
  RunMainWindow([&](CDialog& dialog) {
    // The callback can be given other dialogs too; the template is checked before the cast.
    if (dialog.TemplateId() != kMainWindowTemplate) return;
    auto& window = static_cast<CSchedulerDlg&>(dialog);
    window.OnOK();
    EXPECT_FALSE(window.IsWindowVisible()) << "hidden as always";
    RunEventsFor(500);
    // A failure here does not return, so the window is still closed at the end; hence the check
    // for an empty list below.
    EXPECT_EQ(notifications.notices.size(), 1u) << "the user is told";
    if (!notifications.notices.empty()) {
      // The arguments follow the desktop notification standard: 0 is the name, 2 the icon, 3 the
      // summary and 4 the body.
      const QVariantList& notice = notifications.notices[0];
      EXPECT_EQ(notice.value(0).toString(), "Scheduler") << "the program's name";
      EXPECT_EQ(notice.value(2).toString(), "scheduler") << "the program's icon";
      EXPECT_FALSE(notice.value(3).toString().isEmpty());
      EXPECT_TRUE(notice.value(4).toString().contains("again")) << notice.value(4).toString().toStdString();
    }

    // Shown again and hidden again: once is enough.
    window.ShowWindow(SW_SHOWNORMAL);
    window.OnOK();
    RunEventsFor(300);
    // At most one, so that a missing first notice is not reported a second time.
    EXPECT_LE(notifications.notices.size(), 1u);
    // OK only hides the window, so the dialog has to be ended explicitly for RunMainWindow to
    // return.
    window.StopScheduling();
    window.EndDialog(IDCANCEL);
  });
}

}  // namespace
