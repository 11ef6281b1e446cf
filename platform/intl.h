// The user's [intl] settings: date and time conventions under the platform's key names.
//
// A value comes, first found first, from:
//   1. a key in the [intl] section of the per-user settings file (IntlSettingsPath()),
//   2. the user's LC_TIME locale (D_FMT, T_FMT, AM_STR, PM_STR),
//   3. the caller's default.
// The C and POSIX locales give no values of their own, so a user who set no locale gets the
// program's defaults. Any other section than "intl" gives the caller's default.
//
// Keys derived from the locale:
//   sDate       the character between the first two date fields of D_FMT ("." for %d.%m.%Y)
//   sShortDate  D_FMT in pattern letters: %d dd, %e d, %m MM, %y yy, %Y yyyy, %D MM/dd/yy,
//               %F yyyy-MM-dd; the '-' flag drops the leading zero (%-d d)
//   sTime       the character after the hour field of T_FMT (":" for %H:%M:%S, %T, %R, %r)
//   iTime       1 for a 24-hour clock (%H, %k, %T, %R), 0 for a 12-hour clock (%I, %l, %r)
//   iTLzero     1 when hours have a leading zero (%H, %I, %T, %R, %r), 0 when not (%k, %l)
// A date format is used only when it holds day, month and year once each, of the
// conversions above, with separators of ASCII punctuation or blanks; anything else would
// give a pattern that the date fields cannot be split by, and the defaults are better.
#pragma once

#include "platform/win_types.h"

#include <optional>
#include <string>

DWORD GetProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size);
UINT GetProfileIntA(const char* section, const char* key, int defaultValue);

// The values a locale gives; a key the locale says nothing about is empty.
struct IntlConventions {
  std::optional<std::string> sDate;
  std::optional<std::string> sShortDate;
  std::optional<std::string> sTime;
  std::optional<int> iTime;
  std::optional<int> iTLzero;
};

// The derivation itself, from the locale's format strings (nl_langinfo D_FMT, T_FMT,
// AM_STR, PM_STR). Without an hour field in T_FMT, a locale with neither AM nor PM text is
// taken to use the 24-hour clock.
IntlConventions DeriveIntlConventions(const std::string& dateFormat, const std::string& timeFormat,
                                      const std::string& amText, const std::string& pmText);

// The conventions of a named locale ("" = the one the environment selects for LC_TIME:
// LC_ALL, then LC_TIME, then LANG). The C and POSIX locales (C.UTF-8 too) and a locale that
// is not installed give no values.
IntlConventions IntlConventionsOfLocale(const std::string& localeName);

// $XDG_CONFIG_HOME/scheduler/intl.ini, or ~/.config/scheduler/intl.ini when XDG_CONFIG_HOME
// is unset, empty or not an absolute path; empty when neither that nor HOME is known.
std::string IntlSettingsPath();

// Tests: the locale the profile functions derive from, instead of the environment's (read
// once, at the first use). An empty name returns to the environment's locale.
void UseIntlLocaleForTesting(const std::string& localeName);
