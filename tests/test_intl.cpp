// The [intl] conventions: derivation from locale formats, the installed locales, the
// per-user settings file and the caller's defaults.
#include "platform/intl.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace {

// Sets environment variables (nullptr unsets) and puts the old values back at the end.
class EnvScope {
public:
  // The old value is saved only at the first Set of a name, so a later Set of the same name does
  // not replace it with the test's own value. LC_ALL set to nullptr and then to "C" still comes
  // back as it was before both calls.
  void Set(const char* name, const char* value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name);
      // The value is copied because setenv may overwrite the storage that getenv points to.
      // nullopt records "was unset", which differs from a variable that was set but empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~EnvScope() {
    for (const auto& [name, value] : saved_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
  }

private:
  std::map<std::string, std::optional<std::string>> saved_;
};

// Asks for the LC_TIME category alone and frees the locale again, so the answer says only whether
// date and time formats can be had under this name. Tests use it to pass over locales the machine
// lacks.
bool LocaleInstalled(const char* name) {
  locale_t locale = newlocale(LC_TIME_MASK, name, static_cast<locale_t>(nullptr));
  if (!locale) return false;
  freelocale(locale);
  return true;
}

// An empty field means that no value may be derived, not that the value is unimportant:
// ExpectConventions compares all five. Expected{} therefore stands for "nothing derived".
struct Expected {
  std::optional<std::string> sDate, sShortDate, sTime;
  std::optional<int> iTime, iTLzero;
};

void ExpectConventions(const IntlConventions& got, const Expected& want) {
  EXPECT_EQ(got.sDate, want.sDate);
  EXPECT_EQ(got.sShortDate, want.sShortDate);
  EXPECT_EQ(got.sTime, want.sTime);
  EXPECT_EQ(got.iTime, want.iTime);
  EXPECT_EQ(got.iTLzero, want.iTLzero);
}

// The result is built from the returned count, not up to the terminating zero, so a wrong count
// shows up as a wrong text. size must not exceed the 64 bytes of the buffer.
std::string ProfileString(const char* section, const char* key, const char* defaultValue, DWORD size = 64,
                          DWORD* length = nullptr) {
  char buffer[64];
  DWORD copied = GetProfileStringA(section, key, defaultValue, buffer, size);
  if (length) *length = copied;
  return std::string(buffer, copied);
}

}  // namespace

