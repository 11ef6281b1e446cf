#include "store/event_list.h"

#include "companions/planner/event_keys.h"
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/stored_year.h"
#include "core/text_library.h"
#include "platform/profile.h"
#include "platform/strings.h"
#include "platform/timebase.h"
#include "res/resource_ids.h"
#include "store/event_store.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <mutex>
#include <unordered_map>

char CaptionText[128];
int SelectedLine = 0;
int KeepSelection = 0;
int RefreshHeld = 0;

namespace {

constexpr int kDescriptionSize = 100;  // 99 characters and the terminator
constexpr std::size_t kPatternLength = 19;

// A copy of text id: GetText's buffer is overwritten by the next call.
std::string Text(int id) { return GetText(id); }

// "0%d" for 0 to 9 when padded, else "%d". A damaged negative value shows as it is.
std::string Number(int value, bool pad) {
  std::string digits = std::to_string(value);
  return pad && value >= 0 && value < 10 ? "0" + digits : digits;
}

bool Uses24HourClock() { return Use24Hour != 0; }

// The hour as the clock of Use24Hour shows it: 0 is 12 AM, 13 to 23 are 1 to 11 PM.
int ShownHour(int hour) {
  if (Uses24HourClock()) return hour;
  if (hour == 0) return 12;
  return hour > 12 ? hour - 12 : hour;
}

// Field texts, from stored values and the locale globals of core/settings.h.
std::string MonthText(int month) { return Number(month, MonthFieldWidth == 2); }  // two digits for width 2
std::string DateText(int date) { return Number(date, DayFieldWidth == 2); }
std::string HourText(int hour) { return Number(ShownHour(hour), LeadingZeroTime == 1); }
std::string MinuteText(int minute) { return Number(minute, true); }  // always two digits
std::string AmPmText(int hour) { return Text(hour >= 12 ? kPmText : kAmText); }

// The three date texts in DateOrder, joined by DateSeparator.
std::string JoinDate(const std::string& month, const std::string& date, const std::string& year) {
  const std::string separator = DateSeparator;
  switch (DateOrder) {
    case 1: return date + separator + month + separator + year;
    case 2: return year + separator + month + separator + date;
    default: return month + separator + date + separator + year;
  }
}

// Hour, separator, minute and, on the 12-hour clock, the AM or PM text.
std::string TimeText(int hour, int minute) {
  std::string time = HourText(hour) + TimeSeparator + MinuteText(minute);
  if (!Uses24HourClock()) time += " " + AmPmText(hour);
  return time;
}

// The caption's own year rule: two digits only for a pattern with exactly two year letters (the
// list's lines show the full year only for exactly four).
std::string CaptionYearText(int fullYear) {
  int year = fullYear;
  if (YearFieldWidth == 2) year = StoredYear(fullYear);
  return Number(year, true);
}

// Where the field at the start of text ends: at the separator, else at the first character
// that is not a date letter. An empty separator occurs nowhere.
std::size_t FieldEnd(const std::string& text, const std::string& separator) {
  std::size_t at = separator.empty() ? std::string::npos : text.find(separator);
  if (at == std::string::npos) at = text.find_first_not_of("MmDdYy");
  return at;
}

// Cuts *field at its end and returns what follows one character later; a field with no end
// keeps all of the text and leaves nothing after it.
std::string SplitOffRest(std::string* field, const std::string& separator) {
  std::size_t end = FieldEnd(*field, separator);
  if (end == std::string::npos) return std::string();
  std::string rest = field->substr(end + 1);
  field->resize(end);
  return rest;
}

// The texts a list line uses, each taken from the text library once per build of the list
// rather than at every line: the ids from kFirst in an array, any other id kept by its number.
// The readers of a walk have one each; the text library's one buffer is used by one at a time.
class LineTexts {
public:
  const std::string& operator()(int id) {
    if (id < kFirst || id >= kFirst + kCount) {
      auto [at, added] = others_.try_emplace(id);
      if (added) at->second = Fetch(id);
      return at->second;
    }
    Slot& slot = slots_[id - kFirst];
    if (!slot.loaded) {
      slot.text = Fetch(id);
      slot.loaded = true;
    }
    return slot.text;
  }

