// The editor's schedule fields: the spins and how they wrap, the day range following the
// month and the year, and the fields that each frequency enables.
#include "editor_harness.h"

#include "core/text_library.h"
#include "res/resource_ids.h"

using namespace editor_test;

namespace {

// Opens the editor on an event, moves a control the way a user would, and reads back the text,
// spin position, range and enabled state of the fields around it. The table tests built on
// InspectStored reopen the dialog for each row, so a row does not start from controls an earlier
// one left; the frequency table instead walks a single dialog through its rows. Display settings
// and the clock are set before the dialog opens. Stored months count from 1 but list items from 0,
// so the same month differs by one between the two.
class EditorFieldsTest : public EditorTest {
protected:
  // A stored one-time event with these fields, opened for editing.
  void InspectStored(const std::string& keys, const std::function<void(CDialog&)>& inspect) {
    // The caller's keys continue the [Event1] section, so each has to be a whole line with its
    // line break. Frequency 0 is the one that enables day, month and year together.
    WriteIni("[Event1]\nfrequency=0\nFrequency=0\nAction=1\n" + keys);
    Inspect(kEditProgramEvent, inspect);
  }
};

std::string T(int id) { return GetText(id); }

TEST_F(EditorFieldsTest, MinuteSpinWrapsWithoutTouchingTheHour) {
  // The text is padded to two digits while the position is the plain number: 59 up gives "00" at
  // 0, and 10 down gives "09" at 9. Passing 59 must not carry, so the hour stays 10.
  const struct {
    int minute, delta;
    const char* text;
    int position;
  } cases[] = {{59, 1, "00", 0}, {0, -1, "59", 59}, {9, 1, "10", 10}, {10, -1, "09", 9}};
  for (const auto& c : cases) {
    InspectStored("Hour=10\nMinute=" + std::to_string(c.minute) + "\n", [&](CDialog& d) {
      Step(d, kMinuteSpin, c.delta);
      EXPECT_EQ(TextOf(d, kMinute), c.text) << c.minute << " " << c.delta;
      EXPECT_EQ(SpinPos(d, kMinuteSpin), c.position);
      EXPECT_EQ(TextOf(d, kHour), "10");
      EXPECT_EQ(SpinPos(d, kHourSpin), 10);
    });
  }
}

TEST_F(EditorFieldsTest, HourSpinWrapsWithinTheClockAndLeavesAmPm) {
  // The 12-hour clock wraps inside its half of the day: stored 23 shows as 11 PM, and one up gives
  // 12 PM, which is noon and not midnight. With use24 set the wrap lies between 23 and 0, and the
  // null amPm skips that check.
  const struct {
    int use24, storedHour, delta;
    const char* text;
    int position;
    const char* amPm;
  } cases[] = {
      {0, 12, 1, "1", 1, "PM"},    {0, 1, -1, "12", 12, "AM"},    {0, 23, 1, "12", 12, "PM"},
      {1, 23, 1, "0", 0, nullptr}, {1, 0, -1, "23", 23, nullptr},
  };
  for (const auto& c : cases) {
    Use24Hour = c.use24;
    LeadingZeroTime = 1;  // the spin writes the plain number
    InspectStored("Hour=" + std::to_string(c.storedHour) + "\n", [&](CDialog& d) {
      Step(d, kHourSpin, c.delta);
      EXPECT_EQ(TextOf(d, kHour), c.text) << c.storedHour << " " << c.delta;
      EXPECT_EQ(SpinPos(d, kHourSpin), c.position);
      if (c.amPm) {
        EXPECT_EQ(TextOf(d, kAmPm), c.amPm);
      }
    });
  }
}

TEST_F(EditorFieldsTest, AmPmSpinTurnsBothWays) {
  // Position 1 is AM and 2 is PM. With two values, a step either way gives the other: 14 is 2 PM,
  // and up from position 2 wraps to 1.
  const struct {
    int storedHour, delta;
    int text;
    int position;
  } cases[] = {{14, 1, kAmText, 1}, {2, -1, kPmText, 2}, {2, 1, kPmText, 2}, {14, -1, kAmText, 1}};
  for (const auto& c : cases) {
    InspectStored("Hour=" + std::to_string(c.storedHour) + "\n", [&](CDialog& d) {
      Step(d, kAmPmSpin, c.delta);
      EXPECT_EQ(TextOf(d, kAmPm), T(c.text)) << c.storedHour << " " << c.delta;
      EXPECT_EQ(SpinPos(d, kAmPmSpin), c.position);
      // Stored hours 2 and 14 both show as 2, so a turn of AM/PM must leave this text alone.
      EXPECT_EQ(TextOf(d, kHour), "2");
    });
  }
}

TEST_F(EditorFieldsTest, YearSpinWrapsAcrossTheCenturyWindow) {
  // The position is the two-digit year, the text the full one: 80 to 99 mean 1980 to 1999, and 0
  // to 79 mean 2000 to 2079. The number wraps between 99 and 0, but the window's ends meet between
  // 79 and 80, so 2079 up gives 1980.
  const struct {
    int year, delta;
    const char* text;
    int position;
  } cases[] = {{99, 1, "2000", 0}, {79, 1, "1980", 80}, {80, -1, "2079", 79}, {0, -1, "1999", 99}, {9, 1, "2010", 10}};
  for (const auto& c : cases) {
    InspectStored("Year=" + std::to_string(c.year) + "\n", [&](CDialog& d) {
      Step(d, kYearSpin, c.delta);
      EXPECT_EQ(TextOf(d, kYear), c.text) << c.year << " " << c.delta;
      EXPECT_EQ(SpinPos(d, kYearSpin), c.position);
    });
  }
}

TEST_F(EditorFieldsTest, ChoosingAMonthFitsTheDay) {
  // Each event is stored in January, where any of these days is valid, and then moved. The day is
  // cut only if it is too large: 31 becomes 28 in February 1997 but 29 in 1996 and 2000, while 15
  // stays 15 in April and only the range shrinks to 30.
  const struct {
    int year, day, month;  // month: the list item, 0 = January
    const char* text;
    int position, lastDay;
  } cases[] = {
      {97, 31, 1, "28", 28, 28}, {96, 31, 1, "29", 29, 29}, {0, 31, 1, "29", 29, 29},  {1, 31, 3, "30", 30, 30},
      {1, 15, 3, "15", 15, 30},  {1, 30, 1, "28", 28, 28},  {1, 31, 11, "31", 31, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "/" + std::to_string(c.month + 1) + "/" + std::to_string(c.day));
    InspectStored("Year=" + std::to_string(c.year) + "\nDate=" + std::to_string(c.day) + "\nMonth=1\n",
                  [&](CDialog& d) {
                    Choose(d, kMonth, c.month);
                    EXPECT_EQ(TextOf(d, kDay), c.text);
                    EXPECT_EQ(SpinPos(d, kDaySpin), c.position);
                    EXPECT_EQ(SpinRange(d, kDaySpin), std::make_pair(1, c.lastDay));
                  });
  }
  // March after February keeps the day and allows up to 31 again.
  InspectStored("Year=97\nDate=31\nMonth=1\n", [&](CDialog& d) {
    Choose(d, kMonth, 1);
    Choose(d, kMonth, 2);
    // The 31 cut to 28 in February is not remembered. Three steps up from 28 then reach 31, which
    // the February range would not have allowed.
    EXPECT_EQ(TextOf(d, kDay), "28");
    EXPECT_EQ(SpinRange(d, kDaySpin), std::make_pair(1, 31));
    Step(d, kDaySpin, 3);
    EXPECT_EQ(TextOf(d, kDay), "31");
  });
}

TEST_F(EditorFieldsTest, SpinningTheYearFitsFebruaryOnly) {
  // Here month is the stored number, so 2 is February. A shorter February cuts 29 to 28; a longer
  // one keeps 28 and only widens the range to 29. The 1999 row loads a 29th that its year lacks,
  // and the step to 2000 makes it fit.
  const struct {
    int month, year, day, delta;
    const char* text;
    int lastDay;
  } cases[] = {
      {2, 96, 29, 1, "28", 28},   // 1996 to 1997
      {2, 97, 28, -1, "28", 29},  // 1997 to 1996
      {2, 99, 29, 1, "29", 29},   // 1999 to 2000
      {5, 96, 31, 1, "31", 31},   // May does not follow the year
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.year));
    InspectStored("Year=" + std::to_string(c.year) + "\nDate=" + std::to_string(c.day) +
                      "\nMonth=" + std::to_string(c.month) + "\n",
                  [&](CDialog& d) {
                    // A loaded event keeps the range 1 to 31 until month or year change.
                    EXPECT_EQ(SpinRange(d, kDaySpin), std::make_pair(1, 31));
                    Step(d, kYearSpin, c.delta);
                    EXPECT_EQ(TextOf(d, kDay), c.text);
                    EXPECT_EQ(SpinRange(d, kDaySpin), std::make_pair(1, c.lastDay));
                  });
  }
}

