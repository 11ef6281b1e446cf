// What the user sees of the windows: icons drawn in full colour and crisp, the editor's
// schedule fields wide enough for the values they show, and the tray icon's menu staying open
// when a right click also shows the window.
#include "editor_harness.h"

#include "app/about_dlg.h"
#include "core/text_library.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/help.h"
#include "platform/tray.h"
#include "res/resource_ids.h"
#include "res/templates.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPalette>
#include <QProcess>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <string>
#include <vector>

using namespace editor_test;

namespace {

constexpr UINT kIconTemplate = 9401;
constexpr UINT kRedIcon = 9402;
constexpr UINT kCallback = WM_USER + 102;

// Spins the event loop until the condition holds or the time is up.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 3000) {
  QElapsedTimer timer;
  timer.start();
  while (!condition()) {
    if (timer.elapsed() > milliseconds) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

// The dialog of the main window's kind: an icon static that the template disables.
void RegisterIconTemplate() {
  QImage red(32, 32, QImage::Format_ARGB32);
  red.fill(Qt::red);
  RegisterIconImage(kRedIcon, red);
  DialogTemplate t{};
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.cx = 100;
  t.cy = 60;
  t.title = "Icon";
  t.fontName = "MS Sans Serif";
  t.pointSize = 8;
  t.items = {
      {std::to_string(kRedIcon), IDC_STATIC, WC_STATIC, WS_CHILD | WS_VISIBLE | WS_DISABLED | SS_ICON, 10, 10, 18, 20}};
  RegisterDialogTemplate(kIconTemplate, t);
}

TEST(LookTest, ADisabledIconStaticDrawsItsIconInFullColour) {
  RegisterIconTemplate();
  CDialog dialog(kIconTemplate);
  SetModalRunHookForTesting([](CDialog& d) {
    QWidget* icon = nullptr;
    for (QObject* child : d.Widget()->children())
      if (auto* widget = qobject_cast<QWidget*>(child)) icon = widget;
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isEnabled());
    QImage image = icon->grab().toImage();
    EXPECT_EQ(QColor(Qt::red), image.pixelColor(image.width() / 2, image.height() / 2));
    d.EndDialog(IDOK);
  });
  dialog.DoModal();
  SetModalRunHookForTesting(nullptr);
}

TEST(LookTest, IconsCarryAnImageForTwiceTheirSize) {
  QImage small(16, 16, QImage::Format_ARGB32);
  small.fill(Qt::blue);
  QImage large(32, 32, QImage::Format_ARGB32);
  large.fill(Qt::green);
  RegisterIconImage(9403, small);
  RegisterIconImage(9403, large);
  HICON icon = LoadImageA(nullptr, 9403, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
  ASSERT_NE(icon, nullptr);
  // A screen at twice the scale draws this icon from the large image, not from a blown-up
  // small one.
  const QList<QSize> sizes = QIconOf(icon).availableSizes();
  EXPECT_TRUE(sizes.contains(QSize(16, 16)));
  EXPECT_TRUE(sizes.contains(QSize(32, 32)));
  EXPECT_EQ(QColor(Qt::green), QIconOf(icon).pixmap(QSize(32, 32)).toImage().pixelColor(8, 8));
  EXPECT_EQ(QColor(Qt::blue), QIconOf(icon).pixmap(QSize(16, 16)).toImage().pixelColor(8, 8));
  DestroyIcon(icon);
}

class LookEditorTest : public EditorTest {};

TEST_F(LookEditorTest, EverySpinFieldOfBothEditorsShowsItsWidestValueWhole) {
  const std::string am = GetText(kAmText);
  const std::string pm = GetText(kPmText);
  const struct {
    int field;
    std::vector<std::string> values;
  } fields[] = {
      {kHour, {"12", "00", "23"}}, {kMinute, {"00", "59"}},   {kAmPm, {am, pm}},
      {kDay, {"28", "31"}},        {kYear, {"2000", "2038"}},
  };
  for (int mode : {1, 4}) {
    Inspect(mode, [&](CDialog& d) {
      for (const auto& f : fields) {
        auto* field = qobject_cast<QLineEdit*>(Control(d, f.field)->Widget());
        ASSERT_NE(field, nullptr) << f.field;
        for (const std::string& value : f.values)
          EXPECT_LE(field->fontMetrics().horizontalAdvance(QString::fromStdString(value)), TextRoom(field))
              << "mode " << mode << ", field " << f.field << " cuts \"" << value << "\"";
      }
    });
  }
}

// A window whose answer to the tray icon's click does what showing the window does to an
// open menu on a real desktop: the activation closes it.
class ShowingWindow : public CWnd {
public:
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kCallback) {
      ++answers;
      if (menu) menu->hide();
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  QMenu* menu = nullptr;
  int answers = 0;
};

TEST(LookTest, TheTrayMenuOpenedByARightClickStaysOpenAfterTheWindowAnswersTheClick) {
  ShowingWindow window;
  ASSERT_TRUE(window.Create("tray owner"));
  NOTIFYICONDATAA data{};
  data.hWnd = &window;
  data.uFlags = NIF_MESSAGE;
  data.uCallbackMessage = kCallback;
  ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &data));

