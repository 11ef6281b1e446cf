// The lines of the event list, the caption, the short date pattern and the moment comparison
// of the expiry sweep.
#include "core/event_codes.h"
#include "core/settings.h"
#include "core/text_library.h"
#include "res/resource_ids.h"
#include "store/event_list.h"
#include "store/event_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Library texts are compared as the library gives them, so a change of wording breaks nothing.
std::string T(int id) { return GetText(id); }

// An order of 0 puts the month first, 1 the day and 2 the year, as the expected dates of the tests
// show. The widths are lengths of the date fields: with a day width of 2 the fifth shows as 05,
// with 1 as 5.
struct Locale {
  int order;
  const char* dateSeparator;
  const char* timeSeparator;
  int use24Hour;
  int leadingZero;
  int monthWidth;
  int dayWidth;
  int yearWidth;
};

// The locales differ in more than one field on purpose: kDutch has a 24-hour clock and padded
// dates, kUs a 12-hour clock and a four-digit year, kUsShort is kUs with a two-digit year, and
// kIso alone pads the hour.
const Locale kDutch = {1, ".", ":", 1, 0, 2, 2, 2};
const Locale kUs = {0, "/", ":", 0, 0, 1, 1, 4};
const Locale kUsShort = {0, "/", ":", 0, 0, 1, 1, 2};
const Locale kIso = {2, "-", ":", 1, 1, 2, 2, 4};

// Sets the locale globals for one test and puts the old ones back afterwards.
class LocaleScope {
public:
  // The old values are taken before the test body can change them. Nothing is applied here, so a
  // test whose expected text depends on the locale has to call Apply itself.
  LocaleScope() : saved_(Current()) {}
  ~LocaleScope() { Restore(saved_); }
  // Static, so a test can switch locales as often as it likes while the one object in the fixture
  // still holds the values from before the test. Each call overwrites all eight globals, so a test
  // that wants a single field different sets it after Apply, not before.
  static void Apply(const Locale& l) {
    DateOrder = l.order;
    std::snprintf(DateSeparator, sizeof DateSeparator, "%s", l.dateSeparator);
    std::snprintf(TimeSeparator, sizeof TimeSeparator, "%s", l.timeSeparator);
    Use24Hour = l.use24Hour;
    LeadingZeroTime = l.leadingZero;
    MonthFieldWidth = l.monthWidth;
    DayFieldWidth = l.dayWidth;
    YearFieldWidth = l.yearWidth;
  }

private:
  // The base holds bare pointers, and the globals they would point at are buffers that Apply
  // overwrites. The separators are therefore copied into strings that belong to this object.
  struct Saved : Locale {
    std::string date, time;
  };
  static Saved Current() {
    Saved s;
    s.date = DateSeparator;
    s.time = TimeSeparator;
    s.order = DateOrder;
    s.use24Hour = Use24Hour;
    s.leadingZero = LeadingZeroTime;
    s.monthWidth = MonthFieldWidth;
    s.dayWidth = DayFieldWidth;
    s.yearWidth = YearFieldWidth;
    return s;
  }
  // The base's pointers are set here and not in Current, because a short string may keep its
  // characters inside the object itself: a pointer taken before the object was copied or moved
  // could point into the old one. That is also why the parameter is not const.
  static void Restore(Saved& s) {
    s.dateSeparator = s.date.c_str();
    s.timeSeparator = s.time.c_str();
    Apply(static_cast<const Locale&>(s));
  }
  Saved saved_;
};

// The parameters run year, month, date, while EventLineValues takes month, date, year, so the
// initializer reorders them. Years are passed as they are stored, in two digits: 99 for 1999 and 1
// for 2001. Unless told otherwise the event is enabled and falls on day 0.
EventLineValues Event(int frequency, int year, int month, int date, int hour, int minute, int day = 0, int status = 1) {
  return EventLineValues{frequency, month, date, year, hour, minute, status, day, "Trip"};
}