  // Fetches every text a line may use (WriteEventLine's), so that a copy made for a reader of a
  // walk need not fetch any on the reader's thread.
  void Warm() {
    for (const FrequencyRow& row : kFrequencyRows) (*this)(row.nameText);
    for (int day = 0; day < 7; ++day) (*this)(kFirstWeekdayText + day);
    for (int id : {kDisabledText, kMinutesPastEveryHourText, kDayOfMonthText, kAmText, kPmText}) (*this)(id);
  }

private:
  static std::string Fetch(int id) {
    static std::mutex library;
    std::lock_guard<std::mutex> lock(library);
    return GetText(id);
  }

  static constexpr int kFirst = 1600;
  static constexpr int kCount = 100;
  struct Slot {
    bool loaded = false;
    std::string text;
  };
  Slot slots_[kCount];
  std::unordered_map<int, std::string> others_;
};

// Writes a line into a string without a call for each piece: the string is made long enough
// for what usually comes, written into, and cut to what was written at the end.
class LineWriter {
public:
  LineWriter(std::string& line, std::size_t room) : line_(line) {
    line_.clear();
    line_.resize(room);
  }
  void Add(const char* text, std::size_t size) {
    if (line_.size() - used_ < size) line_.resize(std::max(2 * line_.size(), used_ + size + 64));
    std::memcpy(&line_[used_], text, size);
    used_ += size;
  }
  void Add(std::string_view text) { Add(text.data(), text.size()); }
  void Add(const char* text) { Add(text, std::strlen(text)); }
  void Add(char c) { Add(&c, 1); }
  void Number(int value, bool pad) {
    char digits[16];
    char* at = digits;
    if (pad && value >= 0 && value < 10) *at++ = '0';
    at = std::to_chars(at, digits + sizeof digits, value).ptr;
    Add(digits, static_cast<std::size_t>(at - digits));
  }
  void Done() { line_.resize(used_); }

private:
  std::string& line_;
  std::size_t used_ = 0;
};

void AppendHour(LineWriter& out, int hour) { out.Number(ShownHour(hour), LeadingZeroTime == 1); }

// As TimeText.
void AppendTime(LineWriter& out, int hour, int minute, LineTexts& texts) {
  AppendHour(out, hour);
  out.Add(TimeSeparator);
  out.Number(minute, true);
  if (!Uses24HourClock()) {
    out.Add(' ');
    out.Add(texts(hour >= 12 ? kPmText : kAmText));
  }
}

// As JoinDate of MonthText and DateText, with the list's year: the full year when YearFieldWidth
// is 4, else the stored two digits.
void AppendDate(LineWriter& out, int month, int date, int storedYear) {
  struct Field {
    int value;
    bool padded;
  };
  const Field m{month, MonthFieldWidth == 2}, d{date, DayFieldWidth == 2};
  const Field y{YearFieldWidth == 4 ? FullYear(storedYear) : storedYear, true};
  // DateOrder 0 month-day-year, 1 day-month-year, 2 year-month-day (any other as 0).
  const Field orders[3][3] = {{m, d, y}, {d, m, y}, {y, m, d}};
  const Field* fields = orders[DateOrder == 1 || DateOrder == 2 ? DateOrder : 0];
  for (int i = 0; i < 3; ++i) {
    if (i > 0) out.Add(DateSeparator);
    out.Number(fields[i].value, fields[i].padded);
  }
}

// The third column of an enabled event: its moment as the fields of its frequency make it
// (a date, a weekday or a day of the month before the time; the minute alone of an hourly
// event). A day outside the week has no name; its number at least tells the user what is
// stored.
void AppendWhen(LineWriter& out, const EventLineValues& v, LineTexts& texts) {
  const unsigned fields = kFrequencyRows[v.frequency].fields;
  if (!(fields & kHourField)) {
    out.Number(v.minute, true);
    out.Add(' ');
    out.Add(texts(kMinutesPastEveryHourText));
    return;
  }
  if (fields & kMonthField) {
    AppendDate(out, v.month, v.date, v.year);
    out.Add(" - ");
  } else if (fields & kWeekdayField) {
    if (v.day >= 0 && v.day <= 6)
      out.Add(texts(kFirstWeekdayText + v.day));
    else
      out.Number(v.day, false);
    out.Add(" - ");
  } else if (fields & kDayField) {
    // "day 15": the text with the date in place of its first "%s", or after it and a blank
    // (put in by hand: a translated text is never a format of its own).
    const std::string_view day = texts(kDayOfMonthText);
    const std::size_t at = day.find("%s");
    out.Add(day.substr(0, at));
    if (at == std::string_view::npos) out.Add(' ');
    out.Number(v.date, DayFieldWidth == 2);
    if (at != std::string_view::npos) out.Add(day.substr(at + 2));
    out.Add(" - ");
  }
  AppendTime(out, v.hour, v.minute, texts);
}

// The line of FormatEventLine: each column after the first sits behind a tab and a blank, so
// the list's tab stops align it. values.description is not used: the description is given
// apart, so that a walk reads it straight from the file into a buffer of its own.
void WriteEventLine(std::string& line, const EventLineValues& values, std::string_view description, LineTexts& texts) {
  LineWriter out(line, description.size() + 80);
  out.Add(description);
  out.Add("\t ");
  // An unknown frequency has no name and no rule for its time; the line keeps the list in
  // step with the event numbers and shows the number that is stored.
  if (!FrequencyHasRule(values.frequency)) {
    out.Number(values.frequency, false);
    out.Add("\t ");
  } else {
    out.Add(texts(kFrequencyRows[values.frequency].nameText));
    out.Add("\t ");
    if (values.status == 0)
      out.Add(texts(kDisabledText));
    else
      AppendWhen(out, values, texts);
  }
  out.Done();
}

}  // namespace

