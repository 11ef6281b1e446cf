/*
 * Builds a table of user-visible texts, the command-line help, error messages and captions among
 * them, and hands them out again by number. Registration looks each English text up in the
 * installed translations, converts the result to UTF-8 and stores it under its id; a later lookup
 * loads it back from the program's strings by that id. The texts have to be registered before they
 * are fetched, and a fetched text still has its printf placeholders, which the caller must fill.
 */
#include "res/feature_strings.h"

#include "platform/strings.h"

#include <QCoreApplication>

#include <vector>

namespace {

// The string in the user's language, where the program has installed a translation (the
// context "ProgramStrings", as strings 101 to 103).
void Register(unsigned int id, const QString& text) { RegisterProgramString(id, text.toUtf8().constData()); }

}  // namespace

// The language is settled while this runs: translate() searches the translators installed at that
// moment and returns the English text where none has a match. A translator installed later changes
// nothing until the texts are registered again.
void RegisterFeatureStrings() {
  // The adjacent literals join into one string, and that whole string is the translation key.
  // Changing a single character of the English leaves an existing translation unmatched, and the
  // help falls back to English. The columns are made with spaces, and the text ends with its own
  // line break, unlike the messages below.
  Register(kCommandHelpString,
           QCoreApplication::translate(
               "ProgramStrings",
               "Usage: scheduler [/h | --tray]\n"
               "       scheduler --list | --next\n"
               "       scheduler --add [--frequency F] [--time HH:MM] [--day D] [--date N] [--month N]\n"
               "                       [--year YYYY] [--action A] [--wakeup] [--command TEXT]\n"
               "                       [--description TEXT] [--catch-up]\n"
               "       scheduler --remove N | --enable N | --disable N\n"
               "       scheduler --where | --autostart on|off | --history\n"
               "       scheduler --help | --version\n"
               "\n"
               "Without a command the Scheduler starts with its window. /h starts it with the window\n"
               "hidden and no icon; --tray starts it hidden to its icon in the notification area, as OK\n"
               "hides it.\n"
               "\n"
               "Commands work on your SCHEDULE.INI, the window's file: beside the program where its\n"
               "folder is yours, else in ~/.local/share/scheduler ($XDG_DATA_HOME/scheduler). A running\n"
               "Scheduler sees their changes at once.\n"
               "  --where    prints the path of your SCHEDULE.INI\n"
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
               "    --catch-up   run once when missed: performed once after a start or resume\n"
               "                 when its last moment passed while the Scheduler did not run\n"
               "  --remove N   deletes event N\n"
               "  --enable N, --disable N   enables or disables event N\n"
               "  --history  what was performed, oldest first: when, the event, what it ran, how\n"
               "             the program ended, and the last lines of its output\n"
               "  --autostart on|off   starts the Scheduler in the notification area with your\n"
               "             session, or no longer (your own entry in ~/.config/autostart)\n"
               "\n"
               "Exit status: 0 done, 1 refused (the reason on standard error), 2 a wrong command line.\n"));
  Register(kUnknownOptionString,
           QCoreApplication::translate("ProgramStrings", "Unknown option %s. See scheduler --help."));
  Register(kMissingValueString, QCoreApplication::translate("ProgramStrings", "The option %s needs a value."));
  // The numbered placeholders let a translation change the word order while the arguments stay in
  // place: the value first, the option second. With 25:00 and --time this reads: "25:00" is not a
  // value of --time.
  Register(kBadValueString, QCoreApplication::translate("ProgramStrings", "\"%1$s\" is not a value of %2$s."));
  Register(kNoSuchEventString, QCoreApplication::translate("ProgramStrings", "There is no event %d."));
  Register(kFieldNotUsedString,
           QCoreApplication::translate("ProgramStrings", "%1$s is not used by an event of the frequency \"%2$s\"."));
  Register(
      kNoWakeupString,
      QCoreApplication::translate(
          "ProgramStrings", "This computer cannot be woken at a set time, so an event cannot wake it or suspend it."));
  // The limit is given in bytes, not characters; in UTF-8 an accented letter such as é takes two.
  // The second argument must be an int, the first a char pointer.
  Register(kTextTooLongString,
           QCoreApplication::translate("ProgramStrings", "The text of %1$s may hold at most %2$d bytes."));
  Register(kDescriptionLinesString,
           QCoreApplication::translate("ProgramStrings", "The description must be a single line."));
  Register(kOptionOutOfPlaceString,
           QCoreApplication::translate("ProgramStrings", "%s cannot be given here. See scheduler --help."));
  // Both arguments are ints, the day asked for and then the length of the month: 31 and 30 give
  // "Day 31 is beyond the end of the month, which has 30 days."
  Register(
      kDayBeyondMonthString,
      QCoreApplication::translate("ProgramStrings", "Day %1$d is beyond the end of the month, which has %2$d days."));
  Register(kBlankAtEndString,
           QCoreApplication::translate("ProgramStrings",
                                       "The text of %s may not begin or end with a blank: the event file would not "
                                       "keep it. Leave the blank out."));
  Register(kOutOfMemoryString,
           QCoreApplication::translate("ProgramStrings",
                                       "There is not enough memory for this request. Nothing was changed."));
  // The ampersand marks S as the mnemonic. The ten minutes are part of the wording, not an
  // argument, so another delay needs a new text and new translations.
  Register(kSnoozeString, QCoreApplication::translate("ProgramStrings", "&Snooze 10 minutes"));
  Register(kShowString, QCoreApplication::translate("ProgramStrings", "Show"));
  Register(kMessageCaptionString, QCoreApplication::translate("ProgramStrings", "%s - Message"));
  // The argument counts kilobytes, so a limit held in bytes has to be divided before it is filled
  // in.
  Register(kMessageCutString,
           QCoreApplication::translate(
               "ProgramStrings",
               "This message is too long to show whole: only its first %d KB are shown. The whole text "
               "is in SCHEDULE.INI."));
  // Unlike the caption with a placeholder above, this one is complete as it stands and takes no
  // argument.
  Register(kPlainMessageCaptionString, QCoreApplication::translate("ProgramStrings", "Message"));
  Register(kEventsAreInString, QCoreApplication::translate("ProgramStrings", "Your events are in %s."));
  Register(kAutostartOnString,
           QCoreApplication::translate("ProgramStrings",
                                       "The Scheduler now starts in the notification area with your session (%s)."));
  Register(kAutostartOffString,
           QCoreApplication::translate("ProgramStrings", "The Scheduler no longer starts with your session."));
  Register(kAutostartWasOffString,
           QCoreApplication::translate("ProgramStrings", "The Scheduler was not set to start with your session."));
  // The first argument is the entry, the second the reason; the full stop is already here, so the
  // reason should come without one.
  Register(kAutostartFailedString,
           QCoreApplication::translate("ProgramStrings", "The autostart entry %1$s could not be changed: %2$s."));
}

std::string FeatureString(unsigned int id) {
  // The help is by far the longest text, roughly 2,500 bytes in English, so this size leaves room
  // for a longer translation. A text that outgrows it would come back cut.
  std::vector<char> buffer(4096);
  int length = LoadStringA(id, buffer.data(), static_cast<int>(buffer.size()));
  // A length of zero or less yields an empty string. Without the test, a negative value such as -1
  // would turn into a huge std::size_t and the constructor would read far past the buffer.
  return std::string(buffer.data(), static_cast<std::size_t>(length > 0 ? length : 0));
}
