#include "app/scheduler_dlg.h"
#include "app/program_failure_notice.h"

#include "app/command_row.h"
#include "app/countdown_dlg.h"
#include "app/date_conventions.h"
#include "app/event_file_read_ahead.h"
#include "app/expiry_notice.h"
#include "app/write_failure_notice.h"
#include "companions/planner/event_keys.h"
#include "core/settings.h"
#include "core/text_library.h"
#include "engine/actions.h"
#include "engine/calendar.h"
#include "engine/clock_watch.h"
#include "engine/dispatch.h"
#include "engine/missed_runs.h"
#include "engine/next_occurrence.h"
#include "engine/program_watch.h"
#include "engine/start_notes.h"
#include "platform/intl.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/strings.h"
#include "platform/translation.h"
#include "platform/tray.h"
#include "power/power_driver.h"
#include "res/resource_ids.h"
#include "res/templates.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPixmapCache>
#include <QThreadPool>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int CommandRowHeight = 0;

namespace {

// The lines of the refresh's walk, for the rebuild of the list that follows it at once.
ListBoxLines* WalkedLines = nullptr;

// Between two ticks the idle program sleeps. Two helpers of the toolkit would wake it half a
// minute after the window was last painted: the pixmap cache (icons, the style's pieces), which
// flushes itself by a 30-second timer once anything is in it, and the threads the painting
// hands large fills to, which end after 30 s without work. The window is small and seldom
// painted, so its pixmaps are painted afresh rather than cached, and the threads wait for
// their next fill without end (they take no time while they wait).
void KeepIdleQuiet() {
  QPixmapCache::setCacheLimit(0);
  QThreadPool::globalInstance()->setExpiryTimeout(-1);
}

// With SCHEDULE_REPORT_READY set (for benchmarks and tests), the start-up says on its standard
// output when its first list is built.
void ReportListReady() {
  if (!std::getenv("SCHEDULE_REPORT_READY")) return;
  std::fputs("list ready\n", stdout);
  std::fflush(stdout);
}

// Shift+F10 and the Menu key open the window's menu (the one with About) wherever the focus is
// in the window, the list included, as a right click opens it with the mouse. The context-menu
// event that some desktops add for the Menu key is left out, so the menu opens once.
class MenuKeys : public QObject {
public:
  explicit MenuKeys(CWnd* window) : QObject(window->Widget()), window_(window) {
    window->Widget()->installEventFilter(this);
  }

protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
      if ((key->key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
          (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        TrackSystemMenuFromKeyboard(window_);
        return true;
      }
    }
    return event->type() == QEvent::ContextMenu &&
           static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard;
  }

private:
  CWnd* window_;
};

}  // namespace

CSchedulerDlg::CSchedulerDlg(CWnd* parent)
    : CDialog(kMainWindowTemplate, parent),
      m_hIcon(LoadImageA(nullptr, kProgramIconId, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR)) {
  delete LastCheckTime;
  LastCheckTime = new TimeValue(0);
  ForgetPerformedMoments();
}

CSchedulerDlg::~CSchedulerDlg() {
  StopClockSetWatch();
  delete LastCheckTime;
  LastCheckTime = nullptr;
  DestroyIcon(m_hIcon);
}

