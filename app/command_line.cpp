#include "app/command_line.h"
#include "app/date_conventions.h"
#include "companions/planner/event_keys.h"

#include "companions/planner/planner_library.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/stored_year.h"
#include "core/text_library.h"
#include "engine/calendar.h"
#include "engine/history.h"
#include "engine/missed_runs.h"
#include "engine/next_occurrence.h"
#include "platform/device.h"
#include "platform/intl.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/timebase.h"
#include "power/power_driver.h"
#include "res/feature_strings.h"
#include "res/program_strings.h"
#include "res/resource_ids.h"
#include "store/event_identity.h"
#include "store/event_list.h"
#include "store/event_store.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kTextSize = 256;  // a stored text holds at most 255 bytes, as in the editor

enum class Command { None, Help, Version, List, Next, Add, Remove, Enable, Disable, Where, Autostart, History };

struct Options {
  Command command = Command::None;
  int eventNumber = 0;
  std::map<std::string, std::string> values;  // --add's options as given, by name
  bool wakeup = false;
  bool catchUp = false;  // --catch-up: run once when missed
};

// Texts in the program's string table are printf formats of their own.
std::string Format(const std::string& format, ...) {
  va_list arguments;
  va_start(arguments, format);
  // A result longer than 2047 bytes is cut to fit, with the closing zero still written.
  char text[2048];
  std::vsnprintf(text, sizeof text, format.c_str(), arguments);
  va_end(arguments);
  return text;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Lower(std::string text) {
  // The cast to unsigned char matters for bytes above 127: where char is signed they would reach
  // tolower as negative numbers, which it does not accept.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A whole decimal number in [low, high], nothing before or after it.
std::optional<int> Number(const std::string& text, int low, int high) {
  // Nine digits at most keep atoi within int: 999999999 fits, while a tenth digit could overflow.
  // Signs and blanks fail the digit test below, so "-1" and "+5" are refused, but "007" gives 7.
  if (text.empty() || text.size() > 9) return std::nullopt;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
  int value = std::atoi(text.c_str());
  if (value < low || value > high) return std::nullopt;
  return value;
}

// A name out of a list, or its index as a number.
std::optional<int> Choice(const std::string& text, const std::vector<std::string>& names) {
  std::string lower = Lower(text);
  // Names are compared in lower case, so the lists must hold lower-case words. With the frequency
  // list, "Weekly" and "4" both give 4, while "6" is past the last index and gives nothing.
  for (std::size_t i = 0; i < names.size(); ++i)
    if (lower == names[i]) return static_cast<int>(i);
  return Number(text, 0, static_cast<int>(names.size()) - 1);
}

// The command-line names of the frequencies and actions, from their rows.
template <typename Row, std::size_t N>
std::vector<std::string> CommandNames(const Row (&rows)[N]) {
  std::vector<std::string> names;
  for (const Row& row : rows) names.push_back(row.commandName);
  return names;
}

const std::vector<std::string> kWeekdayNames = {"sunday",   "monday", "tuesday", "wednesday",
                                                "thursday", "friday", "saturday"};
const std::vector<std::string> kAddOptions = {"--frequency", "--time",   "--day",     "--date",       "--month",
                                              "--year",      "--action", "--command", "--description"};

bool IsAddOption(const std::string& name) {
  for (const std::string& option : kAddOptions)
    if (option == name) return true;
  return false;
}

// The program of a command line, as the editor's check takes it: the first word, line breaks
// around the command not counted.
std::string ProgramName(std::string commandLine) {
  // Worked example: "\r\nbackup.exe /q\r\n" loses its line breaks at both ends and yields
  // "backup.exe". A text of line breaks alone becomes empty, and one of blanks alone is returned
  // unchanged.
  std::size_t end = commandLine.find_last_not_of("\r\n");
  commandLine.erase(end == std::string::npos ? 0 : end + 1);
  std::size_t start = commandLine.find_first_not_of("\r\n");
  commandLine.erase(0, start == std::string::npos ? commandLine.size() : start);
  std::size_t word = commandLine.find_first_not_of(' ');
  if (word == std::string::npos) return commandLine;
  return commandLine.substr(0, commandLine.find(' ', word));
}

// The last failed write of the run, told by the profile layer.
std::string writeFailure;
void NoteWrite(const std::string& file, bool written, const std::string& reason) {
  // The first failure is the one kept, because later ones find the text already filled. Successful
  // writes do not clear it, so a command that makes several writes still reports the one that
  // failed.
  if (!written && writeFailure.empty()) writeFailure = Format(GetText(kNotSavedText), file.c_str(), reason.c_str());
}

class Run {
public:
  Run(std::string* out, std::string* error, const std::function<void(std::string&)>& deliver)
      : out_(*out), error_(*error), deliver_(deliver) {}

  int Parse(const std::vector<std::string>& arguments, Options* options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      const std::string& argument = arguments[i];
      Command command = CommandOf(argument);
      if (command != Command::None) {
        if (options->command != Command::None) return Usage(kOptionOutOfPlaceString, argument);
        options->command = command;
        if (command == Command::Remove || command == Command::Enable || command == Command::Disable) {
          if (i + 1 >= arguments.size()) return Usage(kMissingValueString, argument);
          std::optional<int> n = Number(arguments[++i], 1, 999999);
          if (!n) return Bad(arguments[i], argument);
          options->eventNumber = *n;
        }
        if (command == Command::Autostart) {
          if (i + 1 >= arguments.size()) return Usage(kMissingValueString, argument);
          options->values[argument] = arguments[++i];
        }
      } else if (argument == "--wakeup") {
        if (options->command != Command::Add) return Usage(kOptionOutOfPlaceString, argument);
        options->wakeup = true;
      } else if (argument == "--catch-up") {
        if (options->command != Command::Add) return Usage(kOptionOutOfPlaceString, argument);
        options->catchUp = true;
      } else if (IsAddOption(argument)) {
        if (options->command != Command::Add) return Usage(kOptionOutOfPlaceString, argument);
        if (i + 1 >= arguments.size()) return Usage(kMissingValueString, argument);
        if (options->values.count(argument)) return Usage(kOptionOutOfPlaceString, argument);
        options->values[argument] = arguments[++i];
      } else {
        return Usage(kUnknownOptionString, argument);
      }
    }
    return 0;
  }

  int Execute(const Options& options) {
    switch (options.command) {
      case Command::Help: return Help();
      case Command::Version: out_ += std::string("scheduler ") + kProgramVersion + "\n"; return 0;
      case Command::List: return List();
      case Command::Next: return Next();
      case Command::Add: return Add(options);
      case Command::Remove: return Remove(options.eventNumber);
      case Command::Enable: return SetStatus(options.eventNumber, 1);
      case Command::Disable: return SetStatus(options.eventNumber, 0);
      case Command::Where: return Where();
      case Command::Autostart: return Autostart(options.values.at("--autostart"));
      case Command::History: out_ += FormatHistory(ReadHistory(HistoryPath())); return 0;
      case Command::None: break;
    }
    return 0;
  }

private:
  static Command CommandOf(const std::string& argument) {
    if (argument == "--help") return Command::Help;
    if (argument == "--version") return Command::Version;
    if (argument == "--list") return Command::List;
    if (argument == "--next") return Command::Next;
    if (argument == "--add") return Command::Add;
    if (argument == "--remove") return Command::Remove;
    if (argument == "--enable") return Command::Enable;
    if (argument == "--disable") return Command::Disable;
    if (argument == "--where") return Command::Where;
    if (argument == "--autostart") return Command::Autostart;
    if (argument == "--history") return Command::History;
    return Command::None;
  }

  int Usage(unsigned int textId, const std::string& option) {
    error_ += Format(FeatureString(textId), option.c_str()) + "\n";
    return 2;
  }
  // A value that is not understood is a command line not understood, like an unknown option.
  int Bad(const std::string& value, const std::string& option) {
    error_ += Format(FeatureString(kBadValueString), value.c_str(), option.c_str()) + "\n";
    return 2;
  }
  void Refuse(const std::string& text) { error_ += text + "\n"; }

  // The moment as scripts read it, "YYYY-MM-DD hh:mm" (each field at least as wide, longer
  // ones whole), put together by hand: the list formats one for nearly every event.
  static void AppendMoment(std::string& out, const EventMoment& moment) {
    auto field = [&out](std::uint32_t value, int width) {
      char digits[10];
      int count = 0;
      do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
      } while (value != 0);
      for (int pad = count; pad < width; ++pad) out += '0';
      while (count > 0) out += digits[--count];
    };
    field(moment.year, 4);
    out += '-';
    field(moment.month, 2);
    out += '-';
    field(moment.day, 2);
    out += ' ';
    field(moment.hour, 2);
    out += ':';
    field(moment.minute, 2);
  }
  static std::string MomentText(const EventMoment& moment) {
    std::string text;
    AppendMoment(text, moment);
    return text;
  }

  // The reference of the next moments, the minute after now as the window's refresh counts
  // it, with its time value and its naive seconds (MomentConversions) for the comparisons.
  struct Reference {
    EventMoment moment;
    std::uint32_t weekday = 0;
    TimeValue value = -1;
    std::optional<std::int64_t> naive;
  };

  static Reference ReferenceNow(MomentConversions& conversions) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    Reference ref;
    ref.moment = MinuteAfter(now, &ref.weekday);
    ref.value = conversions.Convert(ref.moment);
    ref.naive = MomentConversions::NaiveSeconds(ref.moment);
    return ref;
  }

  // An event's next moment from the reference, as the window's refresh counts it; none for a
  // disabled event, a frequency without a rule, or a moment before the reference (a one-time
  // moment that has passed) or one that cannot be represented.
  static std::optional<EventMoment> NextMoment(const EventNumbers& numbers, const Reference& ref,
                                               MomentConversions& conversions) {
    if (numbers.status != 1 || !FrequencyHasRule(numbers.frequency)) return std::nullopt;
    const EventMoment moment = NextMomentFrom(numbers.frequency, TimeKeysOf(numbers), ref.moment, ref.weekday);
    if (!conversions.AtOrAfter(moment, ref.value, ref.naive)) return std::nullopt;
    return moment;
  }

  int List() {
    MomentConversions conversions;
    const Reference ref = ReferenceNow(conversions);
    if (deliver_) out_.reserve(kOutputPiece + 1024);
    WalkEventLines([&](int n, const EventNumbers& numbers, std::string& line) {
      const std::optional<EventMoment> next = NextMoment(numbers, ref, conversions);
      out_ += std::to_string(n);
      out_ += '\t';
      // The list's columns are a tab and a blank apart; here a tab alone.
      const char* at = line.data();
      const char* const end = at + line.size();
      while (const char* tab = static_cast<const char*>(std::memchr(at, '\t', static_cast<std::size_t>(end - at)))) {
        out_.append(at, tab + 1);
        at = tab + 1 < end && tab[1] == ' ' ? tab + 2 : tab + 1;
      }
      out_.append(at, end);
      out_ += '\t';
      if (next) AppendMoment(out_, *next);
      out_ += '\n';
      DeliverPiece();
    });
    return 0;
  }

  int Next() {
    MomentConversions conversions;
    const Reference ref = ReferenceNow(conversions);
    // The coming moments that may be the earliest, in event order. A moment whose naive
    // seconds lie kMargin or more after the earliest naive seconds of its kind comes after
    // that one and is dropped unconverted; the rest are converted and compared at the end.
    struct Coming {
      int n;
      EventMoment moment;
      std::optional<std::int64_t> naive;
      bool wakeup;
    };
    std::vector<Coming> coming;
    std::optional<std::int64_t> earliest[2];  // of every event, of the wake-up events
    auto beyond = [&](const std::optional<std::int64_t>& naive, int kind) {
      return naive && earliest[kind] && *naive >= *earliest[kind] + MomentConversions::kMargin;
    };
    WalkEventNumbersRead([&](int n, const EventNumbers& numbers) {
      const std::optional<EventMoment> next = NextMoment(numbers, ref, conversions);
      if (!next) return;
      Coming found{n, *next, MomentConversions::NaiveSeconds(*next), numbers.wakeup == 1};
      if (beyond(found.naive, 0) && (!found.wakeup || beyond(found.naive, 1))) return;
      for (int kind : {0, 1}) {
        if (kind == 1 && !found.wakeup) continue;
        if (found.naive && (!earliest[kind] || *found.naive < *earliest[kind])) earliest[kind] = found.naive;
      }
      coming.push_back(found);
    });
    // The first event of the least time value, of each kind.
    const Coming* first[2] = {nullptr, nullptr};
    TimeValue firstValue[2] = {0, 0};
    for (const Coming& candidate : coming) {
      for (int kind : {0, 1}) {
        if ((kind == 1 && !candidate.wakeup) || beyond(candidate.naive, kind)) continue;
        const TimeValue value = conversions.Convert(candidate.moment);
        if (!first[kind] || value < firstValue[kind]) {
          first[kind] = &candidate;
          firstValue[kind] = value;
        }
      }
    }
    auto line = [&](const char* label, const Coming& found) {
      out_ += std::string(label) + "\t" + std::to_string(found.n) + "\t" + MomentText(found.moment) + "\t" +
              ReadEventText(found.n, kDescriptionKey, "", kTextSize) + "\n";
    };
    if (first[0]) line("event", *first[0]);
    if (first[1]) line("wakeup", *first[1]);
    return 0;
  }

  bool EventExists(int n) {
    if (n >= 1 && n <= CountEvents()) return true;
    Refuse(Format(FeatureString(kNoSuchEventString), n));
    return false;
  }

  // Call after a write: turns a failure noted by NoteWrite into a message and status 1.
  int Written() {
    if (writeFailure.empty()) return 0;
    Refuse(writeFailure);
    return 1;
  }

  // The event given by its number when the command began, wherever another writer moves it
  // before the change is written; an event that is gone by then is not changed.
  int Remove(int n) {
    if (!EventExists(n)) return 1;
    bool gone = false;
    // An event without an id of its own gets one first, as the window's Delete gives it.
    const int id = OwnEventId(IdentifyEvent(n), &gone);
    if (gone) return ChangedMeanwhile();
    if (id < 0 || RemoveEvent(id, 0) == 2) {
      Refuse(writeFailure.empty() ? GetText(kNotDeletedText) : writeFailure);
      return 1;
    }
    return 0;
  }

  int SetStatus(int n, int status) {
    if (!EventExists(n)) return 1;
    if (status == 1 && ReadEventInt(n, kFrequencyKey, 0) == kOnce && ReadEventInt(n, kStatusKey, 1) == 0) {
      // As in the window: enabling a one-time event whose moment has passed would only expire
      // it again; it needs a new moment.
      TimeValue moment =
          MakeTimeValue(FullYear(ReadEventInt(n, kYearKey, 1)), ReadEventInt(n, kMonthKey, 1),
                        ReadEventInt(n, kDateKey, 1), ReadEventInt(n, kHourKey, 0), ReadEventInt(n, kMinuteKey, 0), 0);
      if (moment < CurrentTimeValue()) {
        Refuse(GetText(kMomentPassedText));
        return 1;
      }
    }
    EventChange change(IdentifyEvent(n), EventMatch::kSameEvent);
    WriteEventStatus(n, status);
    if (!change.Apply() && !change.Found()) return ChangedMeanwhile();
    return Written();
  }

  int ChangedMeanwhile() {
    Refuse(GetText(kChangedMeanwhileText));
    return 1;
  }

  // --add: the fields a new event gets in the editor, each option in place of the field it
  // names, then the editor's checks, then the planner library.
  int Add(const Options& options) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    auto given = [&](const char* name) -> const std::string* {
      auto found = options.values.find(name);
      return found == options.values.end() ? nullptr : &found->second;
    };

    int frequency = kOnce;
    if (const std::string* text = given("--frequency")) {
      // The names are those of the frequencies with a rule, in the order of their codes.
      std::optional<int> value = Choice(*text, CommandNames(kFrequencyRows));
      if (!value) return Bad(*text, "--frequency");
      frequency = kFrequencyRows[*value].code;
    }
    const FrequencyRow& frequencyRow = kFrequencyRows[frequency];
    std::string frequencyName = StripAmpersand(GetText(frequencyRow.nameText));
    // The fields the editor enables for the frequency; the others may not be given.
    const bool usesWeekday = (frequencyRow.fields & kWeekdayField) != 0;
    const bool usesDate = (frequencyRow.fields & kDayField) != 0;
    const bool usesMonthAndYear = (frequencyRow.fields & (kMonthField | kYearField)) != 0;
    for (auto [name, used] : {std::pair<const char*, bool>{"--day", usesWeekday},
                              {"--date", usesDate},
                              {"--month", usesMonthAndYear},
                              {"--year", usesMonthAndYear}}) {
      if (given(name) && !used) {
        Refuse(Format(FeatureString(kFieldNotUsedString), name, frequencyName.c_str()));
        return 1;
      }
    }

    // Without a time the event is for the next minute: this minute has begun, and a one-time
    // event in it would be refused as passed.
    if (!given("--time")) {
      std::uint32_t weekday = 0;
      const EventMoment soon = MinuteAfter(now, &weekday);
      now.wYear = static_cast<WORD>(soon.year);
      now.wMonth = static_cast<WORD>(soon.month);
      now.wDay = static_cast<WORD>(soon.day);
      now.wHour = static_cast<WORD>(soon.hour);
      now.wMinute = static_cast<WORD>(soon.minute);
      now.wDayOfWeek = static_cast<WORD>(weekday);
    }
    int hour = now.wHour;
    int minute = now.wMinute;
    if (const std::string* text = given("--time")) {
      std::size_t colon = text->find(':');
      std::optional<int> h = colon == std::string::npos ? std::nullopt : Number(text->substr(0, colon), 0, 23);
      std::optional<int> m = colon == std::string::npos ? std::nullopt : Number(text->substr(colon + 1), 0, 59);
      if (!h || !m) return Bad(*text, "--time");
      hour = *h;
      minute = *m;
    }
    int day = usesWeekday ? now.wDayOfWeek : -1;
    if (const std::string* text = given("--day")) {
      std::optional<int> value = Choice(*text, kWeekdayNames);
      if (!value) return Bad(*text, "--day");
      day = *value;
    }
    int month = usesMonthAndYear ? now.wMonth : 0;
    if (const std::string* text = given("--month")) {
      std::optional<int> value = Number(*text, 1, 12);
      if (!value) return Bad(*text, "--month");
      month = *value;
    }
    int year = StoredYear(now.wYear);
    if (const std::string* text = given("--year")) {
      std::optional<int> value = Number(*text, 1980, 2079);
      if (!value) return Bad(*text, "--year");
      year = StoredYear(*value);
    }
    int date = now.wDay;
    if (const std::string* text = given("--date")) {
      std::optional<int> value = Number(*text, 1, 31);
      if (!value) return Bad(*text, "--date");
      date = *value;
    }
    if (usesMonthAndYear && date > DaysInStoredYearMonth(month, year)) {
      Refuse(Format(FeatureString(kDayBeyondMonthString), date, DaysInStoredYearMonth(month, year)));
      return 1;
    }

    int action = kRunProgram;
    if (const std::string* text = given("--action")) {
      std::optional<int> value = Choice(*text, CommandNames(kActionRows));
      if (!value) return Bad(*text, "--action");
      action = kActionRows[*value].code;
    }
    const ActionRow& actionRow = *ActionRowOf(action);
    for (const char* name : {"--command", "--description"}) {
      const std::string* text = given(name);
      if (text && !text->empty() && (IsBlank(text->front()) || IsBlank(text->back()))) {
        Refuse(Format(FeatureString(kBlankAtEndString), name));
        return 1;
      }
    }
    std::string command = given("--command") ? *given("--command") : "";
    if (given("--command") && actionRow.field == ActionField::kNone) {
      Refuse(Format(FeatureString(kOptionOutOfPlaceString), "--command"));
      return 1;
    }
    if (command.size() >= kTextSize) {
      Refuse(Format(FeatureString(kTextTooLongString), "--command", kTextSize - 1));
      return 1;
    }
    std::string description;
    if (actionRow.buttonId == 0) {
      // A power event is named as the editor of power events names it.
      if (given("--description")) {
        Refuse(Format(FeatureString(kOptionOutOfPlaceString), "--description"));
        return 1;
      }
      description = StripAmpersand(GetText(actionRow.nameText));
    } else if (const std::string* text = given("--description")) {
      description = *text;
      if (description.find_first_of("\r\n") != std::string::npos) {
        Refuse(FeatureString(kDescriptionLinesString));
        return 1;
      }
    } else {
      description = GetText(actionRow.nameText);
    }
    if (description.size() >= kTextSize) {
      Refuse(Format(FeatureString(kTextTooLongString), "--description", kTextSize - 1));
      return 1;
    }
    // A power event always wakes the computer; a suspend never does.
    int wakeup = actionRow.wakes == Waking::kAlways  ? 1
                 : actionRow.wakes == Waking::kNever ? 0
                 : options.wakeup                    ? 1
                                                     : 0;
    if ((wakeup == 1 || action == kSuspendComputer) && !WakeupWorks()) {
      Refuse(FeatureString(kNoWakeupString));
      return 1;
    }

    // The editor's two checks, both told, the date first.
    bool valid = true;
    if (frequency == kOnce && LocalSeconds(FullYear(year), month, date, hour, minute, 0) < CurrentTimeValue()) {
      Refuse(GetText(kMomentPassedText));
      valid = false;
    }
    if (action == kRunProgram) {
      OFSTRUCT found;
      if (OpenFile(ProgramName(command).c_str(), &found, OF_EXIST) == HFILE_ERROR) {
        Refuse(GetText(kProgramNotFoundText));
        valid = false;
      }
    }
    if (!valid) return 1;

    if (ScheduleEvent(frequency, hour, minute, day, date, month, year, action, wakeup, 0, command.c_str(),
                      description.c_str()) != 0) {
      Refuse(writeFailure.empty() ? Format(GetText(kNotSavedText), IniPath, "") : writeFailure);
      return 1;
    }
    if (options.catchUp && !MarkNewEventRunWhenMissed(LastScheduledEventNumber())) {
      Refuse(writeFailure.empty() ? Format(GetText(kNotSavedText), IniPath, "") : writeFailure);
      return 1;
    }
    // The number the event has in the file as it was written, other writers' events counted.
    out_ += std::to_string(LastScheduledEventNumber()) + "\n";
    return 0;
  }

  // Asks the power driver, as the main window does at its start.
  static bool WakeupWorks() {
    // A driver handle that is already open is used and left open. Otherwise one is opened for this
    // question alone, then closed and the shared DriverHandle set back to INVALID_HANDLE_VALUE, so
    // nobody later uses a closed handle.
    HANDLE opened = DriverHandle;
    bool ownHandle = opened == INVALID_HANDLE_VALUE;
    if (ownHandle) DriverHandle = OpenPowerDriver();
    int available = QueryWakeSupport();
    if (ownHandle && DriverHandle != INVALID_HANDLE_VALUE) {
      CloseHandle(DriverHandle);
      DriverHandle = INVALID_HANDLE_VALUE;
    }
    return available == 1;
  }

  // --help, with the one place where this user's events are.
  int Help() {
    out_ += FeatureString(kCommandHelpString);
    out_ += "\n" + Format(FeatureString(kEventsAreInString), EventFileOf(ProgramDirectory()).c_str()) + "\n";
    return 0;
  }

  // --where: the file of the window, the commands, the planner library and the file watch.
  int Where() {
    out_ += std::string(IniPath) + "\n";
    return 0;
  }

  // --autostart on|off: the user's own XDG autostart entry, which starts this program hidden to
  // its icon in the notification area (--tray) with every session.
  int Autostart(const std::string& value) {
    const std::string choice = Lower(value);
    if (choice != "on" && choice != "off") return Bad(value, "--autostart");
    const std::string entry = AutostartEntryPath();
    std::string reason = entry.empty() ? "there is no home folder" : "";
    if (reason.empty() && choice == "off") {
      const bool removed = ::unlink(entry.c_str()) == 0;
      if (removed || errno == ENOENT) {
        out_ += FeatureString(removed ? kAutostartOffString : kAutostartWasOffString) + "\n";
        return 0;
      }
      reason = std::strerror(errno);
    }
    if (reason.empty() && WriteAutostartEntry(entry, &reason)) {
      out_ += Format(FeatureString(kAutostartOnString), entry.c_str()) + "\n";
      return 0;
    }
    Refuse(Format(FeatureString(kAutostartFailedString), entry.empty() ? "scheduler.desktop" : entry.c_str(),
                  reason.c_str()));
    return 1;
  }

  // $XDG_CONFIG_HOME/autostart/scheduler.desktop, by default in ~/.config; empty without a home.
  static std::string AutostartEntryPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string folder = config && config[0] == '/' ? config : "";
    if (folder.empty()) {
      const char* home = std::getenv("HOME");
      std::string base = home && home[0] == '/' ? home : "";
      if (base.empty())
        if (const passwd* user = ::getpwuid(::geteuid()))
          if (user->pw_dir && user->pw_dir[0] == '/') base = user->pw_dir;
      if (base.empty()) return std::string();
      folder = base + "/.config";
    }
    return folder + "/autostart/scheduler.desktop";
  }

  // Exec takes the program as one quoted argument: inside the quotes a backslash, double
  // quote, backquote and dollar sign get a backslash; then, as in every string value of an
  // entry, each backslash is doubled; a percent sign, which would start a field code, is
  // doubled too.
  static std::string ExecValue(const std::string& program) {
    std::string quoted = "\"";
    for (char c : program) {
      if (c == '\\' || c == '"' || c == '`' || c == '$') quoted += '\\';
      quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) value += c == '\\' ? "\\\\" : c == '%' ? "%%" : std::string(1, c);
    return value;
  }

  // The entry for the running program's own file, written whole through a temporary file and
  // a rename; the folders that are missing are made for the user alone.
  static bool WriteAutostartEntry(const std::string& entry, std::string* reason) {
    char program[kProgramPathSize];
    GetModuleFileNameA(nullptr, program, sizeof program);
    const std::string path = program;
    if (path.empty() || path.find_first_of("\r\n") != std::string::npos) {
      *reason = "the program's path cannot be written into an entry";
      return false;
    }
    std::string tryExec;
    for (char c : path) tryExec += c == '\\' ? std::string("\\\\") : std::string(1, c);
    const std::string text =
        "[Desktop Entry]\nType=Application\nVersion=1.4\nName=Scheduler\nName[de]=Zeitplaner\n"
        "Comment=Starts the Scheduler hidden in the notification area\n"
        "Comment[de]=Startet den Zeitplaner ausgeblendet im Infobereich\n"
        "Exec=" +
        ExecValue(path) + " --tray\nTryExec=" + tryExec + "\nIcon=scheduler\nTerminal=false\nStartupNotify=false\n";
    const std::string folder = entry.substr(0, entry.rfind('/'));
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos; slash = folder.find('/', slash + 1))
      ::mkdir(folder.substr(0, slash).c_str(), 0700);
    ::mkdir(folder.c_str(), 0700);
    std::string temporary = entry + ".XXXXXX";
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    bool written = fd >= 0 && ::fchmod(fd, 0644) == 0 &&
                   ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    int error = errno;
    if (fd >= 0 && ::close(fd) != 0 && written) {
      written = false;
      error = errno;
    }
    if (written && ::rename(temporary.c_str(), entry.c_str()) != 0) {
      written = false;
      error = errno;
    }
    if (!written) {
      if (fd >= 0) ::unlink(temporary.c_str());
      *reason = std::strerror(error);
    }
    return written;
  }

  // A long output goes out in pieces of about this size, so that it is never held whole.
  static constexpr std::size_t kOutputPiece = 64 * 1024;
  void DeliverPiece() {
    if (deliver_ && out_.size() >= kOutputPiece) deliver_(out_);
  }

  std::string& out_;
  std::string& error_;
  const std::function<void(std::string&)>& deliver_;
};

}  // namespace

