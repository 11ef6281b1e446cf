// Message boxes, program strings and the application object.
#include "platform/strings.h"
#include "support/test_support.h"
#include "window_layer_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using namespace window_layer_test;

// Covers what the window layer offers outside dialogs: message boxes answered by an installed
// responder or by the unattended log, strings looked up by id, and a CWinApp run by AfxWinMain.
// The responder sees caption, text and style, and the value it returns becomes the result of
// MessageBoxA.
TEST_F(WindowLayerTest, TheResponderAnswersMessageBoxes) {
  std::vector<std::string> seen;
  SetMessageBoxResponderForTesting([&](const std::string& caption, const std::string& text, UINT style) {
    seen.push_back(caption + "|" + text + "|" + std::to_string(style));
    return IDCANCEL;
  });
  EXPECT_EQ(IDCANCEL, MessageBoxA(nullptr, "Delete the event?", "Scheduler", MB_OKCANCEL));
  EXPECT_EQ((std::vector<std::string>{"Scheduler|Delete the event?|1"}), seen);
}

TEST_F(WindowLayerTest, UnattendedMessageBoxesAreLoggedOneLineEachAndAnsweredOk) {
  TempDir dir;
  std::string log = dir.File("boxes.log");
  // The value is the path of the log file. It is unset right after the two calls so that later
  // message boxes in this process are not answered the same way.
  setenv("SCHEDULE_UNATTENDED", log.c_str(), 1);
  int first = MessageBoxA(nullptr, "Cannot open VEXALINK.VXD file", "Scheduler", MB_ICONERROR);
  int second = MessageBoxA(nullptr, "First line\r\nsecond\nthird\rfourth", "Scheduler", MB_OKCANCEL);
  unsetenv("SCHEDULE_UNATTENDED");
  EXPECT_EQ(IDOK, first);
  EXPECT_EQ(IDOK, second);
  // Caption and text are parted by a tab, and each line break becomes one space, with \r\n
  // counting as a single break.
  EXPECT_EQ("Scheduler\tCannot open VEXALINK.VXD file\nScheduler\tFirst line second third fourth\n", ReadFile(log));
}

TEST_F(WindowLayerTest, ProgramStringsLoadByIdCutToTheBuffer) {
  RegisterProgramString(9101, "&About kalmo32...");
  char buffer[8];
  // Eight bytes hold seven characters and the terminator, and the result counts the characters
  // alone. The unknown id below returns 0 and also clears the text left by this call.
  EXPECT_EQ(7, LoadStringA(9101, buffer, sizeof buffer));
  EXPECT_STREQ("&About ", buffer);
  EXPECT_EQ(0, LoadStringA(9102, buffer, sizeof buffer));
  EXPECT_STREQ("", buffer);
}

TEST_F(WindowLayerTest, TheApplicationGetsTheCommandLineAndEndsThroughExitInstance) {
  class App : public CWinApp {
  public:
    std::string commandLine;
    BOOL InitInstance() override {
      commandLine = m_lpCmdLine;
      // FALSE means there is no message loop to run, yet ExitInstance is still called and its 3
      // becomes the result of AfxWinMain.
      return FALSE;
    }
    int ExitInstance() override { return 3; }
  } app;
  EXPECT_EQ(&app, AfxGetApp());
  char program[] = "scheduler";
  char first[] = "/h";
  char second[] = "now";
  char* argv[] = {program, first, second, nullptr};
  EXPECT_EQ(3, AfxWinMain(3, argv));
  // The program name is left out and the remaining arguments are joined by a space.
  EXPECT_EQ("/h now", app.commandLine);
  EXPECT_EQ(SW_SHOWNORMAL, app.m_nCmdShow);
}

}  // namespace