const MessageMap& CSchedulerDlg::GetMessageMap() const {
  static const MessageMap map(CDialog::GetMessageMap(),
                              {
                                  MapSysCommand(&CSchedulerDlg::OnSysCommand),
                                  MapDestroy(&CSchedulerDlg::OnDestroy),
                                  MapPaint(&CSchedulerDlg::OnPaint),
                                  MapQueryDragIcon(&CSchedulerDlg::OnQueryDragIcon),
                                  MapCommand(kNewButtonId, &CSchedulerDlg::OnNewEvent),
                                  MapCommand(kPowerEventButtonId, &CSchedulerDlg::OnNewPowerEvent),
                                  MapCommand(kCopyButtonId, &CSchedulerDlg::OnCopyEvent),
                                  MapCommand(kDeleteButtonId, &CSchedulerDlg::OnDeleteEvent),
                                  MapCommand(kEditButtonId, &CSchedulerDlg::OnEditEvent),
                                  MapCommand(kToggleButtonId, &CSchedulerDlg::OnToggleStatus),
                                  MapCommand(ID_HELP, &CSchedulerDlg::OnHelpContents),
                                  MapTimer(&CSchedulerDlg::OnTimer),
                                  MapControl(LBN_SELCHANGE, kEventListId, &CSchedulerDlg::OnListSelChange),
                                  MapControl(LBN_DBLCLK, kEventListId, &CSchedulerDlg::OnListDblClk),
                                  MapMessage(WM_SCHED_REFRESH, &CSchedulerDlg::OnSchedRefresh),
                                  MapMessage(WM_POWERBROADCAST, &CSchedulerDlg::OnPowerBroadcast),
                                  MapMessage(WM_SCHED_TRAYICON, &CSchedulerDlg::OnTrayNotify),
                                  MapQueryEndSession(&CSchedulerDlg::OnQueryEndSession),
                                  MapClose(&CSchedulerDlg::OnClose),
                                  MapMessage(WM_SCHED_WRITEFAILED, &CSchedulerDlg::OnWriteFailed),
                                  MapMessage(WM_SCHED_LAUNCHREFUSED, &CSchedulerDlg::OnLaunchRefused),
                                  MapMessage(WM_SCHED_PROGRAMFAILED, &CSchedulerDlg::OnProgramFailed),
                                  MapMessage(WM_SCHED_SUSPEND, &CSchedulerDlg::OnSuspendAsked),
                                  MapMessage(WM_SCHED_EXPIRED, &CSchedulerDlg::OnEventExpired),
                              });
  return map;
}

void CSchedulerDlg::DoDataExchange(CDataExchange* exchange) {
  CDialog::DoDataExchange(exchange);
  DDX_Control(exchange, IDOK, m_okButton);
  DDX_Control(exchange, IDCANCEL, m_cancelButton);
  DDX_Control(exchange, ID_HELP, m_helpButton);
  DDX_Control(exchange, kExplanationId, m_explanation);
  DDX_Control(exchange, kToggleButtonId, m_toggleButton);
  DDX_Control(exchange, kEditButtonId, m_editButton);
  DDX_Control(exchange, kDeleteButtonId, m_deleteButton);
  DDX_Control(exchange, kCopyButtonId, m_copyButton);
  DDX_Control(exchange, kPowerEventButtonId, m_powerEventButton);
  DDX_Control(exchange, kNewButtonId, m_newButton);
  DDX_Control(exchange, kEventListId, m_eventList);
}

BOOL CSchedulerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  KeepIdleQuiet();

  char about[256];
  if (LoadStringA(kAboutMenuString, about, sizeof about) > 0) {
    CMenu* systemMenu = GetSystemMenu(FALSE);
    systemMenu->AppendMenu(MF_SEPARATOR);
    systemMenu->AppendMenu(MF_STRING, kAboutCommand, about);
  }
  new MenuKeys(this);  // owned by the window's widget
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  DriverHandle = OpenPowerDriver();
  if (DriverHandle == INVALID_HANDLE_VALUE) {
    const QByteArray driverError = QCoreApplication::translate("CSchedulerDlg", kDriverOpenError).toUtf8();
    MessageBoxA(nullptr, driverError.constData(), GetText(kSchedulerText), MB_ICONERROR);
  }

  FillDaysInMonth();

  // The program's folder, from its own path; the events and the help file lie beside it.
  SetProgramPaths(ProgramDirectory().c_str());
  UseTranslatedFile(HelpPath, sizeof HelpPath);  // the help in the user's language, where shipped
  if (AfxGetApp()) AfxGetApp()->m_pszHelpFilePath = HelpPath;
  // Parsed meanwhile where the application started a read ahead: here the file is compared
  // with the disk only.
  WaitForEventFileReadAhead();
  const std::string eventFileProblem = EventFileProblem();
  if (!eventFileProblem.empty()) MessageBoxA(nullptr, eventFileProblem.c_str(), GetText(kSchedulerText), MB_ICONERROR);

  WakeupAvailable = QueryWakeSupport();

  ReadDateConventions();

  LayoutCommandRow();
  WrapCommandRow();
  ConnectToDesktop();

  StartCompanionProgram("TAMBORUN.EXE");

  NoteZone();
  MarkClock();
  StartClockSetWatch([this] { OnClockSet(); });
  LoadUnwrittenStatuses();
  RemoveOutputOfEndedRuns();
  TellCutStarts();
  CatchUpExpireAndRefresh();
  ReportListReady();
  StartTick();

  return TRUE;
}