// Date and time are judged apart: "%Hh%M" loses its separator but still gives iTime 1 and iTLzero
// 1. Without an hour field the am and pm texts decide: both empty gives iTime 1, while either one
// present gives none. In "%e.%m.%Y" the unpadded day becomes a single d, hence "d.MM.yyyy".
TEST(IntlDerivation, FormatStringsGiveConventions) {
  const auto none = std::nullopt;
  struct Case {
    const char* dateFormat;
    const char* timeFormat;
    const char* am;
    const char* pm;
    Expected want;
  } cases[] = {
      {"%d.%m.%Y", "%T", "", "", {".", "dd.MM.yyyy", ":", 1, 1}},
      {"%m/%d/%Y", "%r", "AM", "PM", {"/", "MM/dd/yyyy", ":", 0, 1}},
      {"%m/%d/%y", "%H:%M:%S", "", "", {"/", "MM/dd/yy", ":", 1, 1}},
      {"%D", "%R", "", "", {"/", "MM/dd/yy", ":", 1, 1}},
      {"%F", "%k.%M", "", "", {"-", "yyyy-MM-dd", ".", 1, 0}},
      {"%e.%m.%Y", "%l:%M %p", "am", "pm", {".", "d.MM.yyyy", ":", 0, 0}},
      {"%-d/%-m/%Y", "%-I:%M", "AM", "PM", {"/", "d/M/yyyy", ":", 0, 0}},
      {"%d-%m-%Y", "%I.%M.%S %p", "AM", "PM", {"-", "dd-MM-yyyy", ".", 0, 1}},
      {"%Od/%Om/%Ey", "%_H:%M", "", "", {"/", "dd/MM/yy", ":", 1, 0}},
      {"%Y. %m. %d.", "%H:%M:%S", "", "", {".", "yyyy. MM. dd.", ":", 1, 1}},
      // Separators the date fields cannot be split by, and letters after the hour.
      {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H\xE6\x99\x82%M", "", "", {none, none, none, 1, 1}},
      {"%dd%mm%Y", "%Hh%M", "", "", {none, none, none, 1, 1}},
      // A field missing, twice, or not a number; no separator.
      {"%d/%m", "", "", "", {none, none, none, 1, none}},
      {"%d/%m/%Y/%y", "", "AM", "PM", {none, none, none, none, none}},
      {"%a %d %b %Y", "%X", "AM", "PM", {none, none, none, none, none}},
      {"%d%m%Y", "", "", "", {none, none, none, 1, none}},
      {"", "", "", "", {none, none, none, 1, none}},
      {"%", "%", "", "x", {none, none, none, none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dateFormat) + " | " + c.timeFormat);
    ExpectConventions(DeriveIntlConventions(c.dateFormat, c.timeFormat, c.am, c.pm), c.want);
  }
}

TEST(IntlLocale, CLocalesAndUnknownLocalesGiveNothing) {
  for (const char* name : {"C", "POSIX", "C.UTF-8", "C.utf8", "xx_NOWHERE.UTF-8"}) {
    SCOPED_TRACE(name);
    ExpectConventions(IntlConventionsOfLocale(name), Expected{});
  }
  // The empty name takes its locale from the environment, so all three variables must go; a LANG
  // left over from the developer's shell would otherwise give conventions here.
  EnvScope env;
  env.Set("LC_ALL", nullptr);
  env.Set("LC_TIME", nullptr);
  env.Set("LANG", nullptr);
  ExpectConventions(IntlConventionsOfLocale(""), Expected{});
}

TEST(IntlLocale, InstalledLocalesDerive) {
  struct Case {
    const char* name;
    Expected want;
  } cases[] = {
      {"de_DE.UTF-8", {".", "dd.MM.yyyy", ":", 1, 1}},
      {"en_US.UTF-8", {"/", "MM/dd/yyyy", ":", 0, 1}},
  };
  // Counts the locales really tried. One missing locale is passed over quietly, and the test is
  // reported as skipped only when both are missing.
  int tested = 0;
  for (const Case& c : cases) {
    if (!LocaleInstalled(c.name)) continue;
    SCOPED_TRACE(c.name);
    ++tested;
    ExpectConventions(IntlConventionsOfLocale(c.name), c.want);
    // The environment's choice: LC_ALL before LC_TIME before LANG.
    EnvScope env;
    // LC_ALL must be cleared first, since a value from outside would outrank LC_TIME. LANG=C then
    // shows that LC_TIME outranks LANG.
    env.Set("LC_ALL", nullptr);
    env.Set("LC_TIME", c.name);
    env.Set("LANG", "C");
    ExpectConventions(IntlConventionsOfLocale(""), c.want);
    // LC_TIME still names the installed locale here, so an empty result proves that LC_ALL won.
    env.Set("LC_ALL", "C");
    ExpectConventions(IntlConventionsOfLocale(""), Expected{});
  }
  if (tested == 0) GTEST_SKIP() << "neither de_DE.UTF-8 nor en_US.UTF-8 is installed";
}

// An unset, an empty and a relative XDG_CONFIG_HOME are treated alike: the path falls back to
// .config under HOME. With neither variable there is no path, given as an empty string.
TEST(IntlSettingsPath, FollowsXdgConfigHomeThenHome) {
  struct Case {
    const char* config;
    const char* home;
    const char* want;
  } cases[] = {
      {"/cfg", "/home/u", "/cfg/scheduler/intl.ini"},
      {nullptr, "/home/u", "/home/u/.config/scheduler/intl.ini"},
      {"", "/home/u", "/home/u/.config/scheduler/intl.ini"},
      {"relative/cfg", "/home/u", "/home/u/.config/scheduler/intl.ini"},
      {nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    EnvScope env;
    env.Set("XDG_CONFIG_HOME", c.config);
    env.Set("HOME", c.home);
    EXPECT_EQ(IntlSettingsPath(), c.want) << (c.config ? c.config : "(unset)");
  }
}

// Points the settings path into a temporary folder and pins the locale to "C", which supplies no
// conventions. A value can then come only from the file a test writes or from the caller's
// default, whatever the machine's own settings are.
class IntlProfile : public ::testing::Test {
protected:
  void SetUp() override {
    env_.Set("XDG_CONFIG_HOME", config_.path().c_str());
    UseIntlLocaleForTesting("C");
  }
  // The locale choice is made through a free function and not held by the fixture, so it is set
  // back here for the tests that follow.
  void TearDown() override { UseIntlLocaleForTesting(""); }

  // The folder must exist before the file is written; create_directories accepts one that is
  // already there.
  void WriteSettings(const std::string& content) {
    std::filesystem::create_directories(config_.File("scheduler"));
    WriteFile(config_.File("scheduler/intl.ini"), content);
  }

  EnvScope env_;
  TempDir config_;
};

TEST_F(IntlProfile, NoFileAndCLocaleGiveTheCallersDefaults) {
  DWORD length = 0;
  EXPECT_EQ(ProfileString("intl", "sShortDate", "M/d/yy", 20, &length), "M/d/yy");
  // The count leaves out the terminating zero: "M/d/yy" is 6.
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(ProfileString("intl", "sDate", "/"), "/");
  EXPECT_EQ(ProfileString("intl", "sTime", ":"), ":");
  EXPECT_EQ(ProfileString("intl", "sTime", nullptr), "");
  EXPECT_EQ(GetProfileIntA("intl", "iTime", 0), 0u);
  EXPECT_EQ(GetProfileIntA("intl", "iTLzero", 7), 7u);
}

TEST_F(IntlProfile, SettingsFileOverrides) {
  // The sDate=x under [windows] comes first to show that it does not leak into [intl]. The blanks
  // around the section name, key and value, the CRLF line ends and the differing case must all be
  // tolerated.
  WriteSettings(
      "; my conventions\r\n[windows]\r\nsDate=x\r\n[ Intl ]\r\n sdate = - \r\nsShortDate=yyyy-MM-dd\r\n"
      "iTime=1\r\niTLzero=\r\nsTime=\r\n");
  EXPECT_EQ(ProfileString("intl", "sDate", "/"), "-");
  EXPECT_EQ(ProfileString("INTL", "SSHORTDATE", "M/d/yy"), "yyyy-MM-dd");
  EXPECT_EQ(GetProfileIntA("intl", "iTime", 0), 1u);
  // An empty value is a value for a text, but no number.
  EXPECT_EQ(ProfileString("intl", "sTime", ":"), "");
  EXPECT_EQ(GetProfileIntA("intl", "iTLzero", 0), 0u);
  // Only [intl] is served; the file's other sections are not.
  EXPECT_EQ(ProfileString("windows", "sDate", "/"), "/");
  // The 5 shows that iTime=1 from [intl] is not lent to another section.
  EXPECT_EQ(GetProfileIntA("windows", "iTime", 5), 5u);
}

TEST_F(IntlProfile, ValuesAreCutToTheBuffer) {
  WriteSettings("[intl]\nsDate=abcdef\nsShortDate=dddd', 'MMMM dd', 'yyyy gg\n");
  DWORD length = 0;
  // The size includes the terminating zero, so 4 leaves room for "abc" and 20 leaves room for 19
  // characters of the long format below.
  EXPECT_EQ(ProfileString("intl", "sDate", "/", 4, &length), "abc");
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(ProfileString("intl", "sShortDate", "M/d/yy", 20), "dddd', 'MMMM dd', '");
  char untouched[2] = {'z', 'z'};
  // A size of 0 leaves no room even for the terminating zero, so nothing at all may be written.
  EXPECT_EQ(GetProfileStringA("intl", "sDate", "/", untouched, 0), 0u);
  EXPECT_EQ(untouched[0], 'z');
}

TEST_F(IntlProfile, DamagedSettingsFileGivesDefaults) {
  const char damaged[] = "\x00\xff[intl\nsDate\n=\n[intl]]\x01";
  // The length is passed because the text begins with a zero byte; built from the pointer alone
  // the string would be empty and the damage never written. The 1 taken off is the literal's own
  // terminator.
  WriteSettings(std::string(damaged, sizeof damaged - 1));
  EXPECT_EQ(ProfileString("intl", "sDate", "/"), "/");
  EXPECT_EQ(GetProfileIntA("intl", "iTime", 0), 0u);
}

TEST_F(IntlProfile, HomeConfigFolderWithoutXdgConfigHome) {
  TempDir home;
  // SetUp pointed this variable at config_, and it would win over HOME.
  env_.Set("XDG_CONFIG_HOME", nullptr);
  env_.Set("HOME", home.path().c_str());
  std::filesystem::create_directories(home.File(".config/scheduler"));
  WriteFile(home.File(".config/scheduler/intl.ini"), "[intl]\nsTime=.\n");
  EXPECT_EQ(ProfileString("intl", "sTime", ":"), ".");
}

// Each key is looked up by itself: file first, then locale, then the caller's default. So sDate is
// "-" from the file while sShortDate keeps the locale's dots. The default "?" is a text no
// convention would give, so it would betray a missed lookup.
TEST_F(IntlProfile, LocaleGivesWhatTheFileLeavesOpen) {
  if (!LocaleInstalled("de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  UseIntlLocaleForTesting("de_DE.UTF-8");
  WriteSettings("[intl]\nsDate=-\niTLzero=\n");
  EXPECT_EQ(ProfileString("intl", "sDate", "/"), "-");
  EXPECT_EQ(ProfileString("intl", "sShortDate", "M/d/yy"), "dd.MM.yyyy");
  EXPECT_EQ(ProfileString("intl", "sTime", "?"), ":");
  EXPECT_EQ(ProfileString("intl", "iTime", "?"), "1");
  EXPECT_EQ(GetProfileIntA("intl", "iTime", 0), 1u);
  // An empty number in the file falls back to the locale's value.
  EXPECT_EQ(GetProfileIntA("intl", "iTLzero", 0), 1u);
}