// The third column of a line.
std::string When(const std::string& line) {
  // Columns are parted by a tab and a space, so the inner search finds the first separator and the
  // outer one starts two characters later. In a line without a separator npos + 2 wraps round to
  // 1, the second search finds nothing either, and the marker text is returned.
  std::size_t second = line.find("\t ", line.find("\t ") + 2);
  return second == std::string::npos ? "<no third column>" : line.substr(second + 2);
}

// Members are built in the order they are declared and destroyed in reverse. The directory has to
// stand before paths, which takes its path, and it is removed after the locale and the paths have
// been let go.
class EventListTest : public ::testing::Test {
protected:
  EventListTest() : paths(dir.path()) {}
  TempDir dir;
  ProgramPathsScope paths;
  LocaleScope locale;
};

// A stored year below 80 belongs to the 2000s and the others to the 1900s, so 79 shows 2079 and 80
// shows 1980. On the 12-hour clock hours 0 and 12 both show as 12 and differ in the AM or PM text,
// while 13 becomes 1. The leading zero concerns the hour alone, on either clock; minutes have two
// digits in any case.
TEST_F(EventListTest, OneTimeEventDateAndTime) {
  struct Case {
    Locale locale;
    int leadingZero;
    int year, month, date, hour, minute;
    std::string when;
  } cases[] = {
      {kDutch, 0, 1, 3, 5, 9, 7, "05.03.01 - 9:07"},
      {kDutch, 1, 1, 3, 5, 9, 7, "05.03.01 - 09:07"},
      {kDutch, 0, 1, 11, 25, 23, 59, "25.11.01 - 23:59"},
      {kUs, 0, 99, 12, 31, 0, 5, "12/31/1999 - 12:05 " + T(kAmText)},
      {kUs, 0, 99, 12, 31, 12, 5, "12/31/1999 - 12:05 " + T(kPmText)},
      {kUs, 0, 99, 12, 31, 23, 5, "12/31/1999 - 11:05 " + T(kPmText)},
      {kUs, 0, 99, 12, 31, 13, 0, "12/31/1999 - 1:00 " + T(kPmText)},
      {kUs, 0, 99, 12, 31, 11, 59, "12/31/1999 - 11:59 " + T(kAmText)},
      {kUs, 1, 1, 3, 5, 9, 7, "3/5/2001 - 09:07 " + T(kAmText)},
      {kUs, 0, 79, 1, 1, 0, 0, "1/1/2079 - 12:00 " + T(kAmText)},
      {kUs, 0, 80, 1, 1, 0, 0, "1/1/1980 - 12:00 " + T(kAmText)},
      {kUsShort, 0, 0, 1, 1, 0, 0, "1/1/00 - 12:00 " + T(kAmText)},
      {kIso, 1, 5, 3, 7, 14, 0, "2005-03-07 - 14:00"},
      {kIso, 1, 5, 3, 7, 4, 0, "2005-03-07 - 04:00"},
  };
  for (const Case& c : cases) {
    LocaleScope::Apply(c.locale);
    // This must follow Apply, which has just set the flag from the locale.
    LeadingZeroTime = c.leadingZero;
    std::string line = FormatEventLine(Event(0, c.year, c.month, c.date, c.hour, c.minute));
    EXPECT_EQ(line, "Trip\t " + T(kFrequencyRows[kOnce].nameText) + "\t " + c.when) << c.when;
  }
}

// For the stored year 1, widths 1, 2 and 3 all give 01, and width 4 is what adds the century. The
// caption decides this differently, as CaptionAndListYearRulesDiffer shows.
TEST_F(EventListTest, YearFieldWidthsOtherThanFourShowTwoDigits) {
  LocaleScope::Apply(kUs);
  const std::pair<int, std::string> cases[] = {{1, "3/5/01"}, {2, "3/5/01"}, {3, "3/5/01"}, {4, "3/5/2001"}};
  for (const auto& [width, date] : cases) {
    YearFieldWidth = width;
    EXPECT_EQ(When(FormatEventLine(Event(0, 1, 3, 5, 8, 0))), date + " - 8:00 " + T(kAmText)) << width;
  }
}