// A run that ended while it was starting a slice of events (killed, a crash, the power failing)
// left a note of them: the user is told once which may not have started.
void CSchedulerDlg::TellCutStarts() {
  const std::vector<std::string> names = TakeCutStarts();
  if (names.empty()) return;
  std::string list;
  for (const std::string& name : names) list += (list.empty() ? "" : "\n") + name;
  const std::string format = GetText(kStartsCutText);
  std::string text = format;
  const std::size_t at = text.find("%s");
  if (at != std::string::npos) text.replace(at, 2, list);
  MessageBoxA(nullptr, text.c_str(), GetText(kSchedulerText), MB_ICONWARNING);
}

// The catch-up checks up to the moment it starts; the tick goes on from there, so what comes
// due while an expiry notice is open is performed then. The catch-up's refresh is held until
// the one after the expiry sweep: nothing shows the list or performs an event in between, and
// a notice of the sweep runs it before it opens, so the list is built once.
void CSchedulerDlg::CatchUpExpireAndRefresh() {
  RefreshHeld = 1;
  CatchUpRun = 1;
  const TimeValue lastRunning = ProgramLastRunning();
  CatchUpMissedEvents();
  // The events that ask to be run once when missed follow, when their last moment passed
  // while the program did not run.
  if (QueueMissedRuns(lastRunning, CatchUpWindowStart()) > 0) PerformPendingActions();
  NoteProgramRunning();
  CatchUpRun = 0;
  // The catch-up's events still waiting for their turn are due, not expired.
  ExpirePastEvents(*LastCheckTime, [](int n) { return EventIsQueued(n); });
  RefreshHeld = 0;
  SendMessage(WM_SCHED_REFRESH);
}

// Timer 1 fires one second after the next full minute, to the millisecond.
void CSchedulerDlg::StartTick() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  SetTimer(ScheduleTick, TickPeriod(now.wSecond, now.wMilliseconds));
}

void CSchedulerDlg::UpdateCaption() { SetWindowText(FormatCaption()); }

void CSchedulerDlg::LayoutCommandRow() {
  UpdateCaption();
  m_explanation.SetWindowText(GetText(kExplanationText));

  CDC* dc = GetDC();
  TEXTMETRICA metrics{};
  dc->GetTextMetrics(&metrics);
  int w = metrics.tmAveCharWidth;
  RECT first;
  m_newButton.GetClientRect(&first);
  int top = first.top;
  int height = first.bottom - first.top;

  std::string toggleWider = GetText(kEnableText);
  std::string enableText = toggleWider;
  std::string disableText = GetText(kDisableText);
  if (disableText.size() > toggleWider.size()) toggleWider = disableText;

  struct RowButton {
    CButton* button;
    std::string text;   // shown
    std::size_t width;  // characters the width is made for
  };
  std::vector<RowButton> row;
  auto add = [&](CButton* button, int textId) {
    std::string text = GetText(textId);
    row.push_back({button, text, text.size()});
  };
  add(&m_newButton, kNewText);
  add(&m_editButton, kEditText);
  add(&m_copyButton, kCopyText);
  row.push_back({&m_toggleButton, enableText, toggleWider.size()});
  add(&m_deleteButton, kDeleteText);
  add(&m_helpButton, kHelpText);

  int x = first.left;
  for (const RowButton& entry : row) {
    int width = static_cast<int>(entry.width + 2) * w;
    entry.button->MoveWindow(x, top, width, height);
    x += width;
    entry.button->SetWindowText(entry.text.c_str());
  }
  ReleaseDC(dc);

  for (const EventListColumn& column : kEventListColumns)
    if (CWnd* heading = GetDlgItem(column.headingId)) heading->SetWindowText(GetText(column.headingText));
  m_okButton.SetWindowText(GetText(kOkText));
  m_cancelButton.SetWindowText(GetText(kCancelText));
  m_powerEventButton.SetWindowText(GetText(kNewPowerEventText));
}

int CSchedulerDlg::WrapCommandRow() {
  RECT client;
  GetClientRect(&client);
  CButton* row[] = {&m_newButton, &m_editButton, &m_copyButton, &m_toggleButton, &m_deleteButton, &m_helpButton};
  std::vector<ButtonPlace> sizes;
  for (CButton* button : row) {
    RECT rect;
    button->GetClientRect(&rect);
    sizes.push_back({0, 0, rect.right - rect.left, rect.bottom - rect.top});
  }
  CommandRowPlaces places = PlaceCommandRow(client.right - client.left, sizes);
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const ButtonPlace& place = places.buttons[i];
    row[i]->MoveWindow(place.x, place.y, place.w, place.h, FALSE);
  }
  CommandRowHeight = places.height;
  return CommandRowHeight;
}

