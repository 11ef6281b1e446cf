// The per-user installation of this build: cmake --install into a temporary prefix (with a
// blank in its name, so the desktop entries must quote), the installed program started
// through its link, the desktop and autostart entries, and the uninstall script.
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>

#include <cctype>
#include <csignal>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An enabled one-time event of 1999: the start's expiry sweep disables it, which is a write
// of "status" into the program directory's SCHEDULE.INI.
const char kExpiredEvent[] =
    "[Event1]\nfrequency=0\nHour=8\nMinute=0\nday=-1\ndate=1\nmonth=1\nyear=99\nstatus=1\n"
    "action=1\nwakeup=0\ncommandline=/bin/true\ndescription=Old event\nEventID=1\n";

// The code stays -1 unless the process ended normally, so a program that crashed, ran out of time
// or did not start is not taken for one that returned 0.
struct Result {
  int code = -1;
  std::string output;
};

// Gives the value of the first line that begins with key and "=". The match is tied to the start
// of the line, so "Exec" does not find "TryExec=...". A missing key gives a text such as "<no
// status>", which a failed comparison shows and which differs from a key with an empty value.
std::string Line(const std::string& text, const std::string& key) {
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return "<no " + key + ">";
}

// The text with every run of blanks and line breaks made one blank (CMake wraps its messages).
std::string OneLine(const std::string& text) {
  // A blank is added only after a character that is not one, so "is not\n  a link" becomes "is not
  // a link". Leading blanks vanish; a trailing run leaves one blank.
  std::string line;
  for (char c : text)
    if (!std::isspace(static_cast<unsigned char>(c)))
      line += c;
    else if (!line.empty() && line.back() != ' ')
      line += ' ';
  return line;
}

// Every file and link below root (folders left out), as paths relative to it.
std::set<std::string> FilesBelow(const fs::path& root) {
  std::set<std::string> files;
  // The iterator does not descend into linked folders, but is_directory() follows links. The extra
  // is_symlink() test is what keeps a link to a folder in the list.
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (!entry.is_directory() || entry.is_symlink()) files.insert(entry.path().lexically_relative(root).string());
  return files;
}

// Each test gets its own fixture object, and with it a fresh temporary root and a complete
// installation. The tests may therefore delete or overwrite installed files without touching one
// another.
class Install : public ::testing::Test {
protected:
  void SetUp() override {
    fs::create_directories(home);
    fs::create_directories(runtime);
    // The XDG rules want a runtime folder that its owner alone can enter. Qt may warn about other
    // modes, and Run would mix that warning into output that tests compare exactly.
    fs::permissions(runtime, fs::perms::owner_all);
    Result install = Run(SCHEDULER_CMAKE, {"--install", SCHEDULER_BUILD_DIR, "--prefix", prefix});
    // A fatal failure in SetUp keeps the test body from running, so no test works on a half-made
    // installation.
    ASSERT_EQ(install.code, 0) << install.output;
  }