bool IsCommandLineCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  const std::string& first = arguments[0];
  // "--tray" starts the window; every other command line that begins with "--" is ours.
  return first.rfind("--", 0) == 0 && !(arguments.size() == 1 && first == "--tray");
}

int RunCommandLine(const std::vector<std::string>& arguments, std::string* out, std::string* error,
                   const std::function<void(std::string& out)>& deliver) {
  RegisterProgramStrings();
  RegisterFeatureStrings();
  std::uint32_t libraryState = 0;
  OpenTextLibrary(&libraryState);
  SelectTextComponent("SCHE");

  Run run(out, error, deliver);
  Options options;
  if (int status = run.Parse(arguments, &options)) return status;
  if (options.command == Command::None) {
    // Options of --add without --add.
    *error += Format(FeatureString(kOptionOutOfPlaceString), arguments.empty() ? "" : arguments[0].c_str()) + "\n";
    return 2;
  }
  if (options.command == Command::Help || options.command == Command::Version) return run.Execute(options);

  SetProgramPaths(ProgramDirectory().c_str());
  FillDaysInMonth();
  ReadDateConventions();
  // A file the window would not use is not used here either: the two never disagree on what
  // the events are.
  const std::string problem =
      options.command == Command::Where || options.command == Command::Autostart || options.command == Command::History
          ? std::string()
          : EventFileProblem();
  if (!problem.empty()) {
    *error += problem + "\n";
    return 1;
  }
  writeFailure.clear();
  SetProfileWriteObserver(NoteWrite);
  int status = 1;
  try {
    status = run.Execute(options);
  } catch (const std::bad_alloc&) {
    *error += FeatureString(kOutOfMemoryString) + "\n";
    status = 1;
  }
  SetProfileWriteObserver(nullptr);
  if (deliver && !out->empty()) deliver(*out);
  return status;
}