// An hourly event leaves out its hour, so hour 17 with minute 5 gives 05 on both clocks. Weekday
// names have consecutive text ids starting at kFirstWeekdayText for day 0; a day outside 0 to 6,
// such as 9 or -1, shows as its number instead of picking an unrelated text. The day of a monthly
// event follows the day width: 05 under kDutch, 5 under kUs.
TEST_F(EventListTest, RecurringEventsInBothClocks) {
  struct Case {
    EventLineValues event;
    std::string when24, when12;
  } cases[] = {
      {Event(1, 0, 0, 0, 17, 5), "05 " + T(kMinutesPastEveryHourText), "05 " + T(kMinutesPastEveryHourText)},
      {Event(1, 0, 0, 0, 0, 45), "45 " + T(kMinutesPastEveryHourText), "45 " + T(kMinutesPastEveryHourText)},
      {Event(2, 0, 0, 0, 8, 30), "8:30", "8:30 " + T(kAmText)},
      {Event(3, 0, 0, 0, 17, 0), "17:00", "5:00 " + T(kPmText)},
      {Event(4, 0, 0, 0, 8, 30, 3), T(kFirstWeekdayText + 3) + " - 8:30",
       T(kFirstWeekdayText + 3) + " - 8:30 " + T(kAmText)},
      {Event(4, 0, 0, 0, 20, 0, 0), T(kFirstWeekdayText) + " - 20:00", T(kFirstWeekdayText) + " - 8:00 " + T(kPmText)},
      {Event(4, 0, 0, 0, 20, 0, 6), T(kFirstWeekdayText + 6) + " - 20:00",
       T(kFirstWeekdayText + 6) + " - 8:00 " + T(kPmText)},
      {Event(4, 0, 0, 0, 8, 30, 9), "9 - 8:30", "9 - 8:30 " + T(kAmText)},
      {Event(4, 0, 0, 0, 8, 30, -1), "-1 - 8:30", "-1 - 8:30 " + T(kAmText)},
      {Event(5, 0, 0, 5, 0, 0), "day 05 - 0:00", "day 5 - 12:00 " + T(kAmText)},
      {Event(5, 0, 0, 31, 12, 15), "day 31 - 12:15", "day 31 - 12:15 " + T(kPmText)},
  };
  for (const Case& c : cases) {
    // The frequency is used directly as an index into the rows, so the cases here must keep to
    // known frequencies; unknown ones have their own test.
    std::string frequency = T(kFrequencyRows[c.event.frequency].nameText);
    LocaleScope::Apply(kDutch);
    EXPECT_EQ(FormatEventLine(c.event), "Trip\t " + frequency + "\t " + c.when24);
    LocaleScope::Apply(kUs);
    EXPECT_EQ(FormatEventLine(c.event), "Trip\t " + frequency + "\t " + c.when12);
  }
}

TEST_F(EventListTest, DisabledEventsShowNoTime) {
  LocaleScope::Apply(kUs);
  // These are the known frequencies, 0 to 5. A status of 0 replaces the whole third column, so
  // neither the date nor the weekday passed here may show.
  for (int frequency = 0; frequency <= 5; ++frequency) {
    std::string line = FormatEventLine(Event(frequency, 1, 3, 5, 8, 30, 2, 0));
    EXPECT_EQ(line, "Trip\t " + T(kFrequencyRows[frequency].nameText) + "\t " + T(kDisabledText)) << frequency;
  }
}

