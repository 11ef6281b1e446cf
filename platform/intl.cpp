/*
 * Turns the strftime formats of the user's locale into date and time settings and serves them
 * through the profile functions. A format runs through ExpandComposites and SplitFormat into
 * pieces, from which DeriveDate and DeriveTime fill an IntlConventions; whatever they cannot read
 * stays unset. UserConventions keeps the result for the life of the process, until
 * UseIntlLocaleForTesting drops it. The settings file is handled apart from that cache: its path
 * is worked out anew in each lookup, and the locale's value is passed along as the default for the
 * file's key.
 */
#include "platform/intl.h"

#include "platform/profile.h"
#include "platform/profile_file.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdlib>
#include <vector>

namespace {

// One piece of a strftime format: literal text, or a conversion with its optional flag.
struct FormatPiece {
  // Decides which members count: letter and flag when true, text when false.
  bool conversion;
  char letter;       // the conversion character
  char flag;         // '-', '_', '0', '^', '#' or 0
  std::string text;  // literal text
};

// Composite conversions in terms of the simple ones.
std::string ExpandComposites(const std::string& format) {
  std::string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    // A '%' as the last character has nothing to expand and is copied; SplitFormat drops it later.
    if (format[i] != '%' || i + 1 >= format.size()) {
      out += format[i];
      continue;
    }
    char next = format[i + 1];
    // Looks just at the character right after '%', so a composite with a flag, as in "%-D", is not
    // expanded and makes DeriveDate give up.
    const char* expansion = nullptr;
    switch (next) {
      case 'D': expansion = "%m/%d/%y"; break;
      case 'F': expansion = "%Y-%m-%d"; break;
      case 'T': expansion = "%H:%M:%S"; break;
      case 'R': expansion = "%H:%M"; break;
      case 'r': expansion = "%I:%M:%S %p"; break;
      default: break;
    }
    if (expansion) {
      out += expansion;
    } else {
      out += '%';
      out += next;
    }
    // Both characters are consumed, which keeps "%%D" a literal percent sign and a D instead of
    // expanding the "%D" inside it.
    ++i;
  }
  return out;
}

// Neighbouring literal characters are merged, so two text pieces never follow each other: "%d.%m"
// gives d, ".", m. DeriveDate relies on this when it stores one gap per field.
std::vector<FormatPiece> SplitFormat(const std::string& format) {
  std::vector<FormatPiece> pieces;
  auto addText = [&pieces](char c) {
    if (pieces.empty() || pieces.back().conversion) pieces.push_back({false, 0, 0, std::string()});
    pieces.back().text += c;
  };
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      addText(format[i]);
      continue;
    }
    FormatPiece piece{true, 0, 0, std::string()};
    std::size_t j = i + 1;
    if (j < format.size() && std::string("-_0^#").find(format[j]) != std::string::npos) piece.flag = format[j++];
    while (j < format.size() && format[j] >= '0' && format[j] <= '9') ++j;  // field width
    if (j < format.size() && (format[j] == 'E' || format[j] == 'O')) ++j;   // alternative digits
    if (j >= format.size()) break;                                          // a lone '%' at the end
    // Moves to the conversion letter; the loop's own increment then steps past it.
    i = j;
    // An escaped percent sign is literal text and joins the text around it.
    if (format[j] == '%') {
      addText('%');
      continue;
    }
    piece.letter = format[j];
    pieces.push_back(piece);
  }
  return pieces;
}

// Bytes of a multi-byte UTF-8 character fail the range test whether char is signed (negative) or
// unsigned (above 127).
bool IsAsciiPunct(char c) { return c > ' ' && c < 127 && !std::isalnum(static_cast<unsigned char>(c)); }

bool IsDateGap(const std::string& text) {
  for (char c : text)
    if (c != ' ' && !IsAsciiPunct(c)) return false;
  return true;
}

// The short date pattern and its separator, or nothing when the format is not one the date
// fields can be split by.
void DeriveDate(const std::string& dateFormat, IntlConventions* out) {
  std::string pattern;
  // Each field adds an empty entry that the text after it fills; text before the first field goes
  // into the pattern alone.
  std::vector<std::string> gaps;  // literal text after each field
  int days = 0, months = 0, years = 0;
  for (const FormatPiece& piece : SplitFormat(ExpandComposites(dateFormat))) {
    if (!piece.conversion) {
      // Every early return comes before the first write to out, so a rejected format leaves both
      // date values unset.
      if (!IsDateGap(piece.text)) return;
      pattern += piece.text;
      if (!gaps.empty()) gaps.back() = piece.text;
      continue;
    }
    bool unpadded = piece.flag == '-';
    switch (piece.letter) {
      case 'd':
        pattern += unpadded ? "d" : "dd";
        ++days;
        break;
      case 'e':
        pattern += "d";
        ++days;
        break;
      case 'm':
        pattern += unpadded ? "M" : "MM";
        ++months;
        break;
      case 'y':
        pattern += "yy";
        ++years;
        break;
      case 'Y':
        pattern += "yyyy";
        ++years;
        break;
      default: return;
    }
    gaps.emplace_back();
  }
  if (days != 1 || months != 1 || years != 1) return;
  // The counts above guarantee three entries here. Fields that touch, as in "%d%m%Y", or a first
  // gap that starts with a blank are refused.
  if (gaps[0].empty() || gaps[1].empty() || !IsAsciiPunct(gaps[0][0])) return;
  // One character is kept as the separator while the pattern keeps the whole gaps: "%d. %m. %Y"
  // gives "." and "dd. MM. yyyy".
  out->sDate = std::string(1, gaps[0][0]);
  out->sShortDate = pattern;
}