  // The user's environment: a home of the test's own, no desktop session or bus.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Without these variables the XDG folders fall back to their defaults below HOME. The paths
    // the tests expect, such as home/.config/autostart, depend on that.
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "LD_PRELOAD"}) env.remove(name);
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("SCHEDULE_DRIVER", "simulated");
    env.insert("SCHEDULE_UNATTENDED", QString::fromStdString(messageLog));
    // Nothing listens at this path, so a connection to either bus fails instead of reaching the
    // session or system of whoever runs the tests.
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    // Tests compare English messages, among them the system's "Not a directory", so the locale has
    // to be fixed.
    env.insert("LC_ALL", "C");
    return env;
  }

  // Runs a program to its end and collects stdout and stderr as one text. The arguments go over as
  // a list with no shell between, so the blank in the prefix needs no quoting here.
  Result Run(const std::string& program, const std::vector<std::string>& arguments) const {
    QStringList args;
    for (const std::string& argument : arguments) args << QString::fromStdString(argument);
    QProcess process;
    process.setProcessEnvironment(Environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(program), args);
    Result result;
    // waitForFinished is false after a minute without an end, but also when the program could not
    // be started; both give code -1 and the same text.
    if (!process.waitForFinished(60000)) {
      process.kill();
      process.waitForFinished(5000);
      result.output = "did not end in time";
      return result;
    }
    // exitCode() means nothing after a crash, so the exit status is asked first.
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAll().toStdString();
    return result;
  }

  // The script comes from the source tree and is handed to bash as its first argument, so it needs
  // no execute permission.
  Result Script(const std::string& name, const std::vector<std::string>& arguments) const {
    std::vector<std::string> words{std::string(SCHEDULER_SOURCE_DIR) + "/scripts/" + name};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return Run("/bin/bash", words);
  }

  // desktop-file-validate's verdict: empty when the entry is clean; nullopt when the tool is
  // not installed.
  std::optional<std::string> ValidateEntry(const std::string& path) const {
    if (QStandardPaths::findExecutable("desktop-file-validate").isEmpty()) return std::nullopt;
    Result result = Run("desktop-file-validate", {path});
    // A validator that succeeds may still print remarks. They are returned too, so a caller that
    // expects "" fails on them.
    return result.code == 0 ? result.output : "exit " + std::to_string(result.code) + ": " + result.output;
  }

  // Starts the installed program through its link and waits until the expiry sweep has
  // written "status" 0; ends it with SIGTERM.
  void RunInstalledProgramOnce() {
    WriteFile(ini, kExpiredEvent);
    QProcess program;
    program.setProcessEnvironment(Environment());
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QString::fromStdString(link), {});
    // ASSERT_TRUE returns from the enclosing function, which is why this method has to be void and
    // reports through the test's own expectations.
    ASSERT_TRUE(program.waitForStarted(10000));
    bool written = false;
    // Up to 200 rounds of 100 ms, about 20 seconds in all. waitForFinished serves as a pause that
    // ends early when the program does, and the file is read after it, so a write made just before
    // the exit still counts.
    for (int i = 0; i < 200 && !written && program.state() == QProcess::Running; ++i) {
      program.waitForFinished(100);
      written = Line(ReadFile(ini), "status") == "0";
    }
    // processId() is 0 once the program has ended, and kill(0, ...) would signal the test's own
    // process group. The state is therefore checked first.
    if (program.state() == QProcess::Running) {
      ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
      if (!program.waitForFinished(10000)) program.kill();
    }
    // Collects the process after a kill(); it returns at once when the program has already ended.
    program.waitForFinished(5000);
    EXPECT_TRUE(written) << "SCHEDULE.INI of the installed program directory:\n" << ReadFile(ini);
  }

  // Members are initialised in the order of declaration: root comes first because the paths are
  // built from it, and prefix, home and programDir come before the paths that use them.
  TempDir root;
  const std::string prefix = root.File("local prefix");
  const std::string home = root.File("home");
  const std::string runtime = root.File("runtime");
  const std::string messageLog = root.File("messages.log");
  const std::string programDir = prefix + "/lib/scheduler";
  const std::string ini = programDir + "/SCHEDULE.INI";
  const std::string link = prefix + "/bin/scheduler";
  const std::string entry = prefix + "/share/applications/scheduler.desktop";
  const std::string autostart = home + "/.config/autostart/scheduler.desktop";
};

TEST_F(Install, PutsTheProgramDirectoryLinkEntryAndIconsInThePrefix) {
  // The sets must be equal, so an extra file fails the test just as a missing one does. A file
  // added to the installation has to be added here.
  EXPECT_EQ(FilesBelow(prefix), (std::set<std::string>{
                                    "bin/scheduler",
                                    "lib/scheduler/scheduler",
                                    "lib/scheduler/modules/window.so",
                                    "lib/scheduler/NOTIVOX.EXE",
                                    "share/scheduler/SCHEDULE.HLP",
                                    "share/scheduler/translations/scheduler_de.qm",
                                    "share/scheduler/translations/SCHEDULE_de.HLP",
                                    "share/applications/scheduler.desktop",
                                    "share/icons/hicolor/16x16/apps/scheduler.png",
                                    "share/icons/hicolor/32x32/apps/scheduler.png",
                                    "share/icons/hicolor/48x48/apps/scheduler.png",
                                    "share/icons/hicolor/64x64/apps/scheduler.png",
                                    "share/icons/hicolor/scalable/apps/scheduler.svg",
                                    "share/man/man1/scheduler.1.gz",
                                    "share/metainfo/org.example.scheduler.metainfo.xml",
                                }))
      << "no SCHEDULE.INI is shipped, and nothing of the system's part (udev rule, documents)";
  EXPECT_TRUE(fs::is_symlink(link));
  // equivalent() follows the link and compares the files themselves, so the two checks together
  // prove both that it is a link and where it leads.
  EXPECT_TRUE(fs::equivalent(link, programDir + "/scheduler"));
  for (int size : {16, 32, 48, 64}) {
    std::string name = std::to_string(size);
    QImage icon(QString::fromStdString(prefix + "/share/icons/hicolor/" + name + "x" + name + "/apps/scheduler.png"));
    // An icon that is missing or cannot be read gives a null image of width 0, which fails here.
    EXPECT_EQ(icon.width(), size);
    EXPECT_EQ(icon.height(), size);
    EXPECT_TRUE(icon.hasAlphaChannel()) << "the icon's corners are transparent";
  }
  // The scalable icon is well-formed SVG in the design's 16 by 16 units.
  QXmlStreamReader svg(
      QByteArray::fromStdString(ReadFile(prefix + "/share/icons/hicolor/scalable/apps/scheduler.svg")));
  ASSERT_TRUE(svg.readNextStartElement());
  EXPECT_EQ(svg.name().toString().toStdString(), "svg");
  EXPECT_EQ(svg.attributes().value("viewBox").toString().toStdString(), "0 0 16 16");
  // The root element has already been read, so the count covers the elements inside it, nested
  // ones included: 2 + 12 + 2 = 16. A group added around the shapes would change the sum.
  int shapes = 0;
  while (!svg.atEnd())
    if (svg.readNext() == QXmlStreamReader::StartElement) ++shapes;
  // atEnd() is also true after a parse error, so the loop's end alone does not show that the file
  // is well-formed.
  EXPECT_FALSE(svg.hasError()) << svg.errorString().toStdString();
  EXPECT_EQ(shapes, 2 + 12 + 2) << "page, band, twelve days, face and hands";
  const std::string text = ReadFile(entry);
  // Exec is a command line, where the blank in the prefix calls for quotes; TryExec is a plain
  // path and has none.
  EXPECT_EQ(Line(text, "Exec"), "\"" + link + "\"");
  EXPECT_EQ(Line(text, "TryExec"), link);
  EXPECT_EQ(Line(text, "Icon"), "scheduler");
}

