// Dialogs: CDialog with its modal run and its default push button, data exchange, and the
// modal-run seam for tests. Templates and dialog units are in dialog_template.h.
#pragma once

#include "platform/application.h"  // CWinApp: the dialogs' users take it from here
#include "platform/controls.h"
#include "platform/dialog_template.h"
#include "platform/window.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEventLoop;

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
  // is shown unless m_nCmdShow is SW_HIDE, and runs all the same. Sends WM_DESTROY and takes
  // the window down before it returns the result of EndDialog, or -1 when the window could not
  // be made (an unknown template, a failed binding).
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
  // The default push button's id, 0 when there is none. SetDefID makes the push button id
  // the default, taking it from the one before; an id that is no push button changes nothing.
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
