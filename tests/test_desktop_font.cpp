// The real program on a real X display lays its windows out in the desktop's UI font, as the
// user sets it through qt6ct or in a KDE session's kdeglobals: the main window's size in
// pixels is its template's size in the dialog units of that font. Where the desktop asks for
// less than the templates' 8 points, or names no font, the templates' own size holds.
#include "platform/dialog_template.h"
#include "res/resource_ids.h"
#include "res/templates.h"
#include "support/test_support.h"
#include "x_display.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

namespace fs = std::filesystem;

namespace {

enum class Setting { None, Qt6ct, Kde };

struct FontCase {
  const char* name;
  Setting setting;
  const char* family;  // as set; nullptr: none
  int points;
  // What the windows are laid out in.
  const char* expectedFamily;  // nullptr: the templates' own
  int expectedPoints;
};

const FontCase kCases[] = {
    {"NoDesktopFont", Setting::None, nullptr, 0, nullptr, 8},
    {"Qt6ctAt14Points", Setting::Qt6ct, "DejaVu Sans", 14, "DejaVu Sans", 14},
    {"KdeGlobalsAt11PointsSerif", Setting::Kde, "DejaVu Serif", 11, "DejaVu Serif", 11},
    {"Qt6ctSmallerThanTheTemplates", Setting::Qt6ct, "DejaVu Sans", 6, "DejaVu Sans", 8},
};

void PrintTo(const FontCase& c, std::ostream* out) { *out << c.name; }

class DesktopFontTest : public ::testing::TestWithParam<FontCase> {
protected:
  void SetUp() override {
    for (const char* tool : {"Xvfb", "xdotool"})
      if (QStandardPaths::findExecutable(tool).isEmpty()) GTEST_SKIP() << tool << " is not installed";
    if (GetParam().setting == Setting::Qt6ct &&
        !QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platformthemes/libqt6ct.so"))
      GTEST_SKIP() << "qt6ct's platform theme is not installed (scripts/setup.sh)";
    display = x.Start();
    ASSERT_FALSE(display.empty()) << "no X display";
    CopyProgramFiles(SCHEDULER_BIN_DIR, dir.File("bin"));
    WriteFile(dir.File("bin/SCHEDULE.INI"),
              "[Event1]\nfrequency=2\nHour=8\nMinute=0\naction=1\ncommandline=x\nEventID=1\n");
    fs::create_directories(dir.File("runtime"));
    fs::permissions(dir.File("runtime"), fs::perms::owner_all);
    fs::create_directories(dir.File("config/qt6ct"));
    const FontCase& c = GetParam();
    const std::string font = c.family ? std::string(c.family) + "," + std::to_string(c.points) : "";
    // As qt6ct's own dialog writes it; in a KDE session Qt's own KDE theme reads kdeglobals.
    if (c.setting == Setting::Qt6ct)
      WriteFile(dir.File("config/qt6ct/qt6ct.conf"), "[Fonts]\ngeneral=\"" + font + ",-1,5,50,0,0,0,0,0\"\n");
    if (c.setting == Setting::Kde)
      WriteFile(dir.File("config/kdeglobals"), "[General]\nfont=" + font + ",-1,5,50,0,0,0,0,0\n");
  }
  void TearDown() override {
    if (program.state() == QProcess::NotRunning) return;
    program.terminate();
    if (!program.waitForFinished(5000)) program.kill();
    program.waitForFinished(2000);
  }

  // The environment of a session on the display with the case's font setting.
  QProcessEnvironment Environment() const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "QT_QPA_PLATFORMTHEME", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP",
                             "KDE_SESSION_VERSION", "KDE_FULL_SESSION", "DESKTOP_SESSION", "GNOME_DESKTOP_SESSION_ID"})
      env.remove(name);
    env.insert("DISPLAY", QString::fromStdString(display));
    env.insert("HOME", QString::fromStdString(dir.path()));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.File("config")));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir.File("runtime")));
    env.insert("SCHEDULE_DRIVER", "simulated");
    env.insert("SCHEDULE_DRIVER_LOG", QString::fromStdString(dir.File("driver.log")));
    env.insert("SCHEDULE_UNATTENDED", QString::fromStdString(dir.File("messages.log")));
    env.insert("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent");
    env.insert("LC_ALL", "C");
    if (GetParam().setting == Setting::Qt6ct) env.insert("QT_QPA_PLATFORMTHEME", "qt6ct");
    if (GetParam().setting == Setting::Kde) {
      env.insert("XDG_CURRENT_DESKTOP", "KDE");
      env.insert("KDE_SESSION_VERSION", "5");
      env.insert("KDE_FULL_SESSION", "true");
    }
    return env;
  }

  std::string Tool(const QStringList& arguments) const {
    QProcess tool;
    tool.setProcessEnvironment(Environment());
    tool.start("xdotool", arguments);
    if (!tool.waitForFinished(10000)) return "";
    return tool.readAllStandardOutput().toStdString();
  }

  // The size of the main window's client area on the display, once it shows.
  QSize MainWindowSize() {
    QElapsedTimer waited;
    waited.start();
    std::string id;
    while (id.empty() && waited.elapsed() < 30000) {
      id = Tool({"search", "--onlyvisible", "--name", "^Scheduler - "});
      if (id.empty()) QThread::msleep(200);
    }
    if (id.empty()) return {};
    id = id.substr(0, id.find('\n'));
    std::map<std::string, int> geometry;
    for (const QString& line :
         QString::fromStdString(Tool({"getwindowgeometry", "--shell", QString::fromStdString(id)})).split('\n')) {
      const QStringList pair = line.split('=');
      if (pair.size() == 2) geometry[pair[0].toStdString()] = pair[1].toInt();
    }
    return QSize(geometry["WIDTH"], geometry["HEIGHT"]);
  }

  XDisplay x;
  TempDir dir;
  std::string display;
  QProcess program;
};

TEST_P(DesktopFontTest, TheMainWindowTakesTheDialogUnitsOfTheDesktopsFont) {
  const FontCase& c = GetParam();
  program.setProcessEnvironment(Environment());
  program.start(QString::fromStdString(dir.File("bin/scheduler")), {});
  ASSERT_TRUE(program.waitForStarted(5000));
  const QSize shown = MainWindowSize();
  ASSERT_TRUE(shown.isValid()) << "no main window appeared";

  // The font the windows should be in: this process names no desktop font (offscreen, no
  // theme), so the templates' own comes from DialogFont, the desktop's is built here.
  QFont font = DialogFont("MS Sans Serif", 8);
  if (c.expectedFamily) {
    font = QFont(QString::fromLatin1(c.expectedFamily));
    font.setPointSize(c.expectedPoints);
  }
  RegisterMainWindowTemplate();
  const DialogTemplate* main = FindDialogTemplate(kMainWindowTemplate);
  ASSERT_NE(main, nullptr);
  const RECT client = DialogUnitsToPixels(DialogBaseUnitsOf(font), 0, 0, main->cx, main->cy);
  auto text = [](QSize size) { return std::to_string(size.width()) + "x" + std::to_string(size.height()); };
  EXPECT_EQ(text(shown), text(QSize(client.right, client.bottom)))
      << "laid out in " << (c.expectedFamily ? c.expectedFamily : "the templates' font") << " at " << c.expectedPoints
      << " points";
}

INSTANTIATE_TEST_SUITE_P(Settings, DesktopFontTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<FontCase>& info) { return std::string(info.param.name); });

}  // namespace