TEST_F(Install, DesktopEntryPassesTheValidator) {
  std::optional<std::string> verdict = ValidateEntry(entry);
  if (!verdict) GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
  EXPECT_EQ(*verdict, "");
}

TEST_F(Install, ProgramStartedThroughTheLinkWritesTheEventFileInItsOwnDirectory) {
  // The program is called by its path in bin but must answer with lib/scheduler, so it has to find
  // its folder through the link's target.
  Result where = Run(link, {"--where"});
  EXPECT_EQ(where.output, ini + "\n") << "the folder is the user's own";
  RunInstalledProgramOnce();
  EXPECT_EQ(Line(ReadFile(ini), "description"), "Old event") << "the rest of the section is kept";
  EXPECT_FALSE(ReadFile(messageLog).empty()) << "the expired event's notice";
  EXPECT_FALSE(fs::exists(prefix + "/bin/SCHEDULE.INI")) << "not beside the link";
  EXPECT_FALSE(fs::exists(home + "/.local/share/scheduler")) << "nor in the user's data folder";
}

// The build folder is the developer's own: the events stay beside the program there too, and
// the help and the translations come from there.
TEST_F(Install, TheBuildFolderKeepsItsEventsBesideTheProgram) {
  const std::string bin = std::string(SCHEDULER_BUILD_DIR) + "/bin";
  Result where = Run(bin + "/scheduler", {"--where"});
  EXPECT_EQ(where.output, bin + "/SCHEDULE.INI\n");
  Result help = Run(bin + "/scheduler", {"--help"});
  EXPECT_NE(help.output.find("Your events are in " + bin + "/SCHEDULE.INI."), std::string::npos) << help.output;
}

TEST_F(Install, AutostartEntryStartsTheInstalledProgramInTheNotificationArea) {
  Result enabled = Script("autostart.sh", {"enable", prefix});
  ASSERT_EQ(enabled.code, 0) << enabled.output;
  const std::string text = ReadFile(autostart);
  // Unlike the menu entry, this one names the program itself and not the link. The quotes close
  // before --tray, which keeps the option a separate argument.
  EXPECT_EQ(Line(text, "Exec"), "\"" + programDir + "/scheduler\" --tray");
  EXPECT_EQ(Line(text, "TryExec"), programDir + "/scheduler");
  // Without the validator only this check is left out; the test goes on to the disabling.
  if (std::optional<std::string> verdict = ValidateEntry(autostart)) {
    EXPECT_EQ(*verdict, "");
  }

  Result disabled = Script("autostart.sh", {"disable", prefix});
  EXPECT_EQ(disabled.code, 0) << disabled.output;
  EXPECT_FALSE(fs::exists(autostart));
}

