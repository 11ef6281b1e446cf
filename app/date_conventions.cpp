/*
 * Copies the user's regional date and time settings into shared globals, falling back to US-style
 * values where a key is absent.
 */
#include "app/date_conventions.h"

#include "core/settings.h"
#include "platform/intl.h"
#include "store/event_list.h"

void ReadDateConventions() {
  char shortDate[20];
  GetProfileStringA("intl", "sDate", "/", DateSeparator, sizeof DateSeparator);
  GetProfileStringA("intl", "sTime", ":", TimeSeparator, sizeof TimeSeparator);
  GetProfileStringA("intl", "sShortDate", "M/d/yy", shortDate, sizeof shortDate);
  Use24Hour = static_cast<int>(GetProfileIntA("intl", "iTime", 0));
  LeadingZeroTime = static_cast<int>(GetProfileIntA("intl", "iTLzero", 0));
  // Must follow the sDate read, because the split is given DateSeparator.
  SplitShortDatePattern(shortDate, DateSeparator, &DateOrder, &MonthFieldWidth, &DayFieldWidth, &YearFieldWidth);
}
