// Where a user's events are: beside the program where its folder is the user's own, else in
// the user's data folder; the help and the translations beside the program or in the
// installation's share folder. The window's IniPath, the planner library and the command line
// name the same file.
#include "companions/planner/planner_library.h"
#include "core/settings.h"
#include "platform/program_path.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Sets or removes an environment variable for the life of the object.
class EnvironmentScope {
public:
  EnvironmentScope(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
      ::setenv(name, value, 1);
    else
      ::unsetenv(name);
  }
  ~EnvironmentScope() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

private:
  const char* name_;
  std::optional<std::string> old_;
};

mode_t ModeOf(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

class EventPlace : public ::testing::Test {
protected:
  TempDir dir;
  const std::string home = dir.File("home");
  const std::string program = dir.File("program");
  const std::string data = home + "/.local/share/scheduler/";
  EnvironmentScope homeScope{"HOME", home.c_str()};
  EnvironmentScope dataScope{"XDG_DATA_HOME", nullptr};
  const bool root = ::geteuid() == 0;

  void SetUp() override {
    fs::create_directories(home);
    fs::create_directories(program);
  }
  void TearDown() override { ::chmod(program.c_str(), 0755); }
};

TEST_F(EventPlace, TheProgramsFolderKeepsTheEventsWhereItIsTheUsersOwn) {
  struct Case {
    const char* name;
    mode_t mode;
    bool withFile;  // SCHEDULE.INI is in the folder already
    bool beside;    // the events stay beside the program
  };
  const Case cases[] = {
      {"the user's own folder", 0755, false, true},
      {"for the user alone", 0700, false, true},
      {"every user may write it", 0777, false, false},
      {"every user may write it, the events there", 0777, true, true},
      {"a shared folder with the sticky bit", 01777, false, false},
      {"read-only for the user", 0555, false, false},
      {"read-only for the user, the events there", 0555, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ::chmod(program.c_str(), 0755);
    fs::remove(program + "/SCHEDULE.INI");
    if (c.withFile) WriteFile(program + "/SCHEDULE.INI", "[Event1]\nfrequency=2\n");
    ASSERT_EQ(::chmod(program.c_str(), c.mode), 0);
    EXPECT_EQ(EventFileFolder(program), c.beside ? program + "/" : data);
    EXPECT_EQ(EventFileFolder(program + "/"), EventFileFolder(program)) << "with or without the slash";
  }
}

TEST_F(EventPlace, AFolderOfTheSystemOrOfAnotherUserNeverHoldsTheEvents) {
  // Below /usr: the distribution's tree, also for root, who owns it.
  EXPECT_EQ(EventFileFolder("/usr/lib/"), data);
  EXPECT_EQ(EventFileFolder("/usr/bin"), data);
  // Another user's folder, even with an event file in it.
  const std::string other = dir.File("other");
  fs::create_directories(other);
  WriteFile(other + "/SCHEDULE.INI", "[Event1]\nfrequency=2\n");
  if (root) {
    ASSERT_EQ(::chown(other.c_str(), 65534, 65534), 0);
    EXPECT_EQ(EventFileFolder(other), data);
  } else {
    // The user's own folder cannot be given away; / is root's.
    EXPECT_EQ(EventFileFolder("/"), data);
  }
  // A folder that does not exist keeps the path as it was given: nothing to decide on.
  EXPECT_EQ(EventFileFolder(dir.File("missing")), dir.File("missing") + "/");
}

TEST_F(EventPlace, TheUsersDataFolderFollowsXdgDataHomeThenHome) {
  struct Case {
    const char* name;
    const char* xdg;  // nullptr: not set
    std::string expected;
  };
  const std::string custom = dir.File("data");
  const std::string customWithSlash = custom + "/";
  const Case cases[] = {
      {"not set", nullptr, home + "/.local/share/scheduler/"},
      {"empty", "", home + "/.local/share/scheduler/"},
      {"relative, which the rules ignore", "relative/data", home + "/.local/share/scheduler/"},
      {"absolute", custom.c_str(), custom + "/scheduler/"},
      {"absolute with a trailing slash", customWithSlash.c_str(), custom + "/scheduler/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvironmentScope scope("XDG_DATA_HOME", c.xdg);
    EXPECT_EQ(UserEventFolder(), c.expected);
  }
}

TEST_F(EventPlace, TheUsersEventFileIsMadeForTheUserAloneAndNeverReplaced) {
  ASSERT_EQ(::chmod(program.c_str(), 0777), 0);
  const mode_t mask = ::umask(0);  // the most open umask: the modes are the program's own
  const std::string file = EventFileOf(program);
  ::umask(mask);
  EXPECT_EQ(file, data + "SCHEDULE.INI");
  EXPECT_EQ(ReadFile(file), "");
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(ModeOf(home + "/.local/share/scheduler"), 0700u);
  EXPECT_EQ(ModeOf(home + "/.local/share"), 0700u);
  EXPECT_EQ(ModeOf(home + "/.local"), 0700u);
  EXPECT_FALSE(fs::exists(program + "/SCHEDULE.INI"));

  // The user's events, and the modes the user gave, stay as they are.
  WriteFile(file, "[Event1]\nfrequency=2\n");
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  EXPECT_EQ(EventFileOf(program), file);
  EXPECT_EQ(ReadFile(file), "[Event1]\nfrequency=2\n");
  EXPECT_EQ(ModeOf(file), 0640u);
  // Beside the program nothing is made: the first write makes the file.
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  EXPECT_EQ(EventFileOf(program), program + "/SCHEDULE.INI");
  EXPECT_FALSE(fs::exists(program + "/SCHEDULE.INI"));
}

TEST_F(EventPlace, TheWindowThePlannerAndTheCommandLineNameTheSameFile) {
  for (mode_t mode : {0755, 0777}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(program.c_str(), mode), 0);
    SetProgramDirectoryForTesting(program);
    ASSERT_TRUE(SetProgramPaths(ProgramDirectory().c_str()));
    EXPECT_EQ(std::string(IniPath), EventFilePath());
    EXPECT_EQ(PlannerFile(), EventFilePath());
    EXPECT_EQ(std::string(IniPath), (mode == 0755 ? program + "/" : data) + "SCHEDULE.INI");
    EXPECT_EQ(std::string(ProgramDir), program + "/") << "the program's own folder stays the program's";
    SetProgramDirectoryForTesting("");
  }
}

TEST_F(EventPlace, TheHelpAndTranslationsComeFromTheProgramsFolderOrTheShareFolder) {
  const std::string prefix = dir.File("prefix");
  const std::string lib = prefix + "/lib/scheduler/";
  const std::string share = prefix + "/share/scheduler/";
  fs::create_directories(lib);
  struct Case {
    const char* name;
    std::vector<std::string> helpFiles;
    std::string expected;
  };
  const Case cases[] = {
      {"neither", {}, lib},
      {"the share folder's", {share}, share},
      {"beside the program first", {share, lib}, lib},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& folder : c.helpFiles) {
      fs::create_directories(folder);
      WriteFile(folder + "SCHEDULE.HLP", "<html></html>");
    }
    EXPECT_EQ(ProgramDataFolder(lib), c.expected);
    EXPECT_EQ(ProgramDataFolder(prefix + "/lib/scheduler"), c.expected);
  }
  SetProgramDirectoryForTesting(lib);
  ASSERT_TRUE(SetProgramPaths(ProgramDirectory().c_str()));
  EXPECT_EQ(std::string(HelpPath), lib + "SCHEDULE.HLP");
  fs::remove(lib + "SCHEDULE.HLP");
  ASSERT_TRUE(SetProgramPaths(ProgramDirectory().c_str()));
  EXPECT_EQ(std::string(HelpPath), share + "SCHEDULE.HLP");
  SetProgramDirectoryForTesting("");
  // Folders too near the root to have a share folder two levels up.
  EXPECT_EQ(ProgramDataFolder("/"), "/");
  EXPECT_EQ(ProgramDataFolder("./"), "./");
}

}  // namespace