TEST_F(EditorFieldsTest, LoadedFebruaryEventKeepsDayRangeOfThirtyOne) {
  // 30 February 2001 does not exist, yet loading shows it as stored. The step up to 31 shows that
  // the day spin goes by its range and does not look at the month.
  InspectStored("Year=1\nDate=30\nMonth=2\n", [&](CDialog& d) {
    EXPECT_EQ(Selection(d, kMonth), 1);
    EXPECT_EQ(TextOf(d, kDay), "30");
    EXPECT_EQ(SpinRange(d, kDaySpin), std::make_pair(1, 31));
    Step(d, kDaySpin, 1);
    EXPECT_EQ(TextOf(d, kDay), "31");
  });
}

TEST_F(EditorFieldsTest, DayFieldLosesItsLeadingZeroOnceSpun) {
  // The width pads the day only when the dialog fills the field. The new event's day comes from
  // the clock, here the 5th.
  DayFieldWidth = 2;
  Inspect(kNewProgramEvent, [&](CDialog& d) {
    EXPECT_EQ(TextOf(d, kDay), "05");
    Step(d, kDaySpin, 1);
    EXPECT_EQ(TextOf(d, kDay), "6");
    EXPECT_EQ(SpinPos(d, kDaySpin), 6);
  });
  // Day spin wraps within the month: March 31 up to 1.
  clock.Set(2001, 3, 31, 9, 0);
  Inspect(kNewProgramEvent, [&](CDialog& d) {
    Step(d, kDaySpin, 1);
    EXPECT_EQ(TextOf(d, kDay), "1");
  });
}