std::string FormatEventLine(const EventLineValues& values) {
  LineTexts texts;
  std::string line;
  WriteEventLine(line, values, values.description, texts);
  return line;
}

std::vector<std::string> BuildEventLines() {
  std::vector<std::string> lines;
  WalkEventLines([&](int, const EventNumbers&, std::string& line) { lines.push_back(std::move(line)); });
  return lines;
}

namespace {

// The values of an event's line, from its numbers (the description apart).
EventLineValues LineValuesOf(const EventNumbers& numbers) {
  EventLineValues values{};
  values.frequency = numbers.frequency;
  values.month = numbers.month;
  values.date = numbers.date.value_or(1);
  values.year = numbers.year.value_or(0);
  values.hour = numbers.hour;
  values.minute = numbers.minute;
  values.status = numbers.status;
  if (FrequencyHasRule(numbers.frequency) && numbers.frequency == kWeekly) values.day = numbers.day;
  return values;
}

// An event without a description is shown as "Event" and its place among those, which only the
// walk in event order knows.
bool NeedsPlaceholder(const EventNumbers& numbers, std::string_view description) {
  return FrequencyHasRule(numbers.frequency) && description.empty();
}

}  // namespace

void WalkEventLines(const std::function<void(int n, const EventNumbers& numbers, std::string& line)>& handle) {
  // The lines are made by the readers, each into a text of its own, and handed out in event
  // order once all are made; a line without a description is made then.
  struct Made {
    int n;
    EventNumbers numbers;
    std::size_t offset;  // in the reader's text; npos: still to be made
    std::size_t length;
  };
  struct Reader {
    LineTexts texts;
    std::string line;
    std::string text;
    std::vector<Made> made;
  };
  Reader readers[kMaxEventReaders];
  LineTexts texts;
  texts.Warm();
  // The room of a reader's text: the longest line of a description of kDescriptionSize bytes
  // and the longest texts of the other columns. Pages of it that no line reaches are never used.
  constexpr std::size_t kLineRoom = 320;
  const int count = ReadEventsAtOnce(
      [&](int r, int n, const EventNumbers& numbers, const EventKeys& keys) {
        Reader& reader = readers[r];
        // Straight from the file's text into a buffer of the size the list shows.
        char description[kDescriptionSize];
        const DWORD length = keys.Text(kDescriptionKey, "NULL", description, kDescriptionSize);
        const std::string_view shown(description, length);
        if (NeedsPlaceholder(numbers, shown)) {
          reader.made.push_back({n, numbers, std::string::npos, 0});
          return;
        }
        WriteEventLine(reader.line, LineValuesOf(numbers), shown, reader.texts);
        reader.made.push_back({n, numbers, reader.text.size(), reader.line.size()});
        reader.text += reader.line;
      },
      [&](int r, int events) {
        Reader& reader = readers[r];
        reader.texts = texts;
        reader.line.reserve(kLineRoom);
        reader.made.reserve(static_cast<std::size_t>(events));
        reader.text.reserve(static_cast<std::size_t>(events) * kLineRoom);
      });
  int placeholder = 1;
  // Each line is handed out in the same string, which a handler that keeps its lines takes away.
  std::string line;
  for (const Reader& reader : readers) {
    for (const Made& made : reader.made) {
      if (made.n > count) return;
      if (made.offset == std::string::npos) {
        const std::string named = texts(kEventText) + " " + std::to_string(placeholder++);
        WriteEventLine(line, LineValuesOf(made.numbers), named, texts);
      } else {
        line.assign(reader.text, made.offset, made.length);
      }
      handle(made.n, made.numbers, line);
    }
  }
}