// A frequency outside the table cannot be looked up there, so its number takes the place of the
// name. The third column stays empty but keeps its separator, and a status of 0 does not bring the
// disabled text either.
TEST_F(EventListTest, UnknownFrequencyShowsItsNumberOnly) {
  LocaleScope::Apply(kUs);
  for (int status : {1, 0}) {
    EXPECT_EQ(FormatEventLine(Event(7, 1, 3, 5, 8, 30, 2, status)), "Trip\t 7\t ");
    EXPECT_EQ(FormatEventLine(Event(-3, 1, 3, 5, 8, 30, 2, status)), "Trip\t -3\t ");
  }
}

TEST_F(EventListTest, BuildReadsEveryEventWithTheListDefaults) {
  LocaleScope::Apply(kUsShort);
  WriteFile(IniPath,
            "[Event1]\nfrequency=0\n"                                        // every other key missing
            "[Event2]\nFrequency=2\nHour=13\nMinute=5\nDescription=Lunch\n"  // keys in other case
            "[Event3]\nfrequency=4\nhour=9\ndescription=Weekly\n"            // no day: Sunday
            "[Event4]\nfrequency=3\nhour=9\nday=3\ndescription=Work\nstatus=0\n"
            "[Event5]\nfrequency=7\ndescription=Odd\n"
            "[Event7]\nfrequency=1\n");  // after a gap: never seen
  // Event1 shows the defaults together: the description NULL, January 1 of year 0, midnight and
  // enabled. The missing Event6 ends the list, so five lines are expected from six sections.
  std::vector<std::string> expected = {
      "NULL\t " + T(kFrequencyRows[kOnce].nameText) + "\t 1/1/00 - 12:00 " + T(kAmText),
      "Lunch\t " + T(kFrequencyRows[2].nameText) + "\t 1:05 " + T(kPmText),
      "Weekly\t " + T(kFrequencyRows[4].nameText) + "\t " + T(kFirstWeekdayText) + " - 9:00 " + T(kAmText),
      "Work\t " + T(kFrequencyRows[3].nameText) + "\t " + T(kDisabledText),
      "Odd\t 7\t ",
  };
  EXPECT_EQ(BuildEventLines(), expected);
}

TEST_F(EventListTest, NoFileGivesNoLines) { EXPECT_TRUE(BuildEventLines().empty()); }

// A description that is present but empty gets a placeholder, whereas a missing key gives NULL.
// The number counts the placeholders given out and not the events: Event1 gets 1, the disabled
// Event4 gets 2 and Event5 gets 3.
TEST_F(EventListTest, PlaceholdersAreNumberedInListOrderOnEveryBuild) {
  LocaleScope::Apply(kDutch);
  WriteFile(IniPath,
            "[Event1]\nfrequency=2\ndescription=\n"
            "[Event2]\nfrequency=2\ndescription=Named\n"
            "[Event3]\nfrequency=9\ndescription=\n"  // unknown frequency: no number used
            "[Event4]\nfrequency=2\ndescription=\nstatus=0\n"
            "[Event5]\nfrequency=1\ndescription=\n");
  std::string placeholder = T(kEventText);
  std::vector<std::string> descriptions = {placeholder + " 1", "Named", "", placeholder + " 2", placeholder + " 3"};
  // The second build shows that counting starts again at 1; a counter kept between builds would
  // give 4, 5 and 6.
  for (int build = 0; build < 2; ++build) {
    std::vector<std::string> lines = BuildEventLines();
    ASSERT_EQ(lines.size(), descriptions.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i].substr(0, lines[i].find('\t')), descriptions[i]) << "build " << build << " line " << i;
  }
}

TEST_F(EventListTest, LongDescriptionsAreCutTo99Bytes) {
  std::string ascii(150, 'a');
  // A two-byte character on bytes 98 and 99 does not fit whole and is left out.
  std::string accented = std::string(98, 'b') + "\xC3\xA9" + std::string(50, 'c');
  // The unknown frequency 7 leaves the rest of the line as a bare number and an empty column, so
  // the expected text depends on neither the locale nor the text library.
  WriteFile(IniPath,
            "[Event1]\nfrequency=7\ndescription=" + ascii + "\n[Event2]\nfrequency=7\ndescription=" + accented + "\n");
  std::vector<std::string> lines = BuildEventLines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(99, 'a') + "\t 7\t ");
  EXPECT_EQ(lines[1], std::string(98, 'b') + "\t 7\t ");
}

