// The application object's start switches with the real main window: a bare start shows the
// window, "/h" hides it without an icon, "--tray" hides it to its icon in the notification
// area with the caption as its tip, as OK does.
#include "app/scheduler_app.h"
#include "app/scheduler_dlg.h"
#include "companions/power_driver/simulated_driver.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/tray.h"
#include "res/resource_ids.h"
#include "store/event_list.h"
#include "support/program_state.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

struct Seen {
  bool visible = false;
  TrayIconState icon{};
  std::string caption;
};

class StartSwitchesTest : public ProgramStateFixture {
protected:
  StartSwitchesTest() {
    setenv("LC_ALL", "C", 1);
    setenv("XDG_RUNTIME_DIR", dir.File("").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.File("config").c_str(), 1);
    SetProgramDirectoryForTesting(dir.path());
    SetLaunchRecorderForTesting([](const std::string&) { return true; });
    SetMessageBoxResponderForTesting([](const std::string&, const std::string&, UINT) { return IDOK; });
    RegisterSimulatedPowerDriver();
    WriteFile(dir.File("SCHEDULE.INI"),
              "[Event1]\nfrequency=2\nhour=8\nminute=0\naction=1\ncommandline=x\nEventID=1\n");
  }

  // Starts the program with the command line, looks at the main window once its start is
  // over, and ends it.
  Seen Start(const char* commandLine) {
    Seen seen;
    CSchedulerApp app;
    app.m_lpCmdLine = commandLine;
    SetModalRunHookForTesting([&](CDialog& dialog) {
      if (dialog.TemplateId() != kMainWindowTemplate) return;
      auto& window = static_cast<CSchedulerDlg&>(dialog);
      QTimer::singleShot(300, window.Widget(), [&seen, &window] {
        seen.visible = window.Widget()->isVisible();
        seen.icon = TrayIconStateForTesting(&window, 0);
        seen.caption = CaptionText;
        window.EndWithoutQuestion();
      });
    });
    app.InitInstance();
    app.ExitInstance();
    return seen;
  }

  TempDir dir;
};

TEST_F(StartSwitchesTest, EachSwitchGivesItsState) {
  Seen bare = Start("");
  EXPECT_TRUE(bare.visible);
  EXPECT_FALSE(bare.icon.exists);

  Seen hidden = Start("/h");
  EXPECT_FALSE(hidden.visible);
  EXPECT_FALSE(hidden.icon.exists) << "/h hides without an icon";

  Seen tray = Start("--tray");
  EXPECT_FALSE(tray.visible);
  ASSERT_TRUE(tray.icon.exists) << "--tray hides to the icon";
  EXPECT_TRUE(tray.icon.hasIcon);
  EXPECT_EQ(tray.icon.tip, tray.caption.substr(0, 63));
  EXPECT_EQ(tray.icon.callbackMessage, static_cast<UINT>(WM_USER + 102));

  // Only the switch alone counts, as with "/h".
  for (const char* other : {"--tray x", "--TRAY"}) {
    SCOPED_TRACE(other);
    Seen seen = Start(other);
    EXPECT_TRUE(seen.visible);
    EXPECT_FALSE(seen.icon.exists);
  }
}

}  // namespace
