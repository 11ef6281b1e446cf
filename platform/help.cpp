// The help viewer over QTextBrowser.
#include "platform/help.h"

#include "platform/dialog.h"
#include "platform/gdi.h"
#include "platform/message_box.h"
#include "platform/strings.h"

#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QTextBrowser>
#include <QUrl>

#include <cstdio>

namespace {

constexpr int kViewerWidth = 640;
constexpr int kViewerHeight = 520;
constexpr char kFailedToLaunchHelp[] = "Failed to launch help.";

// Mixes two colours: share 0 is a, 1 is b.
QColor Mix(const QColor& a, const QColor& b, qreal share) {
  return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * share),
                          static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * share),
                          static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * share));
}

// The guide's colours come from the palette, so that it reads under a dark one too: shaded
// code, table headings and notes, and rules in the palette's middle tone.
QString PaletteStyleSheet(const QPalette& palette) {
  const QColor base = palette.color(QPalette::Base);
  const QColor text = palette.color(QPalette::Text);
  const QString rule = palette.color(QPalette::Mid).name();
  return QStringLiteral(
             "pre { background-color: %1; }\n"
             "th { background-color: %2; }\n"
             "th, td { border: 1px solid %3; }\n"
             "h2 { border-bottom: 1px solid %3; }\n"
             ".note { background-color: %4; border: 1px solid %5; }\n")
      .arg(Mix(base, text, 0.08).name(), Mix(base, text, 0.14).name(), rule,
           Mix(base, palette.color(QPalette::Highlight), 0.15).name(),
           Mix(base, palette.color(QPalette::Highlight), 0.5).name());
}

// The guide's window: Escape closes it, as it closes a dialog; a change of palette redraws the
// guide in the new colours.
class HelpViewer : public QTextBrowser {
public:
  HelpViewer() { document()->setDefaultStyleSheet(PaletteStyleSheet(palette())); }

protected:
  void changeEvent(QEvent* event) override {
    QTextBrowser::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
      document()->setDefaultStyleSheet(PaletteStyleSheet(palette()));
      if (!source().isEmpty()) reload();
    }
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
      close();
      return;
    }
    QTextBrowser::keyPressEvent(event);
  }
};

QPointer<QTextBrowser>& Viewer() {
  static QPointer<QTextBrowser> viewer;
  return viewer;
}

std::string& ShownFile() {
  static std::string file;
  return file;
}

bool IsReadableFile(const QString& path) {
  QFile file(path);
  return QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly);
}

void ShowTitleOf(QTextBrowser* viewer) {
  const QString title = viewer->documentTitle();
  viewer->setWindowTitle(title.isEmpty() ? QStringLiteral("Help") : title);
}

QTextBrowser* MakeViewer() {
  auto* viewer = new HelpViewer;
  viewer->setAttribute(Qt::WA_DeleteOnClose);
  // Closing the guide must never end the program, even when it is the last window shown (the
  // main window may be hidden in the notification area).
  viewer->setAttribute(Qt::WA_QuitOnClose, false);
  viewer->setOpenExternalLinks(true);
  // Icon 128, the program's own, as the resources registered it.
  viewer->setWindowIcon(QIconOf(LoadIcon(128)));
  viewer->resize(kViewerWidth, kViewerHeight);
  QObject::connect(viewer, &QTextBrowser::sourceChanged, viewer, [viewer] { ShowTitleOf(viewer); });
  return viewer;
}

BOOL OpenContents(const char* helpFile) {
  const QString path = QFileInfo(QString::fromUtf8(helpFile ? helpFile : "")).absoluteFilePath();
  if (!helpFile || !*helpFile || !IsReadableFile(path)) return FALSE;
  QTextBrowser* viewer = Viewer();
  if (!viewer) Viewer() = viewer = MakeViewer();
  viewer->setSource(QUrl::fromLocalFile(path), QTextDocument::HtmlResource);
  // The same source again is not reloaded by setSource; reload shows the file as it is now.
  viewer->reload();
  ShowTitleOf(viewer);
  ShownFile() = path.toStdString();
  viewer->show();
  viewer->raise();
  viewer->activateWindow();
  return TRUE;
}

}  // namespace

BOOL WinHelpA(HWND, const char* helpFile, UINT command, DWORD) {
  switch (command) {
    case HELP_CONTENTS: return OpenContents(helpFile);
    case HELP_QUIT:
      if (Viewer()) Viewer()->close();
      ShownFile().clear();
      return TRUE;
    default: return FALSE;
  }
}

void AfxWinHelp(HWND window, const char* helpFile, UINT command, DWORD data) {
  if (WinHelpA(window, helpFile, command, data)) return;
  char text[256];
  if (LoadStringA(AFX_IDP_FAILED_TO_LAUNCH_HELP, text, sizeof text) == 0)
    std::snprintf(text, sizeof text, "%s", kFailedToLaunchHelp);
  const CWinApp* app = AfxGetApp();
  const char* caption = app && app->m_pszAppName ? app->m_pszAppName : "";
  MessageBoxA(window, text, caption, MB_OK | MB_ICONWARNING);
}

HelpViewerState HelpViewerStateForTesting() {
  QTextBrowser* viewer = Viewer();
  if (!viewer || !viewer->isVisible()) return {false, {}, {}, {}};
  return {true, ShownFile(), viewer->windowTitle().toStdString(), viewer->toPlainText().toStdString()};
}
