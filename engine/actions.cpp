#include "engine/actions.h"

#include "companions/planner/event_keys.h"
#include "core/event_codes.h"
#include "core/text_library.h"

#include "core/settings.h"
#include "engine/program_watch.h"
#include "platform/messages.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "power/power_driver.h"
#include "res/resource_ids.h"
#include "store/event_store.h"

#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <deque>
#include <set>

namespace {

std::deque<std::string>& PendingNotices() {
  static std::deque<std::string> notices;
  return notices;
}

// The refusals told in this run: a repeating event with a line that will never start is told
// once, not at every occurrence.
std::set<std::string>& ToldRefusals() {
  static std::set<std::string> told;
  return told;
}

std::string EventName(int n) { return EventNameText(n, ReadEventText(n, kDescriptionKey, "", 64)); }

// The notice goes to the main window by a posted message: the walk that performs the events
// goes on undisturbed, and the box is shown after it.
void TellRefusal(const std::string& text, const std::string& commandLine) {
  const std::string key = text + '\n' + commandLine;
  if (ToldRefusals().count(key)) return;
  PendingNotices().push_back(text);
  // Without a main window to tell it, it counts as not told.
  if (PostMessageA(AfxGetMainWnd(), WM_SCHED_LAUNCHREFUSED, 0, 0))
    ToldRefusals().insert(key);
  else
    PendingNotices().pop_back();
}

}  // namespace

std::string MessageProgramLine(const char* programDir, int n) {
  // The line is split into words where blanks stand; the quoted form keeps a folder with
  // blanks or double quotes in its name one word.
  return QuoteCommandWord(std::string(programDir ? programDir : "") + "NOTIVOX.EXE") + " " + std::to_string(n);
}

std::string LaunchRefusal(int n, const std::string& commandLine) {
  char text[1024];
  // The name first: each GetText overwrites the text of the call before.
  const std::string name = EventName(n);
  if (commandLine.size() > kCommandLineLimit) {
    const std::string format = GetText(kCommandLineTooLongText);
    std::snprintf(text, sizeof text, format.c_str(), name.c_str(), commandLine.size(), kCommandLineLimit);
    return text;
  }
  if (HasLineBreakBetweenWords(commandLine)) {
    const std::string format = GetText(kCommandLineBreakText);
    std::snprintf(text, sizeof text, format.c_str(), name.c_str());
    return text;
  }
  return "";
}

std::string TakeLaunchRefusalText() {
  if (PendingNotices().empty()) return "";
  std::string text = PendingNotices().front();
  PendingNotices().pop_front();
  return text;
}

void ResetLaunchRefusalsForTesting() {
  PendingNotices().clear();
  ToldRefusals().clear();
}

int PerformAction(int n, int action, int status, char* text, int catchUp) {
  if (status != 1) return 0;
  // The dispatcher's buffer holds at most 255 bytes: the stored line decides, and a line that
  // was cut there is never started. An action whose "commandline" is a command line reads it.
  const ActionRow* row = ActionRowOf(action);
  const std::string stored = row && row->field == ActionField::kCommandLine
                                 ? ReadProfileString(IniPath, EventSection(n), kCommandLineKey, text)
                                 : std::string();
  return PerformActionOfLine(n, action, stored, catchUp);
}

int PerformActionOfLine(int n, int action, const std::string& storedLine, int catchUp) {
  // Every action of the rows is handled here; a code without its case is a compile error.
  if (!ActionRowOf(action)) return 0;
  switch (static_cast<EventAction>(action)) {
    case kRunProgram: {
      PowerCommand(DRIVER_CMD_WAKE_SCREEN);
      const std::string& commandLine = storedLine;
      std::string refusal = LaunchRefusal(n, commandLine);
      if (!refusal.empty()) {
        TellRefusal(refusal, commandLine);
        return 0;
      }
      StartWatchedProgram(n, commandLine);
      return 0;
    }
    case kShowMessage: {
      PowerCommand(DRIVER_CMD_WAKE_SCREEN);
      // The message program beside the scheduler runs as the user: not one that another user
      // could have put there or changed.
      const std::string program = std::string(ProgramDir) + "NOTIVOX.EXE";
      if (::access(program.c_str(), F_OK) == 0 && !CompanionProgramTrusted(program)) {
        std::fprintf(stderr, "scheduler: %s is not started: another user could have put it there or changed it\n",
                     program.c_str());
        return 0;
      }
      StartWatchedProgram(n, MessageProgramLine(ProgramDir, n));
      return 0;
    }
    case kSuspendComputer:
      if (catchUp != 0) return 0;
      PowerCommand(DRIVER_CMD_WAKE_SCREEN);
      RecordPerformedWithoutProgram(n, "suspend");
      return 1;
    case kPowerEvent:  // only wakes the computer, which its alarm did
    case kActionEnd: break;
  }
  return 0;
}