void DeriveTime(const std::string& timeFormat, const std::string& amText, const std::string& pmText,
                IntlConventions* out) {
  std::vector<FormatPiece> pieces = SplitFormat(ExpandComposites(timeFormat));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const FormatPiece& piece = pieces[i];
    if (!piece.conversion) continue;
    char c = piece.letter;
    // The first hour field settles all three values, and the loop ends with it.
    if (c != 'H' && c != 'k' && c != 'I' && c != 'l') continue;
    out->iTime = (c == 'H' || c == 'k') ? 1 : 0;
    bool zeroByDefault = c == 'H' || c == 'I';
    // A flag can overrule the letter's own padding: "%-I" has no leading zero though "%I" has one,
    // and "%0k" has one though "%k" has none.
    bool zero = zeroByDefault ? (piece.flag != '-' && piece.flag != '_') : piece.flag == '0';
    out->iTLzero = zero ? 1 : 0;
    // A text piece holds at least one character, so reading its first is valid. After "%H h" the
    // blank is no punctuation and sTime stays unset.
    if (i + 1 < pieces.size() && !pieces[i + 1].conversion && IsAsciiPunct(pieces[i + 1].text[0]))
      out->sTime = std::string(1, pieces[i + 1].text[0]);
    return;
  }
  if (amText.empty() && pmText.empty()) out->iTime = 1;
}

// LC_ALL, then LC_TIME, then LANG, as the C library chooses the time locale.
std::string EnvironmentTimeLocale() {
  for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
    const char* value = std::getenv(name);
    // A variable set to the empty string counts as unset, and the next one is tried.
    if (value && *value) return value;
  }
  return "C";
}

bool IsCLocale(const std::string& name) { return name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0; }

// The user's locale is read once: a change of conventions takes effect at the next start.
std::string testLocale;
// Empty until the first lookup; a locale that gives no values still fills it, so the derivation is
// not repeated.
std::optional<IntlConventions> userConventions;

const IntlConventions& UserConventions() {
  if (!userConventions) userConventions = IntlConventionsOfLocale(testLocale);
  return *userConventions;
}

std::optional<std::string> DerivedString(const IntlConventions& c, const char* key) {
  if (NamesMatch(key, "sDate")) return c.sDate;
  if (NamesMatch(key, "sShortDate")) return c.sShortDate;
  if (NamesMatch(key, "sTime")) return c.sTime;
  // The number must be present before it is converted; without one the function falls through to
  // nullopt.
  if (NamesMatch(key, "iTime") && c.iTime) return std::to_string(*c.iTime);
  if (NamesMatch(key, "iTLzero") && c.iTLzero) return std::to_string(*c.iTLzero);
  return std::nullopt;
}

std::optional<int> DerivedInt(const IntlConventions& c, const char* key) {
  if (NamesMatch(key, "iTime")) return c.iTime;
  if (NamesMatch(key, "iTLzero")) return c.iTLzero;
  return std::nullopt;
}

// The null tests come first, so NamesMatch gets two real strings.
bool IsIntl(const char* section, const char* key) { return section && key && NamesMatch(section, "intl"); }

}  // namespace

IntlConventions DeriveIntlConventions(const std::string& dateFormat, const std::string& timeFormat,
                                      const std::string& amText, const std::string& pmText) {
  IntlConventions out;
  DeriveDate(dateFormat, &out);
  DeriveTime(timeFormat, amText, pmText, &out);
  return out;
}

IntlConventions IntlConventionsOfLocale(const std::string& localeName) {
  std::string name = localeName.empty() ? EnvironmentTimeLocale() : localeName;
  if (IsCLocale(name)) return IntlConventions();
  // Builds a locale object of its own, so the process's global locale stays as it is.
  locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), static_cast<locale_t>(nullptr));
  if (!locale) return IntlConventions();
  IntlConventions out = DeriveIntlConventions(nl_langinfo_l(D_FMT, locale), nl_langinfo_l(T_FMT, locale),
                                              nl_langinfo_l(AM_STR, locale), nl_langinfo_l(PM_STR, locale));
  // Must come after the derivation: the langinfo strings belong to the locale object, and by now
  // they have been copied.
  freelocale(locale);
  return out;
}

std::string IntlSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/scheduler/intl.ini";
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config/scheduler/intl.ini";
  return std::string();
}

void UseIntlLocaleForTesting(const std::string& localeName) {
  testLocale = localeName;
  // Without this the conventions of the former locale would go on being served.
  userConventions.reset();
}

DWORD GetProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string value = defaultValue ? defaultValue : "";
  if (IsIntl(section, key)) {
    // Later sources overwrite earlier ones: the default, then the locale's value, then the file's,
    // which falls back to what value holds so far.
    if (std::optional<std::string> derived = DerivedString(UserConventions(), key)) value = *derived;
    std::string path = IntlSettingsPath();
    if (!path.empty()) value = ReadProfileString(path, "intl", key, value);
  }
  return CopyTextCut(value, buffer, size);
}

UINT GetProfileIntA(const char* section, const char* key, int defaultValue) {
  if (!IsIntl(section, key)) return static_cast<UINT>(defaultValue);
  // The locale's number replaces the caller's default before the file is asked.
  int value = DerivedInt(UserConventions(), key).value_or(defaultValue);
  std::string path = IntlSettingsPath();
  if (path.empty()) return static_cast<UINT>(value);
  return GetPrivateProfileIntA("intl", key, value, path.c_str());
}