TEST_F(EditorFieldsTest, FrequencyEnablesItsFields) {
  // Order of the fields: hour and spin, minute and spin, AM/PM and spin, weekday, day of month
  // and spin, month, year and spin.
  const int fields[][2] = {{kHour, kHourSpin}, {kMinute, kMinuteSpin}, {kAmPm, kAmPmSpin}, {kWeekday, kWeekday},
                           {kDay, kDaySpin},   {kMonth, kMonth},       {kYear, kYearSpin}};
  // The flags in on follow the order of fields, where weekday and month, having no spin, are
  // listed twice so that the loop can check pairs. For weekday and month, -1 means no selection;
  // otherwise the clock's date is expected, Monday 5 March 2001, as items 1 and 2.
  const struct {
    int frequency;
    bool on[7];
    int weekday, month;
  } cases[] = {
      // Hourly first, so that weekly shows the AM/PM field coming back.
      {1, {false, true, false, false, false, false, false}, -1, -1},
      {4, {true, true, true, true, false, false, false}, 1, -1},
      {0, {true, true, true, false, true, true, true}, -1, 2},
      {2, {true, true, true, false, false, false, false}, -1, -1},
      {3, {true, true, true, false, false, false, false}, -1, -1},
      {5, {true, true, true, false, true, false, false}, -1, -1},
  };
  Inspect(kNewProgramEvent, [&](CDialog& d) {
    for (const auto& c : cases) {
      SCOPED_TRACE("frequency " + std::to_string(c.frequency));
      // Neither 5 nor 7 is expected in any row, so a selection that is left over fails the test.
      SetSelection(d, kWeekday, 5);  // whatever was chosen before
      SetSelection(d, kMonth, 7);
      Choose(d, kFrequency, c.frequency);
      for (int f = 0; f < 7; ++f) {
        EXPECT_EQ(Enabled(d, fields[f][0]), c.on[f]) << fields[f][0];
        EXPECT_EQ(Enabled(d, fields[f][1]), c.on[f]) << fields[f][1];
      }
      EXPECT_EQ(Selection(d, kWeekday), c.weekday);
      EXPECT_EQ(Selection(d, kMonth), c.month);
    }
  });
  // In 24-hour mode enabling the AM/PM field does not show it.
  Use24Hour = 1;
  // Hourly first disables AM/PM, so that weekly really has to enable it again.
  Inspect(kNewProgramEvent, [&](CDialog& d) {
    Choose(d, kFrequency, 1);
    Choose(d, kFrequency, 4);
    EXPECT_TRUE(Enabled(d, kAmPm));
    EXPECT_FALSE(Visible(d, kAmPm));
    EXPECT_FALSE(Visible(d, kAmPmSpin));
  });
}

TEST_F(EditorFieldsTest, StoredWeekdayAndMonthShowEvenWhereTheFrequencyLeavesThemOff) {
  // The weekday is stored as its list item, 6 for 6, but month 11 is item 10.
  WriteIni("[Event1]\nfrequency=2\nFrequency=2\nday=6\nMonth=11\nAction=1\n");
  Inspect(kEditProgramEvent, [&](CDialog& d) {
    EXPECT_EQ(Selection(d, kWeekday), 6);
    EXPECT_EQ(Selection(d, kMonth), 10);
    EXPECT_FALSE(Enabled(d, kWeekday));
    EXPECT_FALSE(Enabled(d, kMonth));
  });
  // Values that are no item of their list leave it without a selection.
  WriteIni("[Event1]\nfrequency=9\nFrequency=9\nday=7\nMonth=0\nAction=1\n");
  // Weekday 7 lies past the last item, 6, and month 0 would be item -1.
  Inspect(kEditProgramEvent, [&](CDialog& d) {
    EXPECT_EQ(Selection(d, kFrequency), -1);
    EXPECT_EQ(Selection(d, kWeekday), -1);
    EXPECT_EQ(Selection(d, kMonth), -1);
  });
}

}  // namespace