  // The desktop opens the menu on the right button and then reports the click.
  QMenu* menu = TrayMenuForTesting(&window, 0);
  ASSERT_NE(menu, nullptr);
  window.menu = menu;
  menu->popup(QPoint(40, 40));
  const QPoint where = menu->pos();
  ActivateTrayIconForTesting(&window, 0, QSystemTrayIcon::Context);
  EXPECT_TRUE(WaitFor([&] { return window.answers == 1 && menu->isVisible(); }));
  EXPECT_EQ(menu->pos(), where);
  menu->hide();

  // A left click opens no menu, and none opens after it.
  ActivateTrayIconForTesting(&window, 0, QSystemTrayIcon::Trigger);
  EXPECT_TRUE(WaitFor([&] { return window.answers == 2; }));
  QCoreApplication::processEvents();
  EXPECT_FALSE(menu->isVisible());

  Shell_NotifyIconA(NIM_DELETE, &data);
  window.DestroyWindow();
}

}  // namespace

namespace {

// The About box, opened from the system menu of the main window, stands centred on it.
TEST(LookTest, TheAboutBoxOpensCentredOnItsOwner) {
  RegisterProgramResources();
  CWinApp app;
  QWidget mainWidget;
  mainWidget.setGeometry(120, 90, 620, 420);
  mainWidget.show();
  CWnd mainWindow;
  mainWindow.Attach(&mainWidget, false);
  app.m_pMainWnd = &mainWindow;
  QRect placed;
  SetModalRunHookForTesting([&](CDialog& about) {
    QTimer::singleShot(0, [&] {
      placed = about.Widget()->frameGeometry();
      about.EndDialog(IDOK);
    });
  });
  CAboutDlg about;
  EXPECT_EQ(about.DoModal(), IDOK);
  SetModalRunHookForTesting(nullptr);
  app.m_pMainWnd = nullptr;
  mainWindow.Detach();
  ASSERT_TRUE(placed.isValid());
  const QPoint off = placed.center() - mainWidget.frameGeometry().center();
  EXPECT_LE(std::abs(off.x()), 2) << off.x();
  EXPECT_LE(std::abs(off.y()), 2) << off.y();
}

// Under a dark palette the guide's shaded parts (code, table headings, notes) are dark as well,
// so its text stays readable on them.
TEST(LookTest, TheHelpViewerTakesItsColoursFromThePalette) {
  TempDir dir;
  const std::string guide = dir.File("SCHEDULE.HLP");
  WriteFile(guide, ReadFile(std::string(SCHEDULER_SOURCE_DIR) + "/res/SCHEDULE.HLP"));
  const QPalette saved = QApplication::palette();
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x30, 0x30, 0x30));
  dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
  dark.setColor(QPalette::Text, QColor(0xE8, 0xE8, 0xE8));
  dark.setColor(QPalette::WindowText, QColor(0xE8, 0xE8, 0xE8));
  dark.setColor(QPalette::Mid, QColor(0x60, 0x60, 0x60));
  dark.setColor(QPalette::Highlight, QColor(0x30, 0x60, 0xA0));
  QApplication::setPalette(dark);
  ASSERT_TRUE(WinHelpA(nullptr, guide.c_str(), HELP_CONTENTS, 0));
  QTextBrowser* viewer = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* browser = qobject_cast<QTextBrowser*>(widget); browser && browser->isVisible()) viewer = browser;
  ASSERT_NE(viewer, nullptr);
  const QColor text = viewer->palette().color(QPalette::Text);
  int shaded = 0;
  for (QTextBlock block = viewer->document()->begin(); block.isValid(); block = block.next()) {
    const QBrush background = block.blockFormat().background();
    if (background.style() == Qt::NoBrush) continue;
    ++shaded;
    // Lightness apart by at least half the scale: light text on a dark ground.
    EXPECT_GE(std::abs(text.lightnessF() - background.color().lightnessF()), 0.5)
        << block.text().left(40).toStdString() << " on " << background.color().name().toStdString();
  }
  EXPECT_GT(shaded, 0) << "the guide has shaded blocks (code, notes)";
  WinHelpA(nullptr, nullptr, HELP_QUIT, 0);
  QApplication::setPalette(saved);
}

}  // namespace

