// "Run once when missed" with the real program under libfaketime: a daily 02:00 event that asks
// for it is performed once when the computer was off or asleep over its moment, the same event
// without it not; a restart or a second resume does not perform it again, and a first start
// with no record of an earlier run performs nothing old.
#include "e2e/program_run.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Event n, every day at 02:00, appending its number to out; with catch-up it asks to be run
// once when missed.
std::string Daily(int n, const std::string& out, bool catchUp) {
  return "[Event" + std::to_string(n) +
         "]\nfrequency=2\nhour=2\nminute=0\naction=1\nwakeup=0\ncommandline=/bin/sh -c " + "\"echo " +
         std::to_string(n) + " >> " + out + "\"\ndescription=e" + std::to_string(n) + "\nEventID=" + std::to_string(n) +
         "\n" + (catchUp ? "catchup=1\n" : "");
}

class EndToEndMissedRuns : public ::testing::Test {
protected:
  void SetUp() override {
    if (!FaketimeAvailable()) GTEST_SKIP() << "libfaketime is not installed";
    run.SetEnv("NO_FAKE_STAT", "1");
    out = run.Scratch("performed");
    run.WriteIni(Daily(1, out, true) + Daily(2, out, false));
  }
  // Starts the program at clock, lets it run for its start-up and the starts, and ends it.
  void RunAt(const std::string& clock) {
    run.Start(clock);
    ProgramRun::WaitFor([] { return false; }, 4000);
    ASSERT_TRUE(run.Terminate());
  }
  std::vector<std::string> Performed() { return run.Lines(out); }
  ProgramRun run;
  std::string out;
};

TEST_F(EndToEndMissedRuns, OffForTheNightPerformsTheMissedMomentOnceAndARestartNotAgain) {
  RunAt("2001-03-04 22:00:00");  // the evening before: the program ran until about 22:00
  EXPECT_EQ(Performed(), std::vector<std::string>{});
  RunAt("2001-03-05 08:00:00");
  EXPECT_EQ(Performed(), std::vector<std::string>{"1"}) << "the event with the choice, once; the other not";
  RunAt("2001-03-05 08:10:00");
  EXPECT_EQ(Performed(), std::vector<std::string>{"1"}) << "a restart performs nothing again";
  // A day later, off again over 02:00 of 6 March: performed once more, for that moment.
  RunAt("2001-03-06 09:00:00");
  EXPECT_EQ(Performed(), (std::vector<std::string>{"1", "1"}));
}

TEST_F(EndToEndMissedRuns, AFirstStartWithoutARecordPerformsNothingOld) {
  RunAt("2001-03-05 08:00:00");
  EXPECT_EQ(Performed(), std::vector<std::string>{});
}

// A suspend from 23:00 to 08:00, told by a login manager on a private system bus: the resume's
// catch-up performs the missed 02:00 once; a second suspend and resume at 08:20 nothing.
TEST_F(EndToEndMissedRuns, AResumeAfterASuspendOverTheMomentPerformsItOnce) {
  const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
  if (daemon.isEmpty()) GTEST_SKIP() << "no dbus-daemon for a private system bus";
  QProcess bus;
  const QString address = QString::fromStdString("unix:path=" + run.Scratch("system_bus"));
  bus.start(daemon, {"--session", "--nofork", "--print-address", "--address=" + address});
  ASSERT_TRUE(bus.waitForReadyRead(10000));
  const QString busAddress = QString::fromUtf8(bus.readLine()).trimmed();
  {
    QDBusConnection login = QDBusConnection::connectToBus(busAddress, "fake-login1");
    ASSERT_TRUE(login.isConnected());
    ASSERT_TRUE(login.registerService("org.freedesktop.login1"));
    auto sleep = [&](bool goingToSleep) {
      QDBusMessage signal =
          QDBusMessage::createSignal("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "PrepareForSleep");
      signal << goingToSleep;
      ASSERT_TRUE(login.send(signal));
    };
    auto setClock = [&](const std::string& clock) {
      WriteFile(run.Scratch("clock.new"), "@" + clock + "\n");
      std::rename(run.Scratch("clock.new").c_str(), run.Scratch("clock").c_str());
    };

    run.SetEnv("DBUS_SYSTEM_BUS_ADDRESS", busAddress.toStdString());
    run.SetEnv("FAKETIME_TIMESTAMP_FILE", run.Scratch("clock"));
    run.SetEnv("FAKETIME_DONT_FAKE_MONOTONIC", "1");
    RunAt("2001-03-04 22:00:00");  // an earlier run, so that the program knows when it last ran
    run.Start("2001-03-04 23:00:00");
    ProgramRun::WaitFor([] { return false; }, 3000);
    sleep(true);
    ProgramRun::WaitFor([] { return false; }, 1000);
    setClock("2001-03-05 08:00:00");
    sleep(false);
    EXPECT_TRUE(ProgramRun::WaitFor([&] { return !Performed().empty(); }, 15000));
    ProgramRun::WaitFor([] { return false; }, 2000);
    EXPECT_EQ(Performed(), std::vector<std::string>{"1"}) << "the event with the choice, once; the other not";

    sleep(true);
    ProgramRun::WaitFor([] { return false; }, 1000);
    setClock("2001-03-05 08:20:00");
    sleep(false);
    ProgramRun::WaitFor([] { return false; }, 6000);
    EXPECT_EQ(Performed(), std::vector<std::string>{"1"}) << "a second resume performs nothing again";
    ASSERT_TRUE(run.Terminate());
  }
  QDBusConnection::disconnectFromBus("fake-login1");
  bus.terminate();
  bus.waitForFinished(5000);
}

}  // namespace
