#include "res/feature_strings.h"

#include "platform/strings.h"

#include <vector>

void RegisterFeatureStrings() {
  RegisterProgramString(kCommandHelpString,
      "Usage: scheduler [/h | --tray]\n"
      "       scheduler --list | --next\n"
      "       scheduler --add [--frequency F] [--time HH:MM] [--day D] [--date N] [--month N]\n"
      "                       [--year YYYY] [--action A] [--wakeup] [--command TEXT]\n"
      "                       [--description TEXT]\n"
      "       scheduler --remove N | --enable N | --disable N\n"
      "       scheduler --help | --version\n"
      "\n"
      "Without a command the Scheduler starts with its window. /h starts it with the window\n"
      "hidden and no icon; --tray starts it hidden to its icon in the notification area, as OK\n"
      "hides it.\n"
      "\n"
      "Commands work on SCHEDULE.INI beside the program; a running Scheduler sees their\n"
      "changes at once.\n"
      "  --list     one line per event: its number, description, frequency, time and next\n"
      "             moment (YYYY-MM-DD HH:MM, empty when there is none), separated by tabs\n"
      "  --next     the next event and the next wake-up, one line each; nothing when none\n"
      "  --add      adds an event, checked as the editor checks it; prints its number\n"
      "    --frequency  once, hourly, daily, weekdays, weekly or monthly (default: once)\n"
      "    --time       the time on the 24-hour clock (default: now)\n"
      "    --day        the weekday of a weekly event: sunday to saturday, or 0 to 6\n"
      "    --date       the day of the month of a one-time or monthly event (default: today)\n"
      "    --month      the month of a one-time event, 1 to 12 (default: this month)\n"
      "    --year       the year of a one-time event, 1980 to 2079 (default: this year)\n"
      "    --action     program, message, suspend or power (default: program)\n"
      "    --wakeup     wake the computer for the event\n"
      "    --command    the command line of a program, or the text of a message\n"
      "    --description  the description (default: the action's name)\n"
      "  --remove N   deletes event N\n"
      "  --enable N, --disable N   enables or disables event N\n"
      "\n"
      "Exit status: 0 done, 1 refused (the reason on standard error), 2 a wrong command line.\n");
  RegisterProgramString(kUnknownOptionString, "Unknown option %s. See scheduler --help.");
  RegisterProgramString(kMissingValueString, "The option %s needs a value.");
  RegisterProgramString(kBadValueString, "\"%1$s\" is not a value of %2$s.");
  RegisterProgramString(kNoSuchEventString, "There is no event %d.");
  RegisterProgramString(kFieldNotUsedString, "%1$s is not used by an event of the frequency \"%2$s\".");
  RegisterProgramString(kNoWakeupString,
                        "This computer cannot be woken at a set time, so an event cannot wake it or suspend it.");
  RegisterProgramString(kTextTooLongString, "The text of %1$s may hold at most %2$d bytes.");
  RegisterProgramString(kDescriptionLinesString, "The description must be a single line.");
  RegisterProgramString(kOptionOutOfPlaceString, "%s cannot be given here. See scheduler --help.");
  RegisterProgramString(kDayBeyondMonthString, "Day %1$d is beyond the end of the month, which has %2$d days.");
  RegisterProgramString(kSnoozeString, "&Snooze 10 minutes");
  RegisterProgramString(kShowString, "Show");
  RegisterProgramString(kMessageCaptionString, "%s - Message");
  RegisterProgramString(kMessageCutString,
                        "This message is too long to show whole: only its first %d KB are shown. The whole text "
                        "is in SCHEDULE.INI.");
  RegisterProgramString(kPlainMessageCaptionString, "Message");
}

std::string FeatureString(unsigned int id) {
  std::vector<char> buffer(4096);
  int length = LoadStringA(id, buffer.data(), static_cast<int>(buffer.size()));
  return std::string(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}
