// Dialogs and the application object (stub bodies while the layer is built).
#include "platform/dialog.h"

#include <QEventLoop>
#include <QFontMetrics>

#include <map>
#include <stdexcept>

namespace {
std::map<UINT, DialogTemplate>& Templates() {
  static std::map<UINT, DialogTemplate> templates;
  return templates;
}
CWinApp* theApp = nullptr;
}  // namespace

void RegisterDialogTemplate(UINT id, DialogTemplate t) { Templates()[id] = std::move(t); }
const DialogTemplate* FindDialogTemplate(UINT id) {
  auto it = Templates().find(id);
  return it == Templates().end() ? nullptr : &it->second;
}
QFont DialogFont(const std::string&, int pointSize) { QFont f(QStringLiteral("Sans Serif"), pointSize); f.setStyleHint(QFont::SansSerif); return f; }
DialogBaseUnits DialogBaseUnitsOf(const QFont& font) { QFontMetrics m(font); return {AverageCharWidth(m), m.height()}; }
RECT DialogUnitsToPixels(const DialogBaseUnits& u, int x, int y, int cx, int cy) {
  return RECT{x * u.cx / 4, y * u.cy / 8, (x + cx) * u.cx / 4, (y + cy) * u.cy / 8};
}
CDataExchange::CDataExchange(CDialog* d, BOOL s) : m_pDlgWnd(d), m_bSaveAndValidate(s) {}
void DDX_Control(CDataExchange*, int id, CWnd&) { throw std::runtime_error("no control " + std::to_string(id)); }

CDialog::CDialog(UINT id, CWnd* parent)
    : templateId_(id), parent_(parent), running_(false), ended_(false), result_(-1), loop_(nullptr) {}
CDialog::~CDialog() = default;
INT_PTR CDialog::DoModal() { return -1; }
void CDialog::EndDialog(int r) { ended_ = true; result_ = r; }
BOOL CDialog::UpdateData(BOOL s) { CDataExchange dx(this, s); DoDataExchange(&dx); return TRUE; }
BOOL CDialog::OnInitDialog() { UpdateData(FALSE); return TRUE; }
void CDialog::OnOK() { UpdateData(TRUE); EndDialog(IDOK); }
void CDialog::OnCancel() { EndDialog(IDCANCEL); }
void CDialog::DoDataExchange(CDataExchange*) {}
void CDialog::MapDialogRect(RECT*) const {}
int CDialog::GetDefID() const { return 0; }
void CDialog::SetDefID(int) {}
LRESULT CDialog::DefWindowProc(UINT m, WPARAM w, LPARAM l) { return CWnd::DefWindowProc(m, w, l); }
bool CDialog::BuildWindow() { return false; }
void CDialog::DestroyBuiltWindow() {}
void SetModalRunHookForTesting(std::function<void(CDialog&)>) {}

CWinApp::CWinApp(const char* name)
    : m_pszAppName(nullptr), m_lpCmdLine(""), m_nCmdShow(SW_SHOWNORMAL), m_pMainWnd(nullptr),
      m_pszHelpFilePath(nullptr), appName_(name ? name : "") {
  m_pszAppName = appName_.c_str();
  theApp = this;
}
CWinApp::~CWinApp() { if (theApp == this) theApp = nullptr; }
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
int CWinApp::Run() { return ExitInstance(); }
CWinApp* AfxGetApp() { return theApp; }
int AfxWinMain(int, char**) { return 0; }
