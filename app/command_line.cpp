#include "app/command_line.h"
#include "app/date_conventions.h"

#include "companions/planner/planner_library.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/stored_year.h"
#include "core/text_library.h"
#include "engine/calendar.h"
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
#include "store/event_list.h"
#include "store/event_store.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int kTextSize = 256;  // a stored text holds at most 255 bytes, as in the editor

enum class Command { None, Help, Version, List, Next, Add, Remove, Enable, Disable };

struct Options {
  Command command = Command::None;
  int eventNumber = 0;
  std::map<std::string, std::string> values;  // --add's options as given, by name
  bool wakeup = false;
};

// Texts in the program's string table are printf formats of their own.
std::string Format(const std::string& format, ...) {
  va_list arguments;
  va_start(arguments, format);
  char text[2048];
  std::vsnprintf(text, sizeof text, format.c_str(), arguments);
  va_end(arguments);
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A whole decimal number in [low, high], nothing before or after it.
std::optional<int> Number(const std::string& text, int low, int high) {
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
  for (std::size_t i = 0; i < names.size(); ++i)
    if (lower == names[i]) return static_cast<int>(i);
  return Number(text, 0, static_cast<int>(names.size()) - 1);
}

const std::vector<std::string> kFrequencyNames = {"once", "hourly", "daily", "weekdays", "weekly", "monthly"};
const std::vector<std::string> kWeekdayNames = {"sunday",   "monday", "tuesday", "wednesday",
                                                "thursday", "friday", "saturday"};
const std::vector<std::string> kActionNames = {"program", "message", "suspend", "power"};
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
  if (!written && writeFailure.empty()) writeFailure = Format(GetText(kNotSavedText), file.c_str(), reason.c_str());
}

