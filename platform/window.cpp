// Windows and messages over Qt widgets: CWnd, its core (timers, posted messages), the widget
// of a top-level window and the window functions on handles.
#include "platform/window.h"

#include "platform/button.h"
#include "platform/window_internal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBasicTimer>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QScreen>
#include <QSocketNotifier>
#include <QTimerEvent>
#include <QWidget>

#include <sys/timerfd.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <unordered_map>
#include <unordered_set>

namespace {

// Every CWnd object alive, so that a handle can be checked before it is used.
std::unordered_set<const CWnd*>& LiveObjects() {
  static std::unordered_set<const CWnd*> live;
  return live;
}

// The windows bound to each widget, most recent last: a control's wrapper takes over from the
// window the dialog made for it, and hands back when it goes.
std::unordered_map<const QWidget*, std::vector<CWnd*>>& Bindings() {
  static std::unordered_map<const QWidget*, std::vector<CWnd*>> bindings;
  return bindings;
}

// Top-level windows, the most recently shown or activated last.
std::vector<CWnd*>& TopLevelOrder() {
  static std::vector<CWnd*> order;
  return order;
}

// Raising a window; the offscreen platform of the tests has no stacking and warns on each
// request.
void RaiseWindow(QWidget* window) {
  // Worked out once, on the first call: the platform name is fixed while the application object
  // exists, so that object must be there before the first window is raised.
  static const bool canRaise = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (canRaise) window->raise();
}

// Removing a window that is not in the list changes nothing, so callers use this before push_back
// to keep a window from being listed twice.
void ForgetTopLevel(CWnd* window) {
  auto& order = TopLevelOrder();
  order.erase(std::remove(order.begin(), order.end(), window), order.end());
}

// registerEventType() hands out a new number on each call. Keeping the first in a static makes the
// sender and WindowCore::customEvent agree on the type.
QEvent::Type PostedMessageType() {
  static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// The parameters travel by value, but a pointer packed into wParam or lParam is not followed or
// copied: what it points to must live until the event loop delivers the message.
class PostedMessageEvent : public QEvent {
public:
  PostedMessageEvent(UINT message, WPARAM wParam, LPARAM lParam)
      : QEvent(PostedMessageType()), message(message), wParam(wParam), lParam(lParam) {}
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

bool IsTopLevel(const CWnd* window) {
  QWidget* widget = window->Widget();
  return widget && widget->isWindow();
}

// Climbs the chain of owners. If A owns B and B owns C, OwnedBy(C, A) looks at B, then at A, and
// returns true. The walk starts at the owner, so a window is not taken as owned by itself merely
// for being equal to it.
bool OwnedBy(const CWnd* window, const CWnd* owner) {
  for (const CWnd* w = window->GetOwner(); w; w = w->GetOwner()) {
    if (w == owner) return true;
    if (!LiveObjects().count(w)) return false;
  }
  return false;
}

// The window's own text: a top-level window's title, a control's text.
void SetWidgetText(QWidget* widget, const QString& text) {
  if (ControlWidget* control = AsControl(widget))
    control->SetText(text);
  else
    widget->setWindowTitle(text);
}

QString WidgetText(const QWidget* widget) {
  if (ControlWidget* control = AsControl(widget)) return control->Text();
  return widget->windowTitle();
}

// Puts the pixmaps of both icons into one, since a Qt window has a single icon and picks the size
// it needs from it. With both handles null the result is an empty icon.
QIcon CombinedIcon(HICON big, HICON small) {
  QIcon icon;
  for (HICON part : {big, small})
    if (part)
      for (const QSize& size : part->icon.availableSizes()) icon.addPixmap(part->icon.pixmap(size));
  return icon;
}

}  // namespace

// Receives a window's timer and posted-message events.
class WindowCore : public QObject {
public:
  // Just stores the pointer: this runs among the member initialisers of CWnd, when the window is
  // not yet fully built and must not be called.
  explicit WindowCore(CWnd* window) : window_(window) {}

protected:
  // Reached by the fallback Qt timers alone. A timer on a timerfd sends its WM_TIMER from
  // WindowTimer::Expired.
  void timerEvent(QTimerEvent* event) override { window_->DeliverTimer(event->timerId()); }
  void customEvent(QEvent* event) override {
    if (event->type() != PostedMessageType()) return;
    auto* posted = static_cast<PostedMessageEvent*>(event);
    // The widget may have gone between posting and delivery while the CWnd object lives on; the
    // message is then dropped. If the object itself goes, core_ goes with it and Qt discards the
    // events still queued for it.
    if (IsWindow(window_)) window_->SendMessage(posted->message, posted->wParam, posted->lParam);
  }

private:
  CWnd* window_;
};

// One window timer. A timer of the event loop ends a wait in poll(), whose timeout the kernel
// may stretch by 0.1% of its length (60 ms on a minute, at most 100 ms), so a minute tick would
// come that much after its second. A timerfd expires at its moment (within the thread's timer
// slack, 50 us by default) and wakes the loop through its descriptor. Where no timerfd can be
// had (no descriptor left), a precise Qt timer does the work.
class WindowTimer {
public:
  WindowTimer(CWnd* window, UINT_PTR id, QObject* core) : window_(window), id_(id), core_(core) {
    // A socket notifier needs the thread's event dispatcher. Without one fd_ stays -1, which sends
    // Start to the fallback timer.
    if (!QAbstractEventDispatcher::instance()) return;
    // Non-blocking, so that a read with no expiry pending returns at once instead of stopping the
    // interface; close-on-exec, so that programs started from here do not inherit the descriptor.
    fd_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0) return;
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { Expired(); });
  }