TEST_F(Install, ManualPageRendersAndNamesEveryOptionOfTheHelp) {
  const std::string page = std::string(SCHEDULER_SOURCE_DIR) + "/res/scheduler.1";
  Result unpacked = Run("gzip", {"-dc", prefix + "/share/man/man1/scheduler.1.gz"});
  EXPECT_EQ(unpacked.code, 0);
  EXPECT_TRUE(unpacked.output == ReadFile(page)) << "the installed page is the source's, compressed";
  // The skip comes after the comparison of the pages, so that part is checked even without groff.
  if (QStandardPaths::findExecutable("groff").isEmpty()) GTEST_SKIP() << "groff is not installed";
  // -z suppresses the formatted page and -ww turns on all warnings, so any output at all is a
  // complaint.
  Result rendered = Run("groff", {"-man", "-Tutf8", "-ww", "-z", page});
  EXPECT_EQ(rendered.code, 0);
  EXPECT_EQ(rendered.output, "") << "no warnings";
  Result help = Run(link, {"--help"});
  ASSERT_EQ(help.code, 0) << help.output;
  const std::string text = ReadFile(page);
  std::istringstream words(help.output);
  for (std::string word; words >> word;) {
    if (word.rfind("--", 0) != 0) continue;
    // Cuts the word at the first character that cannot belong to an option: "--where," becomes
    // "--where".
    std::string option = word.substr(0, word.find_first_not_of("-abcdefghijklmnopqrstuvwxyz"));
    // The page writes the two leading dashes as "\-", so "--autostart" is looked for as
    // "\-\-autostart".
    std::string escaped = "\\-\\-" + option.substr(2);
    EXPECT_NE(text.find(escaped), std::string::npos) << option << " is not in the manual page";
  }
}

// An entry that cannot be written is told with its path and cause, and the status says so.
TEST_F(Install, AutostartEntryThatCannotBeWrittenIsRefused) {
  // A plain file stands where the configuration folder should be. Creating something below it
  // fails for root as well, whom a read-only folder would not stop.
  const std::string notAFolder = root.File("config-file");
  WriteFile(notAFolder, "");
  // Environment() removes XDG_CONFIG_HOME, so env sets it again for this one run.
  Result enabled = Run("/usr/bin/env", {"XDG_CONFIG_HOME=" + notAFolder, link, "--autostart", "on"});
  EXPECT_EQ(enabled.code, 1);
  EXPECT_EQ(enabled.output, "The autostart entry " + notAFolder +
                                "/autostart/scheduler.desktop could not be changed: Not a directory.\n");
  // A value that is not understood ends with 2, apart from the 1 of an entry that could not be
  // written.
  Result value = Run(link, {"--autostart", "yes"});
  EXPECT_EQ(value.code, 2) << value.output;
}

TEST_F(Install, AutostartNeedsAnInstalledProgram) {
  Result enabled = Script("autostart.sh", {"enable", root.File("nothing here")});
  EXPECT_NE(enabled.code, 0);
  EXPECT_NE(enabled.output.find("install it first"), std::string::npos) << enabled.output;
  EXPECT_FALSE(fs::exists(autostart));
}

TEST_F(Install, UninstallLeavesOnlyTheEventFile) {
  RunInstalledProgramOnce();
  // Read after the program has ended, so this is the text with the sweep's changes, and the
  // uninstall must leave exactly that.
  const std::string events = ReadFile(ini);
  ASSERT_EQ(Script("autostart.sh", {"enable", prefix}).code, 0);

  Result removed = Script("uninstall.sh", {prefix});
  EXPECT_EQ(removed.code, 0) << removed.output;
  // FilesBelow leaves folders out, so this says nothing about empty folders that remain.
  EXPECT_EQ(FilesBelow(prefix), (std::set<std::string>{"lib/scheduler/SCHEDULE.INI"}));
  EXPECT_EQ(ReadFile(ini), events);
  EXPECT_FALSE(fs::exists(autostart)) << "the autostart entry of this program goes too";
}

TEST_F(Install, NeverReplacesAForeignFileAtTheLinksPlace) {
  // The link has to go first: opening its path for writing would follow it and overwrite the
  // installed program instead.
  fs::remove(link);
  WriteFile(link, "someone else's program\n");
  Result again = Run(SCHEDULER_CMAKE, {"--install", SCHEDULER_BUILD_DIR, "--prefix", prefix});
  EXPECT_NE(again.code, 0);
  // CMake may break its message anywhere between words, so the text is joined before the search.
  EXPECT_NE(OneLine(again.output).find("is not a link"), std::string::npos) << again.output;
  EXPECT_EQ(ReadFile(link), "someone else's program\n");

  Result removed = Script("uninstall.sh", {prefix});
  EXPECT_EQ(removed.code, 0) << removed.output;
  EXPECT_EQ(ReadFile(link), "someone else's program\n") << "nor does the uninstall remove it";
  // The program was not started in this test, so there is no SCHEDULE.INI to keep the directory.
  EXPECT_FALSE(fs::exists(programDir)) << "an empty program directory goes";
}

}  // namespace
