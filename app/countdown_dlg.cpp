#include "app/countdown_dlg.h"

#include "core/messages.h"
#include "core/text_library.h"
#include "platform/main_window.h"
#include "platform/timebase.h"
#include "res/countdown_template.h"
#include "res/resource_ids.h"

#include <QGuiApplication>

#include <cstring>

DWORD SuspendConfirmed = 0;
TimeValue* CountdownStart = nullptr;
TimeValue* CountdownEnd = nullptr;

namespace {

constexpr UINT CountdownPeriod = 60000;

// The template is registered on first use, so no caller has to remember it.
UINT CountdownTemplateId() {
  static const bool registered = (RegisterCountdownTemplate(), true);
  (void)registered;
  return kCountdownTemplate;
}

void ReplaceMoment(TimeValue*& moment, TimeValue value) {
  delete moment;
  moment = new TimeValue(value);
}

void FreeMoment(TimeValue*& moment) {
  delete moment;
  moment = nullptr;
}

int MinuteOf(TimeValue value) { return BreakTimeValue(value).tm_min; }

// Characters, not bytes: the texts are UTF-8.
int CharacterCount(const char* text) {
  int count = 0;
  for (const char* p = text; *p; ++p)
    if ((static_cast<unsigned char>(*p) & 0xC0) != 0x80) ++count;
  return count;
}

// Shows the main window even when it is hidden in the notification area, so the user sees the
// notice over it; a pop-up the user was working in comes back too. The countdown itself is
// not shown yet and shows itself when its modal run starts. On Wayland the window is shown (or
// restored) without the minimise that brings it forward on X, as a second start does there:
// xdg-shell has no way to undo a minimise, so the window would stay out of sight.
void BringOwnerForward(CWnd* owner, CWnd* countdown) {
  if (!owner) return;
  if (QGuiApplication::platformName() == QLatin1String("wayland")) {
    owner->ShowWindow(owner->IsIconic() ? SW_RESTORE : SW_SHOWNORMAL);
  } else {
    owner->BringWindowToTop();
    owner->ShowWindow(SW_SHOWMINIMIZED);
    owner->ShowWindow(SW_SHOWNORMAL);
  }
  CWnd* popup = owner->GetLastActivePopup();
  if (popup && popup != owner && popup != countdown) {
    popup->BringWindowToTop();
    popup->ShowWindow(SW_SHOWNORMAL);
  }
}

}  // namespace

CCountdownDlg::CCountdownDlg() : CDialog(CountdownTemplateId(), nullptr) {}

CCountdownDlg::~CCountdownDlg() {
  FreeMoment(CountdownStart);
  FreeMoment(CountdownEnd);
}

const MessageMap& CCountdownDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(), {
                                                            MapTimer(&CCountdownDlg::OnTimer),
                                                        });
  return map;
}

void CCountdownDlg::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, IDCANCEL, m_CancelButton);
  DDX_Control(exchange, kCountdownNoticeId, m_Notice);
}

BOOL CCountdownDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  MessageBeep(0xFFFFFFFF);

  TimeValue now = CurrentTimeValue();
  ReplaceMoment(CountdownStart, now);
  ReplaceMoment(CountdownEnd, now);
  SetTimer(CountdownTimer, CountdownPeriod);

  // The layout follows the dialog's font: the notice gets as many lines as the text library
  // says it wraps to at the notice's width.
  CDC* dc = GetDC();
  TEXTMETRICA metrics{};
  dc->GetTextMetrics(&metrics);
  const int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
  const int charWidth = metrics.tmAveCharWidth;
  const int dialogWidth = 60 * charWidth;
  const int textWidth = dialogWidth - 4 * charWidth;
  const int textHeight = CountTextLines(dc->Font(), kSuspendInOneMinuteText, textWidth) * lineHeight;
  ReleaseDC(dc);
  const int buttonTop = textHeight + lineHeight + charWidth;

  MoveWindow(GetSystemMetrics(SM_CXSCREEN) / 4, GetSystemMetrics(SM_CYSCREEN) / 4, dialogWidth,
             4 * lineHeight + textHeight + charWidth, FALSE);
  CRect client;
  GetClientRect(client);
  m_Notice.MoveWindow(client.left + charWidth, charWidth, textWidth, textHeight, FALSE);

  const int buttonWidth = (CharacterCount(GetText(kCancelText)) + 6) * charWidth;
  CRect button;
  m_CancelButton.GetClientRect(button);
  m_CancelButton.MoveWindow(client.right / 2 - buttonWidth / 2, buttonTop, buttonWidth, button.Height(), TRUE);

  SetWindowText(GetText(kSuspendCaptionText));
  m_Notice.SetWindowText(GetText(kSuspendInOneMinuteText));
  m_CancelButton.SetWindowText(GetText(kCancelText));

  CWnd* owner = GetOwner();
  BringOwnerForward(owner ? owner : AfxGetMainWnd(), this);
  return TRUE;
}

void CCountdownDlg::OnTimer(UINT id) {
  if (id == CountdownTimer) {
    KillTimer(CountdownTimer);
    ReplaceMoment(CountdownEnd, CurrentTimeValue());
    // A minute has passed when the minute has moved on by at least one; a countdown that
    // opened in minute 59 ends in minute 0.
    const int startMinute = MinuteOf(*CountdownStart);
    const unsigned expected = startMinute == 59 ? 0U : static_cast<unsigned>(startMinute + 1);
    SuspendConfirmed = static_cast<unsigned>(MinuteOf(*CountdownEnd)) >= expected ? 1 : 0;
    // The framework's own cancel: this class's OnCancel would take the confirmation back.
    CDialog::OnCancel();
  }
  CWnd::OnTimer(id);
}

void CCountdownDlg::OnCancel() {
  SuspendConfirmed = 0;
  KillTimer(CountdownTimer);
  EndDialog(IDCANCEL);
}
