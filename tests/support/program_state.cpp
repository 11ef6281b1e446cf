#include "support/program_state.h"

#include "app/countdown_dlg.h"
#include "app/scheduler_app.h"
#include "app/scheduler_dlg.h"
#include "app/write_failure_notice.h"
#include "companions/planner/planner_library.h"
#include "companions/power_driver/power_driver_install.h"
#include "core/engine_state.h"
#include "core/settings.h"
#include "core/text_library.h"
#include "editor/event_dlg.h"
#include "engine/actions.h"
#include "engine/calendar.h"
#include "engine/clock_watch.h"
#include "engine/dispatch.h"
#include "engine/next_occurrence.h"
#include "platform/device.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/instance.h"
#include "platform/intl.h"
#include "platform/message_box.h"
#include "platform/power_notifications.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/session.h"
#include "platform/timebase.h"
#include "platform/translation.h"
#include "power/power_driver.h"
#include "store/event_list.h"

#include <cstring>

namespace {

// The values the plain globals hold when the program starts, copied before main() runs: they
// are all constant-initialised, so they hold their start values before any dynamic
// initialisation, this copy's included.
struct StartValues {
  char dateSeparator[sizeof DateSeparator];
  char timeSeparator[sizeof TimeSeparator];
  int wakeupAvailable = WakeupAvailable;
  int use24Hour = Use24Hour;
  int leadingZeroTime = LeadingZeroTime;
  int dateOrder = DateOrder;
  int monthFieldWidth = MonthFieldWidth;
  int dayFieldWidth = DayFieldWidth;
  int yearFieldWidth = YearFieldWidth;
  std::uint32_t daysInMonth[13];
  EventMoment nextEventMoment = NextEventMoment;
  EventMoment nextWakeMoment = NextWakeMoment;
  DWORD wakePending = WakePending;
  TimeValue nextMomentsComputedAt = NextMomentsComputedAt;
  int catchUpRun = CatchUpRun;
  DWORD suspendConfirmed = SuspendConfirmed;
  int selectedLine = SelectedLine;
  int keepSelection = KeepSelection;
  int refreshHeld = RefreshHeld;
  int editorMode = EditorMode;
  int currentEventIndex = CurrentEventIndex;
  int commandRowHeight = CommandRowHeight;
  DWORD bytesReturned = BytesReturned;

  StartValues() {
    std::memcpy(dateSeparator, DateSeparator, sizeof dateSeparator);
    std::memcpy(timeSeparator, TimeSeparator, sizeof timeSeparator);
    std::memcpy(daysInMonth, DaysInMonth, sizeof daysInMonth);
  }
};

const StartValues kStart;

// The window class CSchedulerApp::InitInstance registers for its single instance.
constexpr char kSchedulerClassName[] = "ScheduleClass";

}  // namespace

void ResetProgramState() {
  // The test hooks first, so that nothing below reaches a test's recorder or clock.
  SetModalRunHookForTesting(nullptr);
  SetLaunchRecorderForTesting(nullptr);
  SetMessageBoxResponderForTesting(nullptr);
  SetOpenFileDialogForTesting(nullptr);
  SetProfileWriteHookForTesting(nullptr);
  SetProgramDirectoryForTesting("");
  SetPlannerFileForTesting("");
  SetClockForTesting(nullptr);
  SetElapsedClockForTesting(nullptr);

  // The main window's watches and handlers (each a no-op when it is not running). The write
  // watch is started and stopped once: its start forgets a failure it told of.
  StopClockSetWatch();
  StopPowerNotifications();
  StopSessionWatch();
  SetActivationHandler(nullptr);
  SetTerminationHandler(nullptr);
  WatchEventFileWrites();
  SetProfileWriteObserver(nullptr);
  SetProfileCacheEnabled(true);

  // The dispatch: its queue, the moments it performed, the kept check moment and the flags.
  DropPendingActions();
  delete LastCheckTime;
  LastCheckTime = nullptr;
  CatchUpRun = kStart.catchUpRun;
  ForgetPerformedMoments();
  ResetLaunchRefusalsForTesting();

  // The countdown's moments and its answer.
  delete CountdownStart;
  CountdownStart = nullptr;
  delete CountdownEnd;
  CountdownEnd = nullptr;
  SuspendConfirmed = kStart.suspendConfirmed;

  // The next moments and the kept conversion of the next one.
  NextEventMoment = kStart.nextEventMoment;
  NextWakeMoment = kStart.nextWakeMoment;
  WakePending = kStart.wakePending;
  NextMomentsComputedAt = kStart.nextMomentsComputedAt;
  ForgetKeptTimeValue();
  std::memcpy(DaysInMonth, kStart.daysInMonth, sizeof DaysInMonth);

  // The power driver: the program's handle closed and no driver registered.
  if (DriverHandle != INVALID_HANDLE_VALUE) CloseHandle(DriverHandle);
  DriverHandle = INVALID_HANDLE_VALUE;
  BytesReturned = kStart.bytesReturned;
  RegisterDeviceDriver(POWER_DRIVER_NAME, nullptr);

  // The program paths and the user's conventions.
  ProgramDir[0] = IniPath[0] = HelpPath[0] = '\0';
  WakeupAvailable = kStart.wakeupAvailable;
  std::memcpy(DateSeparator, kStart.dateSeparator, sizeof DateSeparator);
  std::memcpy(TimeSeparator, kStart.timeSeparator, sizeof TimeSeparator);
  Use24Hour = kStart.use24Hour;
  LeadingZeroTime = kStart.leadingZeroTime;
  DateOrder = kStart.dateOrder;
  MonthFieldWidth = kStart.monthFieldWidth;
  DayFieldWidth = kStart.dayFieldWidth;
  YearFieldWidth = kStart.yearFieldWidth;
  UseIntlLocaleForTesting("");
  RemoveTranslations();

  // The main window's, the list's and the editor's globals.
  if (ClassRegistered) UnregisterClassA(kSchedulerClassName, nullptr);
  ClassRegistered = 0;
  CommandRowHeight = kStart.commandRowHeight;
  std::memset(CaptionText, 0, sizeof CaptionText);
  std::memset(TextBuffer, 0, sizeof TextBuffer);
  SelectedLine = kStart.selectedLine;
  KeepSelection = kStart.keepSelection;
  RefreshHeld = kStart.refreshHeld;
  EditorMode = kStart.editorMode;
  CurrentEventIndex = kStart.currentEventIndex;
}