  ~WindowTimer() {
    fallback_.stop();
    if (notifier_) {
      // It may be telling of this timer's expiry right now (a handler killed its own timer).
      notifier_->setEnabled(false);
      notifier_->deleteLater();
    }
    // Closed after the notifier is disabled: the kernel may give the same number to the next file
    // opened, and the event loop must no longer be watching it by then.
    if (fd_ >= 0) ::close(fd_);
  }

  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  // Expires every elapse milliseconds from now on (at least 1).
  void Start(UINT elapse) {
    // An elapse of 0 becomes 1, because a zero it_value would disarm a timerfd instead of starting
    // it. 0xFFFFFFFF becomes 2147483647, the most that fits the int taken by the fallback timer.
    const std::int64_t ms = std::max<std::int64_t>(1, std::min<UINT>(elapse, 0x7FFFFFFF));
    if (fd_ >= 0) {
      itimerspec period{};
      // Seconds and the rest are split because tv_nsec must stay below one billion: 1500 ms gives
      // 1 s and 500000000 ns.
      period.it_value.tv_sec = static_cast<std::time_t>(ms / 1000);
      period.it_value.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
      // The interval makes the timer repeat; with it_value alone it would expire once.
      period.it_interval = period.it_value;
      // Setting a timerfd that is already running replaces its old schedule, which is how SetTimer
      // restarts an id in use. If the call fails, the fallback below takes over.
      if (timerfd_settime(fd_, 0, &period, nullptr) == 0) return;
    }
    // Precise: a coarse timer may fire up to 5% early, and a minute tick must never come
    // before its minute.
    fallback_.start(static_cast<int>(ms), Qt::PreciseTimer, core_);
  }