namespace {

// Whether some pixel of the band (the outermost three device pixels of one side, across its
// middle) is clearly darker than the field's ground: the frame's line is there.
bool SideHasLine(const QImage& image, const QColor& inside, int side) {
  const int w = image.width();
  const int h = image.height();
  for (int depth = 0; depth < 3; ++depth) {
    QPoint at = side == 0   ? QPoint(w / 2, depth)
                : side == 1 ? QPoint(w - 1 - depth, h / 2)
                : side == 2 ? QPoint(w / 2, h - 1 - depth)
                            : QPoint(depth, h / 2);
    if (inside.lightness() - image.pixelColor(at).lightness() > 40) return true;
  }
  return false;
}

// At a fractional scale every framed field keeps its whole frame: the command line and the
// message (multi-line edits), the main window's list, and the single-line fields.
TEST(LookScaledTest, AtOneAndAHalfEveryFieldKeepsItsWholeFrame) {
  if (qgetenv("QT_SCALE_FACTOR") != "1.5") {
    // The scale is the process's: the test runs itself again at 1.5.
    QProcess self;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_SCALE_FACTOR", "1.5");
    self.setProcessEnvironment(environment);
    self.start(QCoreApplication::applicationFilePath(),
               {"--gtest_filter=LookScaledTest.AtOneAndAHalfEveryFieldKeepsItsWholeFrame"});
    ASSERT_TRUE(self.waitForFinished(60000));
    EXPECT_EQ(self.exitCode(), 0) << self.readAllStandardOutput().toStdString();
    return;
  }
  ASSERT_EQ(qApp->devicePixelRatio(), 1.5);
  RegisterProgramResources();
  EditorMode = 1;
  std::vector<std::string> broken;
  SetModalRunHookForTesting([&](CDialog& editor) {
    QTimer::singleShot(0, [&] {
      for (int id : {kDescriptionId, kCommandLineId, kHourId, kYearId}) {
        QWidget* field = editor.GetDlgItem(id)->Widget();
        QImage image = field->grab().toImage();
        for (int side = 0; side < 4; ++side)
          if (!SideHasLine(image, field->palette().color(QPalette::Base), side))
            broken.push_back(std::to_string(id) + " side " + std::to_string(side));
      }
      editor.EndDialog(IDCANCEL);
    });
  });
  CEventDlg editor(kProgramEventTemplate);
  editor.DoModal();
  SetModalRunHookForTesting(nullptr);
  EXPECT_TRUE(broken.empty()) << broken.size() << " sides lost, first: " << broken.front();
}

}  // namespace
