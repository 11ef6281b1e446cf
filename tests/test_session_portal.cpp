// The end of the session through the desktop portal, where no session manager speaks XSMP: a
// fake portal on a private session bus announces a log-off (query-end). The window is asked;
// the log-off is held back by an inhibitor while it is asked and for as long as the answer is
// "no", and let go at once after a "yes". A log-off that goes on all the same ends the program.
#include "platform/session.h"
#include "platform/window.h"
#include "support/private_bus.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Plays a log-off against the session watch within one process: the fake portal has its own bus
// connection but shares the test's event loop, so a step shows up only while a test processes
// events. The fixture puts the portal on the bus first, then starts the watch and waits until it
// has created a monitor. A test then emits a session state; the watch's calls land in the portal's
// records, its question in the window's counter, and the test compares them.
const char kService[] = "org.freedesktop.portal.Desktop";
const char kPath[] = "/org/freedesktop/portal/desktop";
const char kInhibit[] = "org.freedesktop.portal.Inhibit";

bool WaitFor(const std::function<bool()>& condition, int timeoutMs = 5000) {
  return WaitWithEvents(condition, timeoutMs);
}

// The Inhibit part of xdg-desktop-portal: a monitor per client, inhibitors as request objects
// that the client closes, and the acknowledgements of a query-end.
class FakePortal : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // Request and session paths carry the caller's unique bus name without its colon and with dots
    // as underscores: ":1.42" gives "1_42". With its own token added, the client can work out the
    // path before the reply comes.
    const QString sender = QString(message.service()).remove(0, 1).replace('.', '_');
    if (message.interface() == kInhibit && message.member() == "CreateMonitor") {
      const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().value(1));
      const QString request = QString(kPath) + "/request/" + sender + "/" + options.value("handle_token").toString();
      session = QString(kPath) + "/session/" + sender + "/" + options.value("session_handle_token").toString();
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      QDBusMessage response = QDBusMessage::createSignal(request, "org.freedesktop.portal.Request", "Response");
      // The real result of CreateMonitor travels in this signal, not in the method's reply, which
      // carries only the request path. Code 0 means success.
      response << 0u << QVariantMap{{"session_handle", session}};
      connection.send(response);
      return true;
    }
    if (message.interface() == kInhibit && message.member() == "Inhibit") {
      // The number is taken before the push, so the first inhibitor of a test ends in "inhibit0"
      // and each path stays distinct.
      const QString request = QString(kPath) + "/request/" + sender + "/inhibit" + QString::number(inhibits.size());
      inhibits.push_back({message.arguments().value(1).toUInt(),
                          qdbus_cast<QVariantMap>(message.arguments().value(2)).value("reason").toString(), request});
      connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
      return true;
    }
    if (message.interface() == kInhibit && message.member() == "QueryEndResponse") {
      ++acknowledged;
      return true;
    }
    // Matched by member name alone, whatever the object, so a test must look for an inhibitor's
    // own path rather than count the entries.
    if (message.member() == "Close") {
      closed.push_back(message.path());
      return true;
    }
    return false;
  }
  bool Closed(const QString& path) const { return std::find(closed.begin(), closed.end(), path) != closed.end(); }

  struct Inhibitor {
    uint flags;
    QString reason;
    QString path;
  };
  // Empty until CreateMonitor arrives; SetUp waits on that, and EmitState addresses its signals to
  // this handle.
  QString session;
  std::vector<Inhibitor> inhibits;
  std::vector<QString> closed;
  int acknowledged = 0;
};

class PortalWindow : public CWnd {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message != WM_QUERYENDSESSION) return CWnd::WindowProc(message, wParam, lParam);
    ++asked;
    // Runs while the question is still open, so a test can look at the portal's state before the
    // answer is given.
    if (onAsk) onAsk();
    return answer;
  }
  int asked = 0;
  BOOL answer = FALSE;
  std::function<void()> onAsk;
};