  // The active check comes first because a stopped QBasicTimer still reports an id, which must not
  // be matched.
  bool Owns(int qtTimerId) const { return fallback_.isActive() && fallback_.timerId() == qtTimerId; }

private:
  void Expired() {
    std::uint64_t expirations = 0;
    // Reading fetches the 8-byte count of expiries and resets it; left unread, the descriptor
    // would stay readable and the notifier would fire again and again. If there is nothing to
    // read, for instance after a restart withdrew the expiry, no message is sent.
    if (::read(fd_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) return;
    // Expiries the loop could not take while it was busy come as one message, as on the
    // platform. The handler may kill this timer: nothing of it is used after the message.
    window_->SendMessage(WM_TIMER, id_, 0);
  }

  CWnd* window_;
  UINT_PTR id_;
  QObject* core_;
  int fd_ = -1;
  QSocketNotifier* notifier_ = nullptr;
  QBasicTimer fallback_;
};

// --- CWnd ---

CWnd::CWnd()
    : m_hWnd(nullptr),
      ownsWidget_(false),
      owner_(nullptr),
      core_(std::make_unique<WindowCore>(this)),
      bigIcon_(nullptr),
      smallIcon_(nullptr) {
  // From here on the object is known as alive, but IsWindow still refuses it until Attach gives it
  // a widget.
  LiveObjects().insert(this);
}

// The widget and its ownership are copied first because Detach clears both. Detach must precede
// the delete: it cuts the destroyed signal, which would otherwise call back into this
// half-destroyed object. No WM_DESTROY is sent on this path; DestroyWindow does that.
CWnd::~CWnd() {
  KillAllTimers();
  QWidget* widget = widget_;
  bool owned = ownsWidget_;
  Detach();
  if (owned) delete widget;
  LiveObjects().erase(this);
}

BOOL CWnd::Create(const char* title, CWnd* owner) {
  if (widget_) return FALSE;
  // An owner that is a control stands for its top-level window. That window becomes the Qt parent,
  // so deleting it deletes this widget too, and OnWidgetDestroyed then unbinds the object.
  auto* widget = new WindowWidget(owner && owner->Widget() ? owner->Widget()->window() : nullptr);
  widget->setWindowTitle(FromUtf8(title));
  Attach(widget, true);
  SetOwner(owner);
  return TRUE;
}

BOOL CWnd::DestroyWindow() {
  if (!widget_) return FALSE;
  // Sent while the widget is still bound, so the handler can still read its text, controls and
  // position.
  SendMessage(WM_DESTROY);
  KillAllTimers();
  // Read after WM_DESTROY has been handled: if the handler let the widget go, these are null and
  // false, and nothing is deleted twice. The CWnd object survives and can be given to Create
  // again.
  QWidget* widget = widget_;
  bool owned = ownsWidget_;
  Detach();
  if (owned) delete widget;
  return TRUE;
}

QWidget* CWnd::Widget() const { return widget_; }

const MessageMap& CWnd::GetMessageMap() const {
  // The base class has no entries, so its messages go straight to DefWindowProc; derived classes
  // override this with their own map.
  static const MessageMap map = {};
  return map;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) { return WindowProc(message, wParam, lParam); }

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!widget_) return FALSE;
  // Qt takes ownership of the event. The handler runs later, from the event loop, so the caller
  // gets TRUE for a queued message and never its result.
  QCoreApplication::postEvent(core_.get(), new PostedMessageEvent(message, wParam, lParam));
  return TRUE;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Messages nest, so they are kept as a stack for Default(). If a WM_CLOSE handler sends
  // WM_SETTEXT, the stack holds both while the text is set, then WM_CLOSE is on top again. Pop
  // removes the entry on every way out, exceptions included, so the object must still exist when
  // its handler returns.
  current_.push_back({message, wParam, lParam});
  struct Pop {
    std::vector<CurrentMessage>& stack;
    ~Pop() { stack.pop_back(); }
  } pop{current_};
  if (const MessageMapEntry* entry = GetMessageMap().Find(message, wParam, lParam))
    return entry->call(*this, wParam, lParam);
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::Default() {
  if (current_.empty()) return 0;
  // Taken as a copy: default processing may send further messages, and their push_back can move
  // the vector's storage.
  CurrentMessage m = current_.back();
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!widget_) return 0;
  // A control gets the first say. The general cases below serve top-level windows and whatever the
  // control reports as not handled.
  if (ControlWidget* control = AsControl(widget_)) {
    LRESULT result = 0;
    if (control->HandleMessage(message, wParam, lParam, &result)) return result;
  }
  switch (message) {
    case WM_SETTEXT: {
      const std::string bytes = reinterpret_cast<const char*>(lParam) ? reinterpret_cast<const char*>(lParam) : "";
      SetWidgetText(widget_, FromUtf8(bytes));
      // Comes after the text is set, because it is passed both the bytes given and the text as the
      // widget now reports it.
      NoteTextSet(widget_, bytes, WidgetText(widget_));
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buffer = reinterpret_cast<char*>(lParam);
      int size = static_cast<int>(wParam);
      if (!buffer || size <= 0) return 0;
      // One byte is held back for the terminator: with a size of 5 at most 4 bytes are copied, and
      // the zero lands at index 4 or before. A size of 1 yields an empty string.
      int length = CopyUtf8(TextBytes(widget_, WidgetText(widget_)), buffer, size - 1);
      buffer[length] = '\0';
      return length;
    }
    // Counts bytes, not characters, and leaves out the terminator, so a buffer for WM_GETTEXT
    // needs one more than this.
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(TextBytes(widget_, WidgetText(widget_)).size());
    case WM_SYSCOMMAND:
      // The low four bits of a system command do not belong to its code: 0xF032 is treated as
      // 0xF030, which is SC_MAXIMIZE and does nothing here. Ids added to the system menu also end
      // in the default branch unless the class's map takes them.
      switch (wParam & 0xFFF0) {
        // Sends WM_CLOSE instead of destroying the window directly, so that a class can handle it
        // and refuse to close. Unhandled, it reaches DestroyWindow below.
        case SC_CLOSE: SendMessage(WM_CLOSE); break;
        case SC_MINIMIZE: ShowWindow(SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(SW_RESTORE); break;
        default: break;
      }
      return 0;
    case WM_CLOSE: DestroyWindow(); return 0;
    case WM_SETICON: {
      // Any wParam other than ICON_BIG sets the small icon. The handles are kept, not freed, and
      // both are read again whenever either changes, so an icon must stay valid for as long as it
      // is set.
      HICON& slot = wParam == static_cast<WPARAM>(ICON_BIG) ? bigIcon_ : smallIcon_;
      HICON former = slot;
      slot = reinterpret_cast<HICON>(lParam);
      widget_->setWindowIcon(CombinedIcon(bigIcon_, smallIcon_));
      return reinterpret_cast<LRESULT>(former);
    }
    // Unless a handler objects, the window agrees to the end of the session.
    case WM_QUERYENDSESSION: return TRUE;
    default: return 0;
  }
}