char* FormatCaption() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  std::string caption = Text(kSchedulerText) + " - " +
                        JoinDate(MonthText(now.wMonth), DateText(now.wDay), CaptionYearText(now.wYear)) + " - " +
                        TimeText(now.wHour, now.wMinute);
  CopyTextCut(caption, CaptionText, sizeof CaptionText);
  return CaptionText;
}

void SplitShortDatePattern(const char* pattern, const char* separator, int* order, int* monthWidth, int* dayWidth,
                           int* yearWidth) {
  char cut[kPatternLength + 1];
  CopyTextCut(pattern ? pattern : "", cut, sizeof cut);
  const std::string sep = separator ? separator : "";
  std::string first = cut;
  std::string second = SplitOffRest(&first, sep);
  std::string third = SplitOffRest(&second, sep);
  int firstWidth = static_cast<int>(first.size());
  int secondWidth = static_cast<int>(second.size());
  int thirdWidth = static_cast<int>(third.size());
  if (!first.empty() && first[0] == 'M') {
    *order = 0;
    *monthWidth = firstWidth, *dayWidth = secondWidth, *yearWidth = thirdWidth;
  } else if (!first.empty() && first[0] == 'd') {
    *order = 1;
    *dayWidth = firstWidth, *monthWidth = secondWidth, *yearWidth = thirdWidth;
  } else {
    *order = 2;
    *yearWidth = firstWidth, *monthWidth = secondWidth, *dayWidth = thirdWidth;
  }
}

bool MomentIsEarlier(int year1, int month1, int date1, int hour1, int minute1, int year2, int month2, int date2,
                     int hour2, int minute2) {
  const int first[] = {year1, month1, date1, hour1, minute1};
  const int second[] = {year2, month2, date2, hour2, minute2};
  for (int i = 0; i < 5; ++i)
    if (first[i] != second[i]) return first[i] < second[i];
  return false;
}