class SessionPortalTest : public ::testing::Test {
protected:
  // The address must be in the environment before Qt first opens the session bus, since that
  // connection is then kept for the process. One bus therefore serves the whole suite.
  static void SetUpTestSuite() {
    bus = new PrivateSessionBus;
    busAddress = bus->Address();
    if (busAddress.isEmpty()) return;
    setenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toUtf8().constData(), 1);
    unsetenv("SESSION_MANAGER");
  }
  static void TearDownTestSuite() {
    delete bus;
    bus = nullptr;
  }

  void SetUp() override {
    if (busAddress.isEmpty()) GTEST_SKIP() << "no dbus-daemon for a private bus";
    ASSERT_TRUE(window.Create("portal"));
    QDBusConnection service = QDBusConnection::connectToBus(busAddress, "fake-portal");
    ASSERT_TRUE(service.registerService(kService));
    // SubPath also routes calls on the request objects below kPath here; without it a Close would
    // never be recorded.
    ASSERT_TRUE(service.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath));
    SetTerminationHandler([this] { ++ended; });
    StartSessionWatch(&window);
    ASSERT_TRUE(WaitFor([&] { return !portal.session.isEmpty(); })) << "the monitor is asked for";
    // The handle is stored before the Response is sent, so the wait above can end too early. These
    // passes let the Response reach the watch before a test emits a state.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  // Also runs after a skipped or failed SetUp. The handler captures the fixture and the bus holds
  // a pointer to its portal, so both are detached before the fixture goes. Disconnecting lets the
  // next test open the name "fake-portal" afresh.
  void TearDown() override {
    StopSessionWatch();
    SetTerminationHandler(nullptr);
    QDBusConnection service("fake-portal");
    service.unregisterObject(kPath, QDBusConnection::UnregisterTree);
    service.unregisterService(kService);
    QDBusConnection::disconnectFromBus("fake-portal");
    window.DestroyWindow();
  }

  // The state must go out as an unsigned integer, the type the portal interface uses. Here 2 asks
  // about a log-off, 1 says the session runs on and 3 that it is ending.
  void EmitState(uint state) {
    QDBusMessage signal = QDBusMessage::createSignal(kPath, kInhibit, "StateChanged");
    signal << QVariant::fromValue(QDBusObjectPath(portal.session))
           << QVariantMap{{"screensaver-active", false}, {"session-state", state}};
    ASSERT_TRUE(QDBusConnection("fake-portal").send(signal));
  }

  static inline PrivateSessionBus* bus = nullptr;
  static inline QString busAddress;
  FakePortal portal;
  PortalWindow window;
  int ended = 0;
};

TEST_F(SessionPortalTest, ANoHoldsTheLogOffBackUntilTheSessionRunsOn) {
  bool heldWhileAsked = false;
  // True only if the Inhibit call had already arrived at the portal when the window was asked, not
  // merely been sent.
  window.onAsk = [&] { heldWhileAsked = portal.inhibits.size() == 1; };
  window.answer = FALSE;
  EmitState(2);
  ASSERT_TRUE(WaitFor([&] { return window.asked == 1; })) << "a log-off asks";
  EXPECT_TRUE(heldWhileAsked) << "held back before the question";
  EXPECT_TRUE(WaitFor([&] { return portal.acknowledged == 1; })) << "the query-end is acknowledged";
  EXPECT_EQ(portal.inhibits[0].flags & 1u, 1u) << "the log-off is what is held back";
  EXPECT_FALSE(portal.inhibits[0].reason.isEmpty()) << "the desktop's dialog names the reason";
  // Gives a mistaken Close time to arrive; without these passes the next check could hold merely
  // because nothing had been delivered yet.
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_FALSE(portal.Closed(portal.inhibits[0].path)) << "a no keeps the log-off back";
  EXPECT_EQ(ended, 0);

  // The user calls the log-off off in the desktop's dialog.
  EmitState(1);
  EXPECT_TRUE(WaitFor([&] { return portal.Closed(portal.inhibits[0].path); }));
  EXPECT_EQ(window.asked, 1);
  EXPECT_EQ(ended, 0);
}

TEST_F(SessionPortalTest, AYesLetsTheLogOffGoOn) {
  window.answer = TRUE;
  EmitState(2);
  ASSERT_TRUE(WaitFor([&] { return window.asked == 1; }));
  // Stops the test here if nothing was recorded, because the next line reads the first inhibitor.
  ASSERT_EQ(portal.inhibits.size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return portal.Closed(portal.inhibits[0].path); })) << "let go at once";
}

TEST_F(SessionPortalTest, ALogOffThatGoesOnAllTheSameEndsTheProgramWithoutAQuestion) {
  window.answer = FALSE;
  EmitState(2);
  ASSERT_TRUE(WaitFor([&] { return window.asked == 1; }));
  // Sent while the refusal still holds its inhibitor, which must be closed at the end too.
  EmitState(3);
  ASSERT_TRUE(WaitFor([&] { return ended == 1; }));
  EXPECT_EQ(window.asked, 1);
  EXPECT_TRUE(WaitFor([&] { return portal.Closed(portal.inhibits[0].path); }));
}

}  // namespace