void CWnd::SetWindowText(const char* text) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")); }

int CWnd::GetWindowText(char* buffer, int size) const {
  return static_cast<int>(
      const_cast<CWnd*>(this)->SendMessage(WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
}

void CWnd::GetWindowText(std::string& text) const {
  // Unlike the buffer form, this reads the text directly: no WM_GETTEXT is sent, so a map entry
  // for that message has no part in it, and the length is not limited.
  text = widget_ ? TextBytes(widget_, WidgetText(widget_)) : std::string();
}

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!widget_) return FALSE;
  BOOL wasDisabled = !IsWindowEnabled();
  widget_->setEnabled(enable != FALSE);
  return wasDisabled;
}

// WA_ForceDisabled marks a widget disabled by its own setEnabled(false). isEnabled() would not do,
// as it also turns false when a parent is disabled.
BOOL CWnd::IsWindowEnabled() const { return widget_ && !widget_->testAttribute(Qt::WA_ForceDisabled); }

BOOL CWnd::ShowWindow(int command) {
  if (!widget_) return FALSE;
  BOOL wasVisible = IsWindowVisible();
  // A control has no minimised or restored state, so any command but SW_HIDE simply shows it.
  if (!widget_->isWindow()) {
    widget_->setVisible(command != SW_HIDE);
    return wasVisible;
  }
  switch (command) {
    case SW_HIDE: widget_->hide(); return wasVisible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE: widget_->showMinimized(); break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      // Both flags are cleared, so a window minimised while maximised comes back at its normal
      // size. The other state bits are left as they are.
      widget_->setWindowState(widget_->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
      widget_->show();
      RaiseWindow(widget_);
      widget_->activateWindow();
      break;
    default: widget_->show(); break;
  }
  // Hiding has returned earlier; any other command, even minimising, makes this the most recent
  // window for FindWindowA and GetLastActivePopup.
  NoteWindowActivated(this);
  return wasVisible;
}

// A control counts as visible when it would show with its window: neither it nor a parent
// below the top-level window is hidden. A top-level window is visible when it is shown.
BOOL CWnd::IsWindowVisible() const {
  if (!widget_) return FALSE;
  for (const QWidget* w = widget_; w; w = w->parentWidget()) {
    if (w->isWindow()) return w == widget_ ? w->isVisible() : TRUE;
    // isHidden() speaks of the widget's own state, whereas isVisible() is false for every control
    // of a window not yet shown.
    if (w->isHidden()) return FALSE;
  }
  return TRUE;
}

BOOL CWnd::IsIconic() const { return widget_ && widget_->isWindow() && widget_->isMinimized(); }

BOOL CWnd::BringWindowToTop() {
  if (!widget_) return FALSE;
  // Called on a control, this acts on the window around it. A hidden window stays hidden, yet
  // still becomes the most recent in the order.
  QWidget* window = widget_->window();
  RaiseWindow(window);
  if (window->isVisible()) window->activateWindow();
  NoteWindowActivated(CWnd::FromWidget(window));
  return TRUE;
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL) {
  if (!widget_) return;
  if (widget_->isWindow()) {
    // The platform places and sizes the whole window, frame included; Qt sizes the client
    // area, so the frame is taken off (it is known only once the window has been shown).
    QSize frame = widget_->frameGeometry().size() - widget_->geometry().size();
    widget_->move(x, y);
    // With a frame adding 10 across and 30 down, a request for 400 by 300 gives a client area of
    // 390 by 270. Before the first show the difference is 0 and the client area gets the full
    // size.
    QSize client(std::max(0, width - frame.width()), std::max(0, height - frame.height()));
    // Equal limits mean a fixed-size window, where resize() would be held to the old size;
    // setFixedSize moves the limits along.
    if (widget_->minimumSize() == widget_->maximumSize())
      widget_->setFixedSize(client);
    else
      widget_->resize(client);
  } else {
    widget_->setGeometry(x, y, std::max(0, width), std::max(0, height));
  }
}

void CWnd::MoveWindow(const RECT* rect, BOOL repaint) {
  // The right and bottom edges lie just outside the rectangle: {10, 20, 110, 70} becomes position
  // 10, 20 and size 100 by 50.
  if (rect) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

void CWnd::GetClientRect(RECT* rect) const {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (widget_) *rect = RECT{0, 0, widget_->width(), widget_->height()};
}

void CWnd::GetWindowRect(RECT* rect) const {
  if (!rect) return;
  *rect = RECT{0, 0, 0, 0};
  if (!widget_) return;
  // A control's position is relative to its parent, so it is mapped to the screen. The far edges
  // are computed as left plus width because QRect::right() is one less: for left 10 and width 100
  // it gives 109, where RECT needs 110.
  QRect r = widget_->isWindow() ? widget_->frameGeometry() : QRect(widget_->mapToGlobal(QPoint(0, 0)), widget_->size());
  *rect = RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

CWnd* CWnd::SetFocus() {
  CWnd* former = GetFocus();
  if (widget_) widget_->setFocus(Qt::OtherFocusReason);
  return former;
}

// The focus of the active window; while no window is active (nothing shown yet, or no
// window system), the focus that the most recent top-level window will give when it shows.
CWnd* CWnd::GetFocus() {
  if (QWidget* focus = QApplication::focusWidget()) return FromWidget(focus);
  // QWidget::focusWidget() remembers the child last given the focus even while its window is
  // hidden, so a SetFocus made before a dialog shows can be read back here.
  auto& order = TopLevelOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (QWidget* widget = (*it)->Widget())
      if (QWidget* focus = widget->focusWidget()) return FromWidget(focus);
  return nullptr;
}

CWnd* CWnd::GetDlgItem(int id) const { return FromWidget(FindControl(widget_, id)); }

int CWnd::GetDlgCtrlID() const {
  ControlWidget* control = AsControl(widget_);
  return control ? control->ControlId() : 0;
}

// Both ends of the range are included, and direct children alone are visited. With first 10, last
// 12 and id 11, buttons 10 and 12 are cleared and 11 is checked; an id outside the range clears
// the whole group.
void CWnd::CheckRadioButton(int first, int last, int id) {
  if (!widget_) return;
  for (QObject* child : widget_->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    ControlWidget* control = AsControl(widget);
    if (!control || control->ControlId() < first || control->ControlId() > last) continue;
    FromWidget(widget)->SendMessage(BM_SETCHECK, control->ControlId() == id ? 1 : 0);
  }
}

UINT CWnd::IsDlgButtonChecked(int id) const {
  CWnd* item = GetDlgItem(id);
  // A missing control gives 0, the same answer as an unchecked button.
  return item ? static_cast<UINT>(item->SendMessage(BM_GETCHECK)) : 0;
}

CWnd* CWnd::GetOwner() const {
  // A control's owner is the window of its parent widget, whatever SetOwner stored. For a
  // top-level window the stored pointer is not reset when the owner dies, hence the check against
  // the live objects.
  if (widget_ && !widget_->isWindow()) return FromWidget(widget_->parentWidget());
  return owner_ && LiveObjects().count(owner_) ? owner_ : nullptr;
}

void CWnd::SetOwner(CWnd* owner) { owner_ = owner; }

CWnd* CWnd::GetLastActivePopup() const {
  auto& order = TopLevelOrder();
  for (auto it = order.rbegin(); it != order.rend(); ++it)
    if (*it != this && (*it)->IsWindowVisible() && OwnedBy(*it, this)) return *it;
  return const_cast<CWnd*>(this);
}

CWnd* CWnd::GetTopLevelParent() const {
  if (!widget_) return nullptr;
  return FromWidget(widget_->window());
}

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, void*) {
  if (!widget_) return 0;
  // Looking up a new id creates an empty slot, filled on the next line. An existing timer is kept
  // and restarted. Ids belong to one window, so two windows may use the same number.
  auto& timer = timers_[id];
  if (!timer) timer = std::make_unique<WindowTimer>(this, id, core_.get());
  timer->Start(elapse);
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return FALSE;
  timers_.erase(it);
  return TRUE;
}

void CWnd::KillAllTimers() { timers_.clear(); }

void CWnd::DeliverTimer(int qtTimerId) {
  for (auto& entry : timers_) {
    if (entry.second->Owns(qtTimerId)) {
      // The id is copied and the loop left right after the message, because the handler may set or
      // kill timers and so invalidate the entry and the iteration.
      UINT_PTR id = entry.first;
      SendMessage(WM_TIMER, id, 0);
      return;
    }
  }
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

CMenu* CWnd::GetSystemMenu(BOOL revert) {
  // Reverting deletes the menu with its added items, so pointers returned earlier become invalid;
  // the next call with FALSE starts an empty one. The standard commands are not in it:
  // RunSystemMenu adds those itself.
  if (revert) {
    systemMenu_.reset();
    return nullptr;
  }
  if (!systemMenu_) systemMenu_ = std::make_unique<CMenu>();
  return systemMenu_.get();
}

// The leading colons are needed here and below: inside the class the member's name hides the free
// function.
CDC* CWnd::GetDC() { return ::GetDC(this); }
int CWnd::ReleaseDC(CDC* dc) { return ::ReleaseDC(this, dc); }

// These helpers call DefWindowProc directly. Sending the message again would lead back to the
// handler that called them, without end.
void CWnd::OnSysCommand(UINT command, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, command, lParam); }
void CWnd::OnTimer(UINT id) { DefWindowProc(WM_TIMER, id, 0); }
void CWnd::OnDestroy() { DefWindowProc(WM_DESTROY, 0, 0); }
void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }
void CWnd::OnClose() { DefWindowProc(WM_CLOSE, 0, 0); }
BOOL CWnd::OnQueryEndSession() { return static_cast<BOOL>(DefWindowProc(WM_QUERYENDSESSION, 0, 0)); }

void CWnd::Attach(QWidget* widget, bool owned) {
  Detach();
  if (!widget) return;
  widget_ = widget;
  ownsWidget_ = owned;
  m_hWnd = this;
  // Placed last, so FromWidget returns this object from now on. Windows bound earlier stay beneath
  // it and come back when it detaches.
  Bindings()[widget].push_back(this);
  // Using core_ as the context ends the connection when the window object goes, and lets Detach
  // cut exactly this link.
  QObject::connect(widget, &QObject::destroyed, core_.get(), [this] { OnWidgetDestroyed(); });
  if (widget->isWindow()) {
    ForgetTopLevel(this);
    TopLevelOrder().push_back(this);
  }
}

void CWnd::Detach() {
  if (QWidget* widget = widget_) {
    QObject::disconnect(widget, &QObject::destroyed, core_.get(), nullptr);
    auto it = Bindings().find(widget);
    if (it != Bindings().end()) {
      auto& windows = it->second;
      windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
      // An empty entry is removed so that the map does not keep the address of a widget that may
      // be deleted.
      if (windows.empty()) Bindings().erase(it);
    }
  } else {
    // The widget may be gone already; drop any binding left under its old address.
    for (auto it = Bindings().begin(); it != Bindings().end();) {
      auto& windows = it->second;
      windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
      it = windows.empty() ? Bindings().erase(it) : std::next(it);
    }
  }
  ForgetTopLevel(this);
  widget_ = nullptr;
  ownsWidget_ = false;
  m_hWnd = nullptr;
}

// Qt clears widget_ before it emits destroyed, so Detach finds a null pointer here and searches
// all bindings for this object.
void CWnd::OnWidgetDestroyed() {
  KillAllTimers();
  ownsWidget_ = false;
  Detach();
}

CWnd* CWnd::FromWidget(const QWidget* widget) {
  if (!widget) return nullptr;
  auto it = Bindings().find(widget);
  return it == Bindings().end() || it->second.empty() ? nullptr : it->second.back();
}

// --- WindowWidget ---

WindowWidget::WindowWidget(QWidget* owner, Qt::WindowFlags flags) : QWidget(owner, flags) {}

void WindowWidget::closeEvent(QCloseEvent* event) {
  // The window closes only through its own messages: the close box is a system command.
  event->ignore();
  // The default path runs from SC_CLOSE through WM_CLOSE to DestroyWindow, which can delete this
  // widget, so nothing of it is used after the message.
  if (CWnd* window = CWnd::FromWidget(this)) window->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
}

void WindowWidget::keyPressEvent(QKeyEvent* event) {
  // Alt+F4 takes the same path as the close box and is not passed on to Qt. Further modifiers held
  // with Alt do not matter.
  if (event->key() == Qt::Key_F4 && (event->modifiers() & Qt::AltModifier)) {
    if (CWnd* window = CWnd::FromWidget(this)) window->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
    return;
  }
  QWidget::keyPressEvent(event);
}

void WindowWidget::paintEvent(QPaintEvent*) {
  CWnd* window = CWnd::FromWidget(this);
  if (!window) return;
  // Set just for the duration of WM_PAINT, so that IsPaintingNow can tell drawing inside a paint
  // event, where Qt allows a painter on a widget, from drawing at other times.
  painting_ = true;
  window->SendMessage(WM_PAINT);
  painting_ = false;
}

void WindowWidget::contextMenuEvent(QContextMenuEvent* event) {
  // Group boxes are frames, not places of their own: a click inside one is a click on the
  // window.
  QWidget* child = childAt(event->pos());
  ControlWidget* control = AsControl(child);
  if (child && !(control && control->IsGroupBox())) {
    event->ignore();
    return;
  }
  if (CWnd* window = CWnd::FromWidget(this)) RunSystemMenu(window, event->globalPos());
}

void WindowWidget::changeEvent(QEvent* event) {
  // The event comes on losing activation as well as on gaining it; isActiveWindow() keeps the gain
  // alone.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) NoteWindowActivated(CWnd::FromWidget(this));
  QWidget::changeEvent(event);
}

bool IsPaintingNow(const QWidget* widget) {
  auto* window = dynamic_cast<const WindowWidget*>(widget);
  return window && window->IsPainting();
}

void RunSystemMenu(CWnd* window, const QPoint& globalPosition) {
  QMenu menu(window->Widget());
  auto add = [&menu](const QString& text, UINT command) { menu.addAction(text)->setData(static_cast<uint>(command)); };
  add(QObject::tr("&Restore"), SC_RESTORE);
  add(QObject::tr("Mi&nimize"), SC_MINIMIZE);
  add(QObject::tr("&Close"), SC_CLOSE);
  // Index 0 is Restore because it was added first; an entry placed before it would be disabled in
  // its stead. Restore is offered while the window is minimised.
  menu.actions()[0]->setEnabled(window->IsIconic());
  for (const CMenu::Item& item : window->GetSystemMenu(FALSE)->Items()) {
    if (item.flags & MF_SEPARATOR)
      menu.addSeparator();
    else
      add(FromUtf8(item.text), item.id);
  }
  QAction* chosen = menu.exec(globalPosition);
  // The menu returns null when dismissed, and then nothing is sent. A chosen entry, standard or
  // added, goes out as WM_SYSCOMMAND, so the window's map sees it before the default does.
  if (chosen && IsWindow(window)) window->SendMessage(WM_SYSCOMMAND, chosen->data().toUInt(), 0);
}

void NoteWindowActivated(CWnd* window) {
  // Null and controls are ignored, so callers can pass the result of FromWidget unchecked. This
  // records the order and does not itself activate anything.
  if (!window || !IsTopLevel(window)) return;
  ForgetTopLevel(window);
  TopLevelOrder().push_back(window);
}

// --- Functions on handles ---

BOOL IsWindow(HWND window) { return window && LiveObjects().count(window) && window->Widget(); }

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // IsWindow looks the pointer up among the live objects before using it, so a handle kept after
  // its window was deleted gives 0. The functions below rely on the same check.
  return IsWindow(window) ? window->SendMessage(message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return IsWindow(window) ? window->PostMessage(message, wParam, lParam) : FALSE;
}

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, void* unused) {
  return IsWindow(window) ? window->SetTimer(id, elapse, unused) : 0;
}