// Appends the lines to the event list in one insertion, as its AddString would one by one:
// a list of thousands of lines is filled and laid out at the cost of one.
void CSchedulerDlg::FillEventList(ListBoxLines& lines) { m_eventList.AddLines(lines); }

void CSchedulerDlg::RebuildEventList() {
  m_eventList.SetTabStops(static_cast<int>(sizeof kEventListTabStops / sizeof kEventListTabStops[0]),
                          kEventListTabStops);
  if (WalkedLines) {
    FillEventList(*WalkedLines);
    WalkedLines = nullptr;
  } else {
    ListBoxLines lines;
    WalkEventLines([&](int, const EventNumbers&, std::string& line) { lines.Add(line); });
    FillEventList(lines);
  }

  int count = m_eventList.GetCount();
  if (SelectedLine == -1) SelectedLine = 0;
  if (count == 0)
    SelectedLine = 0;
  else if (SelectedLine > count - 1)
    SelectedLine = count - 1;
  if (WakeupAvailable == 0) m_powerEventButton.EnableWindow(FALSE);

  CButton* eventButtons[] = {&m_editButton, &m_copyButton, &m_deleteButton, &m_toggleButton};
  if (m_eventList.SetCurSel(SelectedLine) == LB_ERR) {
    for (CButton* button : eventButtons) button->EnableWindow(FALSE);
    m_newButton.SetButtonStyle(BS_DEFPUSHBUTTON, TRUE);
    return;
  }
  for (CButton* button : eventButtons) button->EnableWindow(TRUE);
  int status = ReadEventInt(SelectedLine + 1, kStatusKey, 1);
  m_toggleButton.SetWindowText(GetText(status == 1 ? kDisableText : kEnableText));
}

void CSchedulerDlg::OnTimer(UINT id) {
  switch (id) {
    case ScheduleTick: {
      KillTimer(ScheduleTick);
      // Once a minute: the clock set since the last tick, or a new zone, is handled as a
      // resume is (the zone's check is one stat).
      const ClockChange change = ClockChangeSinceMark();
      if (change != ClockChange::None) {
        AfterClockChange(change, false);
        break;
      }
      if (ZoneChanged()) {
        ResumeScheduling();
        break;
      }
      TickScan();
      NoteProgramRunning();
      MarkClock();
      StartTick();
      UpdateCaption();
      break;
    }
    case ResumeTimer:
      KillTimer(ResumeTimer);
      ResumeScheduling();
      break;
    case SuspendTimer:
      KillTimer(SuspendTimer);
      PowerCommand(DRIVER_CMD_SUSPEND);
      break;
    default: break;
  }
  Default();
}

void CSchedulerDlg::ResumeScheduling() {
  KillTimer(ScheduleTick);
  ZoneChanged();
  MarkClock();
  CatchUpExpireAndRefresh();
  UpdateCaption();
  StartTick();
}

void CSchedulerDlg::AfterClockChange(ClockChange change, bool seenAtOnce) {
  const TimeValue now = CurrentTimeValue();
  if (change == ClockChange::Forward) {
    // Set forward by up to three hours (a time service correcting the clock after a start, a
    // user's correction): as a late tick, every event of the stretch passed over is performed
    // once. Further, as after a resume: the last five minutes are caught up, the one-time
    // events passed over are told as expired.
    if (now == -1 || !LastCheckTime || now <= *LastCheckTime || now - *LastCheckTime > kRepeatGuardSeconds) {
      ResumeScheduling();
      return;
    }
    KillTimer(ScheduleTick);
    ZoneChanged();
    MarkClock();
    DispatchDueEvents(now);
    UpdateCaption();
    StartTick();
    return;
  }
  // Set back: nothing waits for the moments counted from the old time. The next check begins
  // at the new time the clock was set to: now, when the kernel told of it at once; found only
  // at the tick, the earliest the clock can have been set to, now less the time since the
  // last check. A correction of up to three hours brings back moments that were performed
  // minutes ago: exactly those are not performed again (event and moment); after a greater one
  // the moments come due again as they come.
  KillTimer(ScheduleTick);
  ZoneChanged();
  const std::int64_t elapsed = seenAtOnce ? 0 : ElapsedSinceMarkMilliseconds();
  MarkClock();
  if (now != -1 && LastCheckTime && *LastCheckTime - now > kRepeatGuardSeconds) ForgetPerformedMoments();
  if (now != -1) {
    const TimeValue from = elapsed > 0 ? now - static_cast<TimeValue>(elapsed / 1000) : now;
    ReplaceLastCheckTime(from);
    if (from < now)
      DispatchDueEvents(now);
    else
      SendMessage(WM_SCHED_REFRESH);
  } else {
    SendMessage(WM_SCHED_REFRESH);
  }
  UpdateCaption();
  StartTick();
}

