// A program beside the scheduler, named by its bare name: the editor's OK accepts it and the
// event's start runs it (the check searched the program folder, the launch did not).
#include "editor_harness.h"

#include "core/text_library.h"
#include "engine/actions.h"
#include "platform/process.h"
#include "res/resource_ids.h"

#include <QElapsedTimer>
#include <QThread>

#include <filesystem>

using namespace editor_test;

namespace fs = std::filesystem;

namespace {

class EditorProgramSearch : public EditorTest {
protected:
  INT_PTR SaveDaily(const std::string& commandLine) {
    return RunEditor(kNewProgramEvent, [&](CDialog& d) {
      Choose(d, kFrequency, 2);
      SetText(d, kCommandLine, commandLine);
      std::size_t shown = boxes.size();
      Click(d, IDOK);
      if (boxes.size() != shown) Click(d, IDCANCEL);
    });
  }
  static bool WaitForFile(const std::string& path) {
    QElapsedTimer timer;
    timer.start();
    while (!fs::exists(path) && timer.elapsed() < 10000) QThread::msleep(50);
    return fs::exists(path);
  }
};

TEST_F(EditorProgramSearch, AProgramBesideTheSchedulerPassesTheCheckAndIsStarted) {
  const std::string marker = dir.File("marker");
  const std::string tool = dir.File("beside-tool");
  WriteFile(tool, "#!/bin/sh\necho \"$1\" > " + marker + "\n");
  fs::permissions(tool, fs::perms::owner_all);
  SetProgramDirectoryForTesting(dir.path());
  WriteIni("");

  EXPECT_EQ(SaveDaily("beside-tool saved-and-started"), IDOK);
  EXPECT_TRUE(boxes.empty());
  ASSERT_EQ(Key("Event1", "commandline"), "beside-tool saved-and-started");

  // Performed as the dispatcher performs it, with the real launch.
  char text[256];
  GetPrivateProfileStringA("Event1", "commandline", "", text, sizeof text, IniPath);
  PerformAction(1, 1, 1, text, 0);
  ASSERT_TRUE(WaitForFile(marker));
  EXPECT_EQ(ReadFile(marker), "saved-and-started\n");
  SetProgramDirectoryForTesting("");
}

// A program that lies only in the working folder: neither the check nor the launch takes it
// by its bare name.
TEST_F(EditorProgramSearch, AProgramOnlyInTheWorkingFolderIsNeitherAcceptedNorStarted) {
  const std::string work = dir.File("work");
  fs::create_directories(work);
  WriteFile(work + "/work-tool", "#!/bin/sh\n");
  fs::permissions(work + "/work-tool", fs::perms::owner_all);
  SetProgramDirectoryForTesting(dir.File("program"));
  const fs::path oldWork = fs::current_path();
  fs::current_path(work);
  WriteIni("");

  EXPECT_EQ(SaveDaily("work-tool"), IDCANCEL);
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, std::string(GetText(kProgramNotFoundText)));
  EXPECT_EQ(WinExec("work-tool", SW_SHOW), 2u);
  EXPECT_EQ(SaveDaily("./work-tool"), IDOK) << "a path is taken as given";

  fs::current_path(oldWork);
  SetProgramDirectoryForTesting("");
}

}  // namespace