BOOL KillTimer(HWND window, UINT_PTR id) { return IsWindow(window) ? window->KillTimer(id) : FALSE; }
BOOL ShowWindow(HWND window, int command) { return IsWindow(window) ? window->ShowWindow(command) : FALSE; }
BOOL IsWindowVisible(HWND window) { return IsWindow(window) ? window->IsWindowVisible() : FALSE; }
BOOL IsIconic(HWND window) { return IsWindow(window) ? window->IsIconic() : FALSE; }
BOOL BringWindowToTop(HWND window) { return IsWindow(window) ? window->BringWindowToTop() : FALSE; }
HWND GetLastActivePopup(HWND window) { return IsWindow(window) ? window->GetLastActivePopup() : nullptr; }

BOOL EnableWindow(HWND window, BOOL enable) { return IsWindow(window) ? window->EnableWindow(enable) : FALSE; }

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint) {
  if (!IsWindow(window)) return FALSE;
  window->MoveWindow(x, y, width, height, repaint);
  return TRUE;
}

BOOL GetClientRect(HWND window, RECT* rect) {
  if (!IsWindow(window)) return FALSE;
  window->GetClientRect(rect);
  return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
  if (!IsWindow(window)) return FALSE;
  window->GetWindowRect(rect);
  return TRUE;
}

