// Dialogs: templates in dialog units, CDialog with its modal run, data exchange, the modal-run
// seam for tests, and the application object CWinApp.
#pragma once

#include "platform/controls.h"
#include "platform/window.h"

#include <functional>
#include <string>
#include <vector>

class QEventLoop;
class QPalette;

// Dialog styles.
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// One control of a template, in the order of a resource script's CONTROL line: text, id,
// window class (WC_BUTTON ... UPDOWN_CLASS), style (WS_VISIBLE, WS_TABSTOP, kind bits ...),
// place and size in dialog units.
struct DialogItemTemplate {
  std::string text;
  int id;
  std::string windowClass;
  DWORD style;
  int x;
  int y;
  int cx;
  int cy;
};

// A dialog: its style, place and size of the client area in dialog units, title, font, an
// optional window class name (FindWindowA finds the window by it) and the controls in tab
// order.
struct DialogTemplate {
  DWORD style;
  DWORD exStyle;
  int x;
  int y;
  int cx;
  int cy;
  std::string title;
  std::string fontName;  // "MS Sans Serif" stands for the system's sans-serif family
  int pointSize;
  std::string windowClass;
  std::vector<DialogItemTemplate> items;
};

void RegisterDialogTemplate(UINT id, DialogTemplate dialogTemplate);
const DialogTemplate* FindDialogTemplate(UINT id);

// Dialog units: horizontal units are the font's average character width / 4, vertical ones
// its height / 8.
struct DialogBaseUnits {
  int cx;  // average character width in pixels
  int cy;  // character height in pixels
};
QFont DialogFont(const std::string& fontName, int pointSize);
DialogBaseUnits DialogBaseUnitsOf(const QFont& font);
// Dialog units to pixels, rounded to the nearest pixel.
RECT DialogUnitsToPixels(const DialogBaseUnits& units, int x, int y, int cx, int cy);

class CDialog;

// What DoDataExchange gets: the dialog and the direction (FALSE: controls are being set up).
class CDataExchange {
public:
  CDataExchange(CDialog* dialog, BOOL saveAndValidate);
  CDialog* m_pDlgWnd;
  BOOL m_bSaveAndValidate;
};

// Binds wrapper to the dialog's control id; throws std::runtime_error when the dialog has no
// such control.
void DDX_Control(CDataExchange* exchange, int id, CWnd& wrapper);

class CDialog : public CWnd {
public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  // Builds the window from the template (owned by the parent, or else by the application's
  // main window), initialises it (WM_INITDIALOG), then, unless the initialisation or the
  // modal-run seam ended it, shows it modal to its owner (to the whole program when it has
  // none) and runs a nested event loop until EndDialog. The application's main window itself
  // is shown unless m_nCmdShow is SW_HIDE, and runs all the same. Sends WM_DESTROY and takes the window down before it returns the
  // result of EndDialog, or -1 when the window could not be made (an unknown template, a
  // failed binding).
  virtual INT_PTR DoModal();
  void EndDialog(int result);
  UINT TemplateId() const { return templateId_; }
  // True between the start of DoModal and its return.
  bool IsModalRunning() const { return running_; }

  // Binds the controls (DoDataExchange) and, with save TRUE, would read their data.
  BOOL UpdateData(BOOL save = TRUE);
  // The base initialisation binds the controls: UpdateData(FALSE). TRUE: the focus goes to
  // the first control with a tab stop.
  virtual BOOL OnInitDialog();
  virtual void OnOK();      // UpdateData(TRUE), EndDialog(IDOK)
  virtual void OnCancel();  // EndDialog(IDCANCEL)
  virtual void DoDataExchange(CDataExchange* exchange);

  // During the modal run: ends the run (result -1 unless EndDialog gave one); the window goes
  // when DoModal returns.
  BOOL DestroyWindow() override;

  void MapDialogRect(RECT* rect) const;
  // The default push button's id, 0 when there is none.
  int GetDefID() const;
  void SetDefID(int id);

protected:
  // WM_INITDIALOG -> OnInitDialog; WM_COMMAND IDOK -> OnOK, IDCANCEL -> OnCancel, any other
  // command to the owner; WM_CLOSE -> the IDCANCEL command; the rest as a window.
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  // The widget went from under the run (its owner's window was destroyed): the run ends.
  void OnWidgetDestroyed() override;

private:
  bool BuildWindow();
  void DestroyBuiltWindow();

  UINT templateId_;
  CWnd* parent_;
  bool running_;
  bool ended_;
  int result_;
  QEventLoop* loop_;
  std::vector<std::unique_ptr<CWnd>> controlWindows_;
};

// Tests drive a dialog from here: called inside DoModal right after OnInitDialog, before the
// window shows; it may call EndDialog. An empty function removes it.
void SetModalRunHookForTesting(std::function<void(CDialog&)> hook);

// The application object; exactly one exists.
class CWinApp {
public:
  explicit CWinApp(const char* appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance();
  virtual int ExitInstance();  // the process exit code
  // The event loop until the application quits, then ExitInstance.
  virtual int Run();

  const char* m_pszAppName;
  const char* m_lpCmdLine;  // the command line after the program name, words joined by blanks
  int m_nCmdShow;           // SW_SHOWNORMAL unless the program changes it
  CWnd* m_pMainWnd;
  const char* m_pszHelpFilePath;

private:
  std::string appName_;
};

CWinApp* AfxGetApp();

// A dark palette in the style's own tones, which SCHEDULE_PALETTE=dark gives every window.
QPalette DarkPalette();

// The program's entry: makes the QApplication when there is none, fills the command line,
// then InitInstance; FALSE -> ExitInstance, else Run. Returns the exit code.
int AfxWinMain(int argc, char** argv);