TEST_F(EventListTest, CaptionInBothClocks) {
  FixedClock clock(2001, 3, 5, 9, 7, 42);
  std::string title = T(kSchedulerText);
  LocaleScope::Apply(kDutch);
  EXPECT_STREQ(FormatCaption(), (title + " - 05.03.01 - 9:07").c_str());
  LeadingZeroTime = 1;
  EXPECT_STREQ(FormatCaption(), (title + " - 05.03.01 - 09:07").c_str());
  // Applying kUs also sets LeadingZeroTime back to 0, which is why the hour is a plain 9 again.
  LocaleScope::Apply(kUs);
  EXPECT_STREQ(FormatCaption(), (title + " - 3/5/2001 - 9:07 " + T(kAmText)).c_str());
  clock.Set(1999, 12, 31, 0, 5);
  EXPECT_STREQ(FormatCaption(), (title + " - 12/31/1999 - 12:05 " + T(kAmText)).c_str());
  clock.Set(2001, 3, 5, 12, 0);
  EXPECT_STREQ(FormatCaption(), (title + " - 3/5/2001 - 12:00 " + T(kPmText)).c_str());
  clock.Set(2001, 3, 5, 23, 59);
  EXPECT_STREQ(FormatCaption(), (title + " - 3/5/2001 - 11:59 " + T(kPmText)).c_str());
  EXPECT_EQ(FormatCaption(), CaptionText);
}

// The list shows four digits for width 4 and two for the other widths tried; the caption shows two
// digits for width 2 and four for the others. Widths 1 and 3 are thus where they part: 01 in the
// list and 2001 in the caption.
TEST_F(EventListTest, CaptionAndListYearRulesDiffer) {
  FixedClock clock(2001, 3, 5, 9, 7);
  LocaleScope::Apply(kIso);
  struct Case {
    int width;
    std::string listYear, captionYear;
  } cases[] = {{1, "01", "2001"}, {2, "01", "01"}, {3, "01", "2001"}, {4, "2001", "2001"}};
  for (const Case& c : cases) {
    YearFieldWidth = c.width;
    EXPECT_EQ(When(FormatEventLine(Event(0, 1, 3, 5, 9, 7))), c.listYear + "-03-05 - 09:07") << c.width;
    EXPECT_STREQ(FormatCaption(), (T(kSchedulerText) + " - " + c.captionYear + "-03-05 - 09:07").c_str()) << c.width;
  }
  // The two-digit caption year is padded: 2009 gives 09, not 9.
  YearFieldWidth = 2;
  clock.Set(1999, 3, 5, 9, 7);
  EXPECT_STREQ(FormatCaption(), (T(kSchedulerText) + " - 99-03-05 - 09:07").c_str());
  clock.Set(2009, 3, 5, 9, 7);
  EXPECT_STREQ(FormatCaption(), (T(kSchedulerText) + " - 09-03-05 - 09:07").c_str());
}