HWND GetDlgItem(HWND dialog, int id) { return IsWindow(dialog) ? dialog->GetDlgItem(id) : nullptr; }
HWND SetFocus(HWND window) { return IsWindow(window) ? window->SetFocus() : nullptr; }

HWND FindWindowA(const char* className, const char* title) {
  auto& order = TopLevelOrder();
  // Searched from the most recent back, so of two windows with the same title the one last shown
  // or activated is found. With both arguments null, the most recent window is returned.
  for (auto it = order.rbegin(); it != order.rend(); ++it) {
    CWnd* window = *it;
    if (!IsWindow(window)) continue;
    if (className && window->WindowClassName() != className) continue;
    if (title && ToUtf8(window->Widget()->windowTitle()) != title) continue;
    return window;
  }
  return nullptr;
}

int GetSystemMetrics(int index) {
  // Without a screen the sizes are reported as 0. geometry() covers the whole primary screen,
  // including the space taken by panels.
  QScreen* screen = QGuiApplication::primaryScreen();
  switch (index) {
    case SM_CXSCREEN: return screen ? screen->geometry().width() : 0;
    case SM_CYSCREEN: return screen ? screen->geometry().height() : 0;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    default: return 0;
  }
}

BOOL MessageBeep(UINT) {
  QApplication::beep();
  return TRUE;
}
