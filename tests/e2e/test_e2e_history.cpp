// The history of the real program: a program that prints and exits 3, one that runs for ten
// minutes while the next events start on time, and the failure told once by a notification
// service on a private session bus.
#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Answers Notify and keeps each body.
class FakeNotifications : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != "Notify" || message.arguments().size() < 5) return false;
    {
      std::lock_guard<std::mutex> guard(lock);
      bodies.push_back(message.arguments().at(4).toString().toStdString());
    }
    connection.send(message.createReply(QVariant::fromValue(uint(bodies.size()))));
    return true;
  }
  std::vector<std::string> Bodies() {
    std::lock_guard<std::mutex> guard(lock);
    return bodies;
  }

private:
  std::mutex lock;
  std::vector<std::string> bodies;
};

std::string Daily(int n, int minute, const std::string& command, const std::string& description) {
  return "[Event" + std::to_string(n) + "]\nfrequency=2\nhour=10\nminute=" + std::to_string(minute) +
         "\naction=1\nwakeup=0\ncommandline=" + command + "\ndescription=" + description +
         "\nEventID=" + std::to_string(n) + "\n";
}

TEST(EndToEndHistory, AFailedAndALongProgramAreKeptAndTheFailureIsToldOnce) {
  if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
  if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon for a private session bus";
  ProgramRun run;
  QProcess bus;
  bus.start(daemon, {"--session", "--nofork", "--print-address",
                     QString::fromStdString("--address=unix:path=" + run.Scratch("session_bus"))});
  ASSERT_TRUE(bus.waitForReadyRead(10000));
  const QString address = QString::fromUtf8(bus.readLine()).trimmed();
  FakeNotifications notifications;
  {
    QDBusConnection service = QDBusConnection::connectToBus(address, "fake-notifications");
    ASSERT_TRUE(service.registerService("org.freedesktop.Notifications"));
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/Notifications", &notifications));

    const std::string later = run.Scratch("later");
    const std::string long_ = run.Scratch("long");
    run.WriteIni(Daily(1, 31, "/bin/sh -c \"echo one; echo two; exit 3\"", "Backup") +
                 Daily(2, 31, "/bin/sh -c \"echo $$ >> " + long_ + "; exec sleep 600\"", "Long") +
                 Daily(3, 32, "/bin/sh -c \"echo 3 >> " + later + "\"", "Later"));
    run.SetEnv("NO_FAKE_STAT", "1");
    run.SetEnv("DBUS_SESSION_BUS_ADDRESS", address.toStdString());
    run.Start("2001-03-05 10:30:56");
    // The 10:32 event starts while the ten-minute program of 10:31 still runs.
    ASSERT_TRUE(ProgramRun::WaitFor([&] { return run.Lines(later).size() == 1; }, 90000));
    ASSERT_EQ(run.Lines(long_).size(), 1u);
    const pid_t sleeper = static_cast<pid_t>(std::atoll(run.Lines(long_).front().c_str()));
    EXPECT_EQ(::kill(sleeper, 0), 0) << "the ten-minute program still runs";

    // The end of the 10:32 program is written when the scheduler sees it end, a moment after its
    // line: on a loaded machine the history is asked again until it has it.
    const std::string laterEnded = "\t3\tLater\t/bin/sh -c \"echo 3 >> " + later + "\"\texit 0\t";
    ProgramRun::CommandResult history;
    ProgramRun::WaitFor(
        [&] {
          history = run.Command("2001-03-05 10:32:30", {"--history"});
          return history.out.find(laterEnded) != std::string::npos;
        },
        15000);
    ASSERT_EQ(history.status, 0) << history.error;
    EXPECT_NE(history.out.find("\t1\tBackup\t/bin/sh -c \"echo one; echo two; exit 3\"\texit 3\t"), std::string::npos)
        << history.out;
    EXPECT_NE(history.out.find("exit 3\t2001-03-05 10:31:0"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("\n    one\n    two\n"), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("\t2\tLong\t/bin/sh -c \"echo $$ >> " + long_ + "; exec sleep 600\"\trunning\n"),
              std::string::npos)
        << history.out;
    EXPECT_NE(history.out.find(laterEnded), std::string::npos) << history.out;
    EXPECT_NE(history.out.find("2001-03-05 10:32:0"), std::string::npos) << history.out;

    ProgramRun::WaitFor([] { return false; }, 2000);
    EXPECT_EQ(notifications.Bodies(), std::vector<std::string>{"event 1, \"Backup\" ended with status 3."})
        << "the failure once; the program that runs and the one that ended with 0 not";
    ASSERT_TRUE(run.Terminate());
    ::kill(sleeper, SIGTERM);  // the program the test started, by its id
  }
  QDBusConnection::disconnectFromBus("fake-notifications");
  bus.terminate();
  bus.waitForFinished(5000);
}

}  // namespace

namespace {

// A program that still prints after the scheduler has ended lives on: its output goes to a
// file, not to a pipe that nobody reads any more.
TEST(EndToEndHistory, AProgramThatPrintsAfterTheSchedulerEndedRunsOn) {
  if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
  ProgramRun run;
  const std::string done = run.Scratch("done");
  run.WriteIni(Daily(1, 30,
                     "/bin/sh -c \"sleep 2; for i in 1 2 3 4 5 6 7 8; do echo line $i; done; echo ok > " + done + "\"",
                     "late printer"));
  run.Start("2001-03-05 10:29:58");
  ProgramRun::WaitFor([] { return false; }, 4500);  // the program has started at 10:30:01 and sleeps
  ASSERT_TRUE(run.Terminate());
  EXPECT_TRUE(ProgramRun::WaitFor([&] { return run.Lines(done) == std::vector<std::string>{"ok"}; }, 8000))
      << "the program died when it printed";
}

}  // namespace