// The first letter sets the order: M gives 0, d gives 1, and a pattern starting with y, or an
// empty one, gives 2. A width is the length of the piece between two cuts, whatever is in it. In
// the pattern dd. MM. yyyy the separator has two characters but one is skipped, so the blank stays
// with the next piece and the month becomes 3 wide and the year 5.
TEST(ShortDatePattern, SplitsIntoOrderAndWidths) {
  struct Case {
    const char* pattern;
    const char* separator;
    int order, month, day, year;
  } cases[] = {
      {"M/d/yy", "/", 0, 1, 1, 2},
      {"MM/dd/yyyy", "/", 0, 2, 2, 4},
      {"dd.MM.yyyy", ".", 1, 2, 2, 4},
      {"yyyy-MM-dd", "-", 2, 2, 2, 4},
      {"d/M/yy", ".", 1, 1, 1, 2},         // separator not in the pattern: first non-letter
      {"dd. MM. yyyy", ". ", 1, 3, 2, 5},  // only one character of the separator is skipped
      {"yy/MM/dd", "", 2, 2, 2, 2},        // empty separator: first non-letter
      {"d-M.yy", "-", 1, 1, 1, 2},         // separator missing from the second field
      {"d.M-MM-yyyy", "-", 1, 2, 3, 4},    // the separator wins over an earlier non-letter
      {"ddMMyy", "/", 1, 0, 6, 0},         // nothing ends the first field: the rest is empty
      {"MM/ddyy", "/", 0, 2, 4, 0},        // nothing ends the second field
      {"", "/", 2, 0, 0, 0},
      {"MM/dd/yyyyyyyyyyyyyyyyyyyy", "/", 0, 2, 2, 13},  // cut to 19 characters
      {"d.M.yyyyyyyyyyyyyy\xC3\xA9", ".", 1, 1, 1, 14},  // the cut leaves no half character
  };
  for (const Case& c : cases) {
    // The value -9 is no possible width or order, so an output that the function leaves unwritten
    // is noticed, also where the expected width is 0.
    int order = -9, month = -9, day = -9, year = -9;
    SplitShortDatePattern(c.pattern, c.separator, &order, &month, &day, &year);
    EXPECT_EQ(order, c.order) << c.pattern;
    EXPECT_EQ(month, c.month) << c.pattern;
    EXPECT_EQ(day, c.day) << c.pattern;
    EXPECT_EQ(year, c.year) << c.pattern;
  }
}

// The fields are year, month, date, hour and minute, compared in that order. For the 6th at 9:45
// against the 5th at 10:30 the date decides, and the smaller hour no longer counts. Equal moments
// are not earlier, so an event does not expire during its own minute.
TEST(ExpiryComparison, FirstDifferingFieldDecides) {
  struct Case {
    int a[5], b[5];
    bool earlier;
  } cases[] = {
      {{2001, 3, 5, 10, 30}, {2001, 3, 5, 10, 30}, false},  // its own minute is not past
      {{2001, 3, 5, 10, 29}, {2001, 3, 5, 10, 30}, true},
      {{2001, 3, 6, 9, 45}, {2001, 3, 5, 10, 30}, false},
      {{2001, 3, 4, 23, 59}, {2001, 3, 5, 10, 30}, true},
      {{2000, 12, 31, 23, 59}, {2001, 1, 1, 0, 0}, true},
      {{2002, 1, 1, 0, 0}, {2001, 12, 31, 23, 59}, false},
      {{2001, 13, 1, 0, 0}, {2002, 1, 1, 0, 0}, true},  // month 13 compared as a number
      {{2001, 2, 31, 0, 0}, {2001, 3, 1, 0, 0}, true},  // no calendar correction
      {{2001, 3, 5, 11, 0}, {2001, 3, 5, 10, 59}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MomentIsEarlier(c.a[0], c.a[1], c.a[2], c.a[3], c.a[4], c.b[0], c.b[1], c.b[2], c.b[3], c.b[4]),
              c.earlier)
        << c.a[0] << "-" << c.a[1] << "-" << c.a[2] << " " << c.a[3] << ":" << c.a[4];
}

}  // namespace

