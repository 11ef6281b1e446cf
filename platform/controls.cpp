// Control wrappers (stub bodies while the layer is built).
#include "platform/controls.h"

void CButton::SetCheck(int c) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(c)); }
int CButton::GetCheck() const { return 0; }
void CButton::SetButtonStyle(UINT s, BOOL r) { SendMessage(BM_SETSTYLE, s, r); }
UINT CButton::GetButtonStyle() const { return 0; }
HICON CStatic::SetIcon(HICON) { return nullptr; }
int CEdit::GetLine(int, char* b, int s) const { if (b && s > 0) b[0] = 0; return 0; }
int CEdit::GetLineCount() const { return 1; }
void CEdit::SetReadOnly(BOOL) {}
int CComboBox::AddString(const char*) { return CB_ERR; }
int CComboBox::SetCurSel(int) { return CB_ERR; }
int CComboBox::GetCurSel() const { return CB_ERR; }
int CComboBox::GetCount() const { return 0; }
void CComboBox::ResetContent() {}
int CComboBox::GetLBText(int, char* b) const { if (b) b[0] = 0; return CB_ERR; }
void CComboBox::GetLBText(int, std::string& t) const { t.clear(); }
int CListBox::AddString(const char*) { return LB_ERR; }
int CListBox::DeleteString(UINT) { return LB_ERR; }
int CListBox::GetCount() const { return 0; }
int CListBox::SetCurSel(int) { return LB_ERR; }
int CListBox::GetCurSel() const { return LB_ERR; }
void CListBox::ResetContent() {}
BOOL CListBox::SetTabStops(int, const int*) { return TRUE; }
int CListBox::GetText(int, char* b) const { if (b) b[0] = 0; return LB_ERR; }
void CListBox::GetText(int, std::string& t) const { t.clear(); }
int CListBox::GetTextLen(int) const { return LB_ERR; }
std::vector<int> CListBox::ColumnPositions(int) const { return {}; }
void CSpinButtonCtrl::SetRange(int, int) {}
void CSpinButtonCtrl::GetRange(int& l, int& u) const { l = 0; u = 100; }
int CSpinButtonCtrl::SetPos(int) { return 0; }
int CSpinButtonCtrl::GetPos() const { return 0; }
CWnd* CSpinButtonCtrl::SetBuddy(CWnd*) { return nullptr; }
CWnd* CSpinButtonCtrl::GetBuddy() const { return nullptr; }