class Run {
public:
  Run(std::string* out, std::string* error) : out_(*out), error_(*error) {}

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
          if (!n) return Bad(arguments[i], argument, 2);
          options->eventNumber = *n;
        }
      } else if (argument == "--wakeup") {
        if (options->command != Command::Add) return Usage(kOptionOutOfPlaceString, argument);
        options->wakeup = true;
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
      case Command::Help: out_ += FeatureString(kCommandHelpString); return 0;
      case Command::Version: out_ += std::string("scheduler ") + kProgramVersion + "\n"; return 0;
      case Command::List: return List();
      case Command::Next: return Next();
      case Command::Add: return Add(options);
      case Command::Remove: return Remove(options.eventNumber);
      case Command::Enable: return SetStatus(options.eventNumber, 1);
      case Command::Disable: return SetStatus(options.eventNumber, 0);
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
    return Command::None;
  }

  int Usage(unsigned int textId, const std::string& option) {
    error_ += Format(FeatureString(textId), option.c_str()) + "\n";
    return 2;
  }
  int Bad(const std::string& value, const std::string& option, int status = 1) {
    error_ += Format(FeatureString(kBadValueString), value.c_str(), option.c_str()) + "\n";
    return status;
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
  static std::optional<EventMoment> NextMoment(int frequency, int status, const EventTimeKeys& keys,
                                               const Reference& ref, MomentConversions& conversions) {
    if (status != 1 || !FrequencyHasRule(frequency)) return std::nullopt;
    const EventMoment moment = NextMomentFrom(frequency, keys, ref.moment, ref.weekday);
    if (!conversions.AtOrAfter(moment, ref.value, ref.naive)) return std::nullopt;
    return moment;
  }

  int List() {
    MomentConversions conversions;
    const Reference ref = ReferenceNow(conversions);
    WalkEventLines([&](int n, int frequency, std::string& line, const int* values, std::uint32_t defaulted) {
      const EventTimeKeys keys = EventTimeKeysFromLine(values, defaulted, frequency);
      const std::optional<EventMoment> next = NextMoment(frequency, values[kLineStatus], keys, ref, conversions);
      // The list's columns are a tab and a blank apart; here a tab alone.
      for (std::size_t at = line.find("\t "); at != std::string::npos; at = line.find("\t ", at + 1))
        line.erase(at + 1, 1);
      out_ += std::to_string(n);
      out_ += '\t';
      out_ += line;
      out_ += '\t';
      if (next) AppendMoment(out_, *next);
      out_ += '\n';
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
    ProfileIntKey keys[2 + kEventTimeKeyCount] = {{"status", 1}, {"wakeup", 1}};
    for (std::size_t i = 0; i < kEventTimeKeyCount; ++i) keys[2 + i] = kEventTimeKeys[i];
    WalkEventsReading("frequency", keys, 2 + kEventTimeKeyCount,
                      [&](int n, int frequency, const int* values, std::uint32_t defaulted) {
                        if (!FrequencyHasRule(frequency)) return;
                        const EventTimeKeys time = EventTimeKeysFrom(values + 2, defaulted >> 2, frequency);
                        const std::optional<EventMoment> next =
                            NextMoment(frequency, values[0], time, ref, conversions);
                        if (!next) return;
                        Coming found{n, *next, MomentConversions::NaiveSeconds(*next), values[1] == 1};
                        if (beyond(found.naive, 0) && (!found.wakeup || beyond(found.naive, 1))) return;
                        for (int kind : {0, 1}) {
                          if (kind == 1 && !found.wakeup) continue;
                          if (found.naive && (!earliest[kind] || *found.naive < *earliest[kind]))
                            earliest[kind] = found.naive;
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
              ReadEventText(found.n, "description", "", kTextSize) + "\n";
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

  int Written() {
    if (writeFailure.empty()) return 0;
    Refuse(writeFailure);
    return 1;
  }

  int Remove(int n) {
    if (!EventExists(n)) return 1;
    if (RemoveEvent(ReadEventInt(n, "EventID", 999), 0) == 2) {
      Refuse(writeFailure.empty() ? GetText(kNotDeletedText) : writeFailure);
      return 1;
    }
    return 0;
  }

  int SetStatus(int n, int status) {
    if (!EventExists(n)) return 1;
    if (status == 1 && ReadEventInt(n, "frequency", 0) == kOnce && ReadEventInt(n, "status", 1) == 0) {
      // As in the window: enabling a one-time event whose moment has passed would only expire
      // it again; it needs a new moment.
      TimeValue moment =
          MakeTimeValue(FullYear(ReadEventInt(n, "year", 1)), ReadEventInt(n, "month", 1), ReadEventInt(n, "date", 1),
                        ReadEventInt(n, "hour", 0), ReadEventInt(n, "minute", 0), 0);
      if (moment < CurrentTimeValue()) {
        Refuse(GetText(kMomentPassedText));
        return 1;
      }
    }
    WriteEventStatus(n, status);
    return Written();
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
      std::optional<int> value = Choice(*text, kFrequencyNames);
      if (!value || !FrequencyHasRule(*value)) return Bad(*text, "--frequency");
      frequency = *value;
    }
    std::string frequencyName = StripAmpersand(GetText(kFirstFrequencyText + frequency));
    // The fields the editor enables for the frequency; the others may not be given.
    const bool usesWeekday = frequency == kWeekly;
    const bool usesDate = frequency == kOnce || frequency == kMonthly;
    const bool usesMonthAndYear = frequency == kOnce;
    for (auto [name, used] : {std::pair<const char*, bool>{"--day", usesWeekday},
                              {"--date", usesDate},
                              {"--month", usesMonthAndYear},
                              {"--year", usesMonthAndYear}}) {
      if (given(name) && !used) {
        Refuse(Format(FeatureString(kFieldNotUsedString), name, frequencyName.c_str()));
        return 1;
      }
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
      std::optional<int> value = Choice(*text, kActionNames);
      if (!value) return Bad(*text, "--action");
      action = *value + kRunProgram;  // the names are in the order of the codes
    }
    std::string command = given("--command") ? *given("--command") : "";
    if (given("--command") && action != kRunProgram && action != kShowMessage) {
      Refuse(Format(FeatureString(kOptionOutOfPlaceString), "--command"));
      return 1;
    }
    if (command.size() >= kTextSize) {
      Refuse(Format(FeatureString(kTextTooLongString), "--command", kTextSize - 1));
      return 1;
    }
    std::string description;
    if (action == kPowerEvent) {
      if (given("--description")) {
        Refuse(Format(FeatureString(kOptionOutOfPlaceString), "--description"));
        return 1;
      }
      description = StripAmpersand(GetText(kNewPowerEventText));
    } else if (const std::string* text = given("--description")) {
      description = *text;
      if (description.find_first_of("\r\n") != std::string::npos) {
        Refuse(FeatureString(kDescriptionLinesString));
        return 1;
      }
    } else {
      description = GetText(action == kRunProgram    ? kRunProgramText
                            : action == kShowMessage ? kShowMessageText
                                                     : kSuspendComputerText);
    }
    if (description.size() >= kTextSize) {
      Refuse(Format(FeatureString(kTextTooLongString), "--description", kTextSize - 1));
      return 1;
    }
    // A power event always wakes the computer; a suspend never does.
    int wakeup = action == kPowerEvent ? 1 : action == kSuspendComputer ? 0 : options.wakeup ? 1 : 0;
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

    int before = CountEvents();
    if (ScheduleEvent(frequency, hour, minute, day, date, month, year, action, wakeup, 0, command.c_str(),
                      description.c_str()) != 0) {
      Refuse(writeFailure.empty() ? Format(GetText(kNotSavedText), IniPath, "") : writeFailure);
      return 1;
    }
    out_ += std::to_string(before + 1) + "\n";
    return 0;
  }

  // Asks the power driver, as the main window does at its start.
  static bool WakeupWorks() {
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

  std::string& out_;
  std::string& error_;
};

}  // namespace

bool IsCommandLineCommand(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return false;
  const std::string& first = arguments[0];
  // "--tray" starts the window; every other command line that begins with "--" is ours.
  return first.rfind("--", 0) == 0 && !(arguments.size() == 1 && first == "--tray");
}

int RunCommandLine(const std::vector<std::string>& arguments, std::string* out, std::string* error) {
  RegisterProgramStrings();
  RegisterFeatureStrings();
  std::uint32_t libraryState = 0;
  OpenTextLibrary(&libraryState);
  SelectTextComponent("SCHE");

  Run run(out, error);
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
  writeFailure.clear();
  SetProfileWriteObserver(NoteWrite);
  int status = run.Execute(options);
  SetProfileWriteObserver(nullptr);
  return status;
}