// The lines and numbers of a walk split over several readers are those of one reader, which
// reads the events one after another as the profile functions do, whatever the run a section
// falls in: gaps, duplicates, sections out of order, other sections, placeholders.
TEST_F(EventListTest, AWalkSplitOverReadersGivesWhatOneReaderGives) {
  LocaleScope::Apply(kUsShort);
  struct Case {
    const char* name;
    std::string text;
    std::size_t events;
  };
  // The remainders mix known and unknown frequencies, empty descriptions and disabled events over
  // all runs. Placeholder numbers are the hard part, since they depend on the events before a run:
  // Event20 has an empty description but the unknown frequency 6 and uses no number, while Event25
  // with frequency 4 does.
  std::string many;
  for (int n = 1; n <= 40; ++n)
    many += "[Event" + std::to_string(n) + "]\nfrequency=" + std::to_string(n % 7) +
            "\nhour=" + std::to_string(n % 24) + "\nminute=" + std::to_string(n % 60) +
            "\nday=" + std::to_string(n % 9) +
            (n % 5 == 0 ? "\ndescription=\n" : "\ndescription=Event number " + std::to_string(n) + "\n") +
            (n % 11 == 0 ? "status=0\n" : "");
  // Both names have nine characters and the section's content stays. Events 24 to 40 are still in
  // the file, so a reader whose run lies behind the gap finds sections that must not appear in the
  // result.
  std::string gap = many;
  gap.replace(gap.find("[Event23]"), 9, "[Event99]");
  const Case cases[] = {
      {"forty events", many, 40},
      {"a gap at 23", gap, 22},
      {"the end at 17",
       many.substr(0, many.find("[Event17]")) + "[Event17]\nfrequency=999\n" + many.substr(many.find("[Event18]")), 16},
      {"duplicates and other sections",
       "[Settings]\nx=1\n[Event2]\nfrequency=2\ndescription=second\n[event1]\nfrequency=1\ndescription=\n"
       "[Event1]\nfrequency=3\ndescription=duplicate\n[Event3]\nfrequency=4\nday=2\n[Other]\n[Event4]\n"
       "frequency=0\ndescription=\"quoted\"\n[Event2]\nfrequency=5\n",
       4},
      {"sections in reverse order",
       "[Event4]\nfrequency=1\n[Event3]\nfrequency=2\ndescription=\n[Event2]\nfrequency=3\n[Event1]\nfrequency=4\n", 4},
      {"nothing", "", 0},
  };
  for (const Case& c : cases) {
    WriteFile(IniPath, c.text);
    // The index is the number of readers, hence one element more than the maximum. Element 0 of
    // numbers is kept for the plain walk below, and element 0 of lines stays empty.
    std::vector<std::string> lines[kMaxEventReaders + 1];
    std::vector<std::pair<int, int>> numbers[kMaxEventReaders + 1];
    for (int readers = 1; readers <= kMaxEventReaders; ++readers) {
      SetEventReadersForTesting(readers);
      lines[readers] = BuildEventLines();
      WalkEventNumbersRead([&](int n, const EventNumbers& read) {
        // Three fields are folded into one number that is easy to compare: frequency 1, hour 8 and
        // no date give 1000 + 80 - 1 = 1079.
        numbers[readers].push_back({n, read.frequency * 1000 + read.hour * 10 + read.date.value_or(-1)});
      });
    }
    // The number of readers is kept outside this test, so it is reset to keep the last forced
    // count from carrying over.
    SetEventReadersForTesting(0);
    // The walk of the window's other readers, one event after the other.
    WalkEventNumbers([&](int n, const EventNumbers& read) {
      numbers[0].push_back({n, read.frequency * 1000 + read.hour * 10 + read.date.value_or(-1)});
    });
    // The counts are checked against fixed numbers first, because comparing the walks with each
    // other would also pass if all of them stopped at the same wrong event.
    EXPECT_EQ(numbers[0].size(), c.events) << c.name;
    EXPECT_EQ(lines[1].size(), c.events) << c.name;
    for (int readers = 1; readers <= kMaxEventReaders; ++readers) {
      EXPECT_EQ(lines[readers], lines[1]) << c.name << ", " << readers << " readers";
      EXPECT_EQ(numbers[readers], numbers[0]) << c.name << ", " << readers << " readers";
    }
  }
}