void CSchedulerDlg::OnClockSet() {
  const ClockChange change = ClockChangeSinceMark();
  if (change == ClockChange::None) return;
  // The clock was set just now: what came due on the old clock since the last tick is
  // performed first, up to the old clock's present reading.
  const std::int64_t unset = UnsetClockMilliseconds();
  if (unset != -1 && LastCheckTime && unset / 1000 > *LastCheckTime) {
    KillTimer(ScheduleTick);
    DispatchDueEvents(static_cast<TimeValue>(unset / 1000));
  }
  AfterClockChange(change, true);
}

LRESULT CSchedulerDlg::OnSchedRefresh(WPARAM, LPARAM) {
  if (RefreshHeld != 0) {
    RefreshHeld = 2;
    return 0;
  }
  DisarmOwnWakeAlarm();
  // One walk for the moments and the list's lines, each line made ready for the list as the
  // walk comes to it.
  ListBoxLines lines;
  ComputeNextMoments([&lines](std::string& line) { lines.Add(line); });
  if (WakePending == 1) ArmWakeAlarm();
  if (KeepSelection != 1) SelectedLine = m_eventList.GetCurSel();
  m_eventList.ResetContent();
  WalkedLines = &lines;
  RebuildEventList();
  return 0;
}

LRESULT CSchedulerDlg::OnWriteFailed(WPARAM, LPARAM) {
  char text[1024];
  std::snprintf(text, sizeof text, "%s", WriteFailureText().c_str());
  MessageBoxA(this, text, GetText(kSchedulerText), MB_ICONERROR);
  return 0;
}

LRESULT CSchedulerDlg::OnLaunchRefused(WPARAM, LPARAM) {
  std::string text = TakeLaunchRefusalText();
  if (!text.empty()) MessageBoxA(this, text.c_str(), GetText(kSchedulerText), MB_ICONWARNING);
  return 0;
}

// A program that failed is told once: by a desktop notification, else in the tray's tip.
LRESULT CSchedulerDlg::OnProgramFailed(WPARAM, LPARAM) {
  const std::string text = TakeProgramFailureText();
  if (text.empty() || NotifyProgramFailure(text)) return 0;
  SetFailureTipLine(text);
  // While the icon is shown; otherwise the next OK shows the line.
  HICON icon = LoadImageA(nullptr, kProgramIconId, IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR);
  NotifyTrayIcon(this, NIM_MODIFY, 0, icon, text.c_str());
  return 0;
}

LRESULT CSchedulerDlg::OnSuspendAsked(WPARAM, LPARAM) {
  StartSuspend();
  return 0;
}

LRESULT CSchedulerDlg::OnEventExpired(WPARAM n, LPARAM) {
  ShowExpiredNotice(static_cast<int>(n));
  return 0;
}

LRESULT CSchedulerDlg::OnPowerBroadcast(WPARAM event, LPARAM) {
  PowerBroadcastAction action = PowerBroadcastRule(event);
  if (action.killTimer1) KillTimer(ScheduleTick);
  if (action.killTimer4) KillTimer(ResumeTimer);
  if (action.setTimer4) SetTimer(ResumeTimer, action.timer4Period);
  return action.result;
}

void CSchedulerDlg::BringForward() {
  CWnd* popup = GetLastActivePopup();
  BringWindowToTop();
  if (IsIconic()) {
    ShowWindow(SW_RESTORE);
  } else {
    ShowWindow(SW_SHOWMINIMIZED);
    ShowWindow(SW_SHOWNORMAL);
  }
  if (popup && popup != this) {
    popup->BringWindowToTop();
    popup->ShowWindow(SW_SHOWNORMAL);
  }
}
