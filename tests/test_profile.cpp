// The profile file rules: reading, writing in place, damaged files.
#include "companions/planner/planner_library.h"
#include "core/event_codes.h"
#include "platform/parallel.h"
#include "platform/profile.h"
#include "platform/profile_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class ProfileTest : public ::testing::Test {
protected:
  std::string Path() const { return dir.File("SCHEDULE.INI"); }
  int Int(const char* section, const char* key, int defaultValue) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, Path().c_str()));
  }
  // The size counts the closing zero, as in the Windows call, so a size of 4 leaves room for three
  // bytes of text.
  std::string Str(const char* section, const char* key, const char* defaultValue, DWORD size = 256) {
    std::vector<char> buffer(size);
    GetPrivateProfileStringA(section, key, defaultValue, buffer.data(), size, Path().c_str());
    return buffer.data();
  }
  // A null value removes the key, which the batch test uses.
  void Write(const char* section, const char* key, const char* value) {
    WritePrivateProfileStringA(section, key, value, Path().c_str());
  }
  TempDir dir;
};

TEST_F(ProfileTest, ReadsWithThePlatformRules) {
  // The text starts with a UTF-8 byte order mark, which must not hide the first section line, and
  // it mixes both kinds of line ends.
  WriteFile(Path(),
            "\xEF\xBB\xBF[Event1]\r\n"
            "; a comment=not a key\r\n"
            "  Frequency  =  2  \r\n"
            "hour=13\r\n"
            "minute=-5\r\n"
            "date=12abc\r\n"
            "month=\r\n"
            "year=abc\r\n"
            "description=  Morning news  \r\n"
            "hour=7\r\n"
            "[event1]\r\n"
            "day=3\r\n"
            "[Event2]\n"
            "status=0");
  struct Case {
    const char* key;
    int defaultValue;
    int expected;
  } cases[] = {
      {"frequency", 999, 2},  // case of the key and blanks around it
      {"HOUR", 0, 13},        // the first of duplicated keys counts
      {"minute", 0, -5},      // negative numbers
      {"date", 1, 12},        // leading digits only
      {"month", 1, 1},        // empty value gives the default
      {"year", 90, 0},        // no digits at all reads as 0
      {"day", 0, 0},          // only the first section of a name counts
      {"wakeup", 1, 1},       // missing key
  };
  // The section is asked for as EVENT1 while the file says Event1, so each case also checks that
  // section names match in either case.
  for (const Case& c : cases) EXPECT_EQ(Int("EVENT1", c.key, c.defaultValue), c.expected) << c.key;
  EXPECT_EQ(Str("Event1", "Description", "NULL"), "Morning news");
  EXPECT_EQ(Str("Event1", "missing", "NULL"), "NULL");
  EXPECT_EQ(Int("Event2", "status", 1), 0) << "last line without a newline";
  EXPECT_EQ(Int("Event3", "status", 1), 1);
  // The comment line contains an equals sign, so a reader that split it like any other line would
  // return "not a key" here.
  EXPECT_EQ(Str("Event1", "; a comment", "none"), "none");
}

// Lookups pass over lines by a hash of their key that leaves out the case bit, so names that
// differ only in that bit outside the letters ("@" and "`", "[" and "{") must still be told
// apart; a value that begins far into its line, and sections added beyond the room of the
// index, are found as any other.
TEST_F(ProfileTest, LookupsTellApartNamesOfTheSameHash) {
  // The case bit is 0x20: it turns 'A' (0x41) into 'a' (0x61), but also '@' (0x40) into '`'
  // (0x60). Hashes that ignore it are equal for both pairs, and only a comparison of the names can
  // decide.
  const std::string longKey(300, 'k');
  WriteFile(Path(), "[a@]\nx@=1\nx`=2\n X@ = 3\n" + longKey + "  =  far  \n[a`]\nx@=4\n");
  // The section holds x@ twice, the second time as X@ with blanks around it. The first one counts,
  // so the answer is 1 and not 3.
  EXPECT_EQ(Int("a@", "x@", 0), 1);
  EXPECT_EQ(Int("a@", "x`", 0), 2);
  EXPECT_EQ(Int("A@", "X`", 0), 2) << "letters still match in either case";
  EXPECT_EQ(Int("a`", "x@", 0), 4);
  EXPECT_EQ(Int("a`", "x`", 9), 9);
  EXPECT_EQ(Str("a@", longKey.c_str(), "none"), "far");
  for (int n = 1; n <= 40; ++n) Write(("S{" + std::to_string(n)).c_str(), "k", std::to_string(n).c_str());
  // '[' is 0x5B and '{' is 0x7B, again 0x20 apart. The file has only the sections with the brace,
  // so each lookup with the bracket must fall back to 0.
  for (int n = 1; n <= 40; ++n) EXPECT_EQ(Int(("s[" + std::to_string(n)).c_str(), "k", 0), 0) << n;
  for (int n = 1; n <= 40; ++n) EXPECT_EQ(Int(("s{" + std::to_string(n)).c_str(), "K", 0), n) << n;
  // A section from before the forty additions must still be found after them.
  EXPECT_EQ(Int("a`", "x@", 0), 4);
}

TEST_F(ProfileTest, MissingFileGivesDefaults) {
  EXPECT_EQ(Int("Event1", "frequency", 999), 999);
  EXPECT_EQ(Str("Event1", "description", "NULL"), "NULL");
}

TEST_F(ProfileTest, StringsAreCutWithoutSplittingACharacter) {
  WriteFile(Path(), "[E]\nv=abc\xC3\xA9xyz\n");  // "abcéxyz"
  EXPECT_EQ(Str("E", "v", "", 4), "abc");
  // Size 5 leaves room for four bytes, which would be abc and the first half of the letter, so the
  // cut moves back to three. Size 6 leaves room for five, and the letter fits whole.
  EXPECT_EQ(Str("E", "v", "", 5), "abc") << "the two bytes of the accented letter stay together";
  EXPECT_EQ(Str("E", "v", "", 6), "abc\xC3\xA9");
}

TEST_F(ProfileTest, WriteChangesOnlyTheOneValue) {
  const std::string before =
      "; my events\r\n[Event1]\r\nfrequency = 2\r\nstatus=1   ; enabled\r\n\r\n[Other]\r\nx=1\r\n";
  WriteFile(Path(), before);
  // The line keeps its own spelling of the key. Everything behind the equals sign is the value, so
  // the text after the semicolon is replaced along with the 1.
  Write("event1", "STATUS", "0");
  EXPECT_EQ(ReadFile(Path()), "; my events\r\n[Event1]\r\nfrequency = 2\r\nstatus=0\r\n\r\n[Other]\r\nx=1\r\n");
  // The blanks around the equals sign survive a change of the value.
  Write("Event1", "frequency", "5");
  EXPECT_EQ(ReadFile(Path()), "; my events\r\n[Event1]\r\nfrequency = 5\r\nstatus=0\r\n\r\n[Other]\r\nx=1\r\n");
}

TEST_F(ProfileTest, WriteAddsKeysAndSectionsInTheFileStyle) {
  WriteFile(Path(), "[Event1]\r\nfrequency=2\r\n\r\n[Event2]\r\nfrequency=1");
  // The new key goes directly below the last key of its section, above the blank line that
  // separates it from the next section.
  Write("Event1", "status", "0");
  // The last line of the file has no line end. It must get one before the key is added, or the
  // result would be frequency=1status=1.
  Write("Event2", "status", "1");
  Write("Event3", "frequency", "4");
  EXPECT_EQ(ReadFile(Path()),
            "[Event1]\r\nfrequency=2\r\nstatus=0\r\n\r\n[Event2]\r\nfrequency=1\r\nstatus=1\r\n"
            "[Event3]\r\nfrequency=4\r\n");
}

TEST_F(ProfileTest, WriteCreatesAMissingFileAndKeepsPermissions) {
  Write("Event1", "status", "0");
  // With no earlier lines to take the style from, a new file gets plain newlines.
  EXPECT_EQ(ReadFile(Path()), "[Event1]\nstatus=0\n");
  chmod(Path().c_str(), 0600);
  Write("Event1", "status", "1");
  struct stat info {};
  ASSERT_EQ(stat(Path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(ProfileTest, LineBreaksInValuesRoundTripAndBackslashesStayAsTyped) {
  // A line break is stored as the byte 0x1D followed by n. The fourth value already contains that
  // pair as ordinary text, so it must not come back as a line break.
  const std::string values[] = {"C:\\NEW\\TOOL.EXE /n", "first line\nsecond line", "a\r\nb", "\x1D odd \x1Dn",
                                "\\n is not a line break"};
  for (const std::string& value : values) {
    Write("E", "v", value.c_str());
    EXPECT_EQ(ReadProfileString(Path(), "E", "v", ""), value);
    EXPECT_EQ(ReadFile(Path()).find('\n'), ReadFile(Path()).find("\n"));
  }
  Write("E", "v", "C:\\NEW\\TOOL.EXE");
  EXPECT_EQ(ReadFile(Path()), "[E]\nv=C:\\NEW\\TOOL.EXE\n") << "a value without a line break is stored as typed";
  Write("E", "v", "one\ntwo");
  // The value stays on one line of the file. A raw newline would make "two" a line of its own, and
  // the value would be cut to "one".
  EXPECT_EQ(ReadFile(Path()), "[E]\nv=one\x1Dntwo\n");
}

TEST_F(ProfileTest, DamagedFilesAreReadAndTheirOtherLinesKept) {
  std::string garbage;
  // 7919 is odd, so the product runs through all 256 byte values in every 256 steps: 0, 239, 222
  // and so on. The 4096 bytes hold each value 16 times, among them zeros, newlines and brackets.
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
  // The length is given because the text contains zero bytes, at which a plain C string would end:
  // 8 bytes for the section line, 12 for the key and 5 for the rest make 25.
  const std::string damaged = std::string("[Event1\nfrequency=2\n\0\0\0=\n", 25) + garbage + "\n" +
                              std::string(1 << 20, 'x') + "\n[Event2]\nfrequency=1\n";
  WriteFile(Path(), damaged);
  EXPECT_EQ(Int("Event1", "frequency", 999), 2) << "a section line without ']' names the rest of the line";
  EXPECT_EQ(Int("Event2", "frequency", 999), 1);
  Write("Event2", "status", "0");
  std::string after = ReadFile(Path());
  // Comparing the whole text shows that the write added one line and left every damaged byte as it
  // was.
  EXPECT_EQ(after, damaged + "status=0\n");
}

TEST_F(ProfileTest, ReadOnlyFileIsNotReplaced) {
  // Run as a user without rights to the file (a child that gives up root, where the tests run
  // as root), in a folder everybody may write to.
  chmod(dir.path().c_str(), 0777);
  WriteFile(Path(), "[E]\nv=1\n");
  // In a folder open to all, a new file could be renamed over this one in spite of its mode. The
  // refusal must therefore come from a look at the file's own permissions.
  chmod(Path().c_str(), 0444);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Permission bits do not hold root back, so the child has to give up root before it writes.
    // Exit code 3 keeps a failed setuid apart from the two results of the write.
    if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
    BOOL written = WritePrivateProfileStringA("E", "v", "2", Path().c_str());
    // _exit ends the child without running destructors or the rest of the test program, which
    // belong to the parent.
    _exit(written ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal has no exit code, so this is checked before the code is read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the write must fail";
  EXPECT_EQ(ReadFile(Path()), "[E]\nv=1\n");
}

TEST_F(ProfileTest, ReadsSeeChangesMadeByOthers) {
  WriteFile(Path(), "[E]\nv=1\n");
  EXPECT_EQ(Int("E", "v", 0), 1);
  // Another program rewrites the file in place with the same size.
  WriteFile(Path(), "[E]\nv=2\n");
  // The second entry is the modification time, set to a moment long past. The size is the same as
  // before, so the change has to be noticed by a time that differs, even though it went backwards.
  struct timespec times[2] = {{0, UTIME_NOW}, {12345, 678}};
  utimensat(AT_FDCWD, Path().c_str(), times, 0);
  EXPECT_EQ(Int("E", "v", 0), 2);
  // This save goes through ProfileFile itself and not through the Windows-style calls, and the
  // next read must see it as well.
  ProfileFile file = ProfileFile::Load(Path());
  file.Set("E", "v", "3");
  ASSERT_TRUE(file.Save(Path()));
  EXPECT_EQ(Int("E", "v", 0), 3);
  std::remove(Path().c_str());
  // Content kept from earlier reads must not outlive the file: once it is gone, the default comes
  // back.
  EXPECT_EQ(Int("E", "v", 0), 0);
}

TEST_F(ProfileTest, ParsesOncePerVersionOfTheFile) {
  WriteFile(Path(), "[E]\nv=1\nw=2\n");
  // The first read brings the content into memory, so the count taken next already includes that
  // parse.
  Int("E", "v", 0);
  long parses = ProfileParseCount();
  for (int i = 0; i < 100; ++i) Int("E", "w", 0);
  EXPECT_EQ(ProfileParseCount(), parses);
  Write("E", "v", "5");
  EXPECT_EQ(Int("E", "v", 0), 5);
  EXPECT_EQ(ProfileParseCount(), parses) << "our own write keeps the parsed content up to date";
}

TEST_F(ProfileTest, FailedWriteIsReportedAndLeavesTheFile) {
  // The observer captures nothing, so it can reach this list only because it is static. It is
  // cleared because a static list would keep its entries if the test ran again in the same
  // process.
  static std::vector<std::string> reported;
  reported.clear();
  SetProfileWriteObserver([](const std::string& file, bool written, const std::string& reason) {
    reported.push_back(file + (written ? " written" : ": " + reason));
  });
  const std::string missingFolder = dir.File("nowhere/SCHEDULE.INI");
  EXPECT_FALSE(WritePrivateProfileStringA("E", "v", "1", missingFolder.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("E", "v", "1", Path().c_str()));
  // The observer is removed before the first ASSERT, which could leave the test early and keep it
  // installed for later tests.
  SetProfileWriteObserver(nullptr);
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], missingFolder + ": No such file or directory");
  EXPECT_EQ(reported[1], Path() + " written");
  EXPECT_EQ(ReadFile(missingFolder), "");
}

}  // namespace

namespace {

// Another program saves the file as many editors do: a new file renamed over the old one.
void SaveByRename(const std::string& path, const std::string& content) {
  WriteFile(path + ".editor", content);
  // The rename puts a different file under the old name in one step, so readers find either the
  // old text or the new one, whole.
  ASSERT_EQ(std::rename((path + ".editor").c_str(), path.c_str()), 0);
}

}  // namespace

// Several keys of a section read in one lookup give what each read on its own gives, and tell
// which keys gave their default: missing or empty.
TEST_F(ProfileTest, SeveralKeysOfASectionReadAsEachAlone) {
  WriteFile(Path(),
            "[Event1]\n; a comment=5\n  Frequency  =  2  \nhour=13\nmonth=\nyear=abc\nhour=7\nx@=1\nx`=2\n"
            "=8\nquoted=\"7\"\nspaced=  \"8\"  \nplus=+9\nminus=-3x\nnone=\"\"\nwrap=4294967298\n[event1]\nday=3\n"
            "[Event2]\nstatus=0");
  const ProfileIntKey keys[] = {
      {"frequency", 999}, {"HOUR", 0},  {"hour", 5},        {"month", 1}, {"year", 90},  {"day", 4},    {"x`", 0},
      {"x@", 0},          {" hour", 6}, {"; a comment", 9}, {"", 3},      {nullptr, 11}, {"status", 1}, {"quoted", 1},
      {"spaced", 1},      {"plus", 1},  {"minus", 1},       {"none", 4},  {"wrap", 1},
  };
  constexpr std::size_t count = sizeof keys / sizeof keys[0];
  for (const char* section : {"EVENT1", "Event2", "Event3"}) {
    SCOPED_TRACE(section);
    int values[count];
    const std::uint32_t defaulted = GetPrivateProfileInts(section, ProfileIntKeys(keys, count), values, Path().c_str());
    for (std::size_t i = 0; i < count; ++i) {
      const int alone = keys[i].key ? Int(section, keys[i].key, keys[i].defaultValue) : keys[i].defaultValue;
      EXPECT_EQ(values[i], alone) << i;
    }
    if (std::string(section) == "EVENT1") {
      EXPECT_EQ(defaulted, (1u << 3) | (1u << 5) | (1u << 8) | (1u << 9) | (1u << 11) | (1u << 12) | (1u << 17))
          << "month, day, \" hour\", the comment, no name, status, two quotes";
      EXPECT_EQ(std::vector<int>(values + 13, values + 19), (std::vector<int>{7, 8, 9, -3, 4, 2}));
    }
  }
  {
    // A walk that reads the sections in file order still finds only the first of a name.
    WriteFile(Path(), "[A]\nk=1\n[B]\nk=2\n[a]\nk=3\n[C]\nk=4\n");
    ProfileReadScope walk;
    const ProfileIntKey k[] = {{"k", 0}};
    const ProfileIntKeys ready(k, 1);
    int got[4];
    int i = 0;
    for (const char* section : {"A", "B", "A", "C"}) GetPrivateProfileInts(section, ready, &got[i++], Path().c_str());
    EXPECT_EQ(std::vector<int>(got, got + 4), (std::vector<int>{1, 2, 1, 4}));
  }
  // Inside a walk the keys come from the file as it was when the walk began.
  WriteFile(Path(), "[Event2]\nstatus=0");
  ProfileReadScope walk;
  int before[1], during[1];
  const ProfileIntKey status[] = {{"status", 1}};
  const ProfileIntKeys ready(status, 1);
  GetPrivateProfileInts("Event2", ready, before, Path().c_str());
  SaveByRename(Path(), "[Event2]\nstatus=7\n");
  GetPrivateProfileInts("Event2", ready, during, Path().c_str());
  EXPECT_EQ(before[0], 0);
  EXPECT_EQ(during[0], 0);
}

// The walks' numbers are kept for the content they were read from: a write of the program's
// own, in a walk or a batch, a change by another program seen by the next walk, and another set
// of keys each read afresh.
TEST_F(ProfileTest, TheNumbersOfAWalkFollowEveryChangeOfTheFile) {
  WriteFile(Path(), "[E1]\nstatus=1\nhour=5\n[E2]\nstatus=1\n");
  const ProfileIntKey statusHour[] = {{"status", 9}, {"hour", 9}};
  const ProfileIntKey hourOnly[] = {{"hour", 8}};
  const ProfileIntKeys both(statusHour, 2), hour(hourOnly, 1);
  int values[2];
  auto read = [&](const char* section, const ProfileIntKeys& keys) {
    GetPrivateProfileInts(section, keys, values, Path().c_str());
    return keys.size() == 2 ? std::vector<int>{values[0], values[1]} : std::vector<int>{values[0]};
  };
  {
    ProfileReadScope walk;
    EXPECT_EQ(read("E1", both), (std::vector<int>{1, 5}));
    EXPECT_EQ(Int("E1", "status", 9), 1) << "one key alone";
    Write("E1", "status", "0");
    EXPECT_EQ(read("E1", both), (std::vector<int>{0, 5})) << "the program's own write";
    EXPECT_EQ(Int("E1", "status", 9), 0);
    EXPECT_EQ(read("E1", hour), (std::vector<int>{5}));
    EXPECT_EQ(read("E2", both), (std::vector<int>{1, 9}));
    EXPECT_EQ(Int("E2", "hour", 7), 7) << "a default of its own";
    EXPECT_EQ(Int("E2", "HOUR", 9), 9);
    {
      ProfileWriteBatch batch;
      Write("E2", "hour", "3");
      EXPECT_EQ(read("E2", both), (std::vector<int>{1, 3})) << "a write held by a batch";
    }
  }
  SaveByRename(Path(), "[E1]\nstatus=2\nhour=6\n[E2]\nstatus=1\n");
  ProfileReadScope next;
  EXPECT_EQ(read("E1", both), (std::vector<int>{2, 6})) << "another program's change";
  EXPECT_EQ(read("E1", hour), (std::vector<int>{6}));
}

// The numbers of every section read at once, on several threads, are those each section's
// read gives; a write, a batch's change and another program's change drop them as they drop
// the numbers a walk keeps.
TEST_F(ProfileTest, NumbersReadAtOnceAreEachSectionsAndFollowChanges) {
  constexpr int kSections = 5000;
  std::string text = "[Settings]\nhour=77\n";
  for (int i = 1; i <= kSections; ++i)
    text += "[E" + std::to_string(i) + "]\n" + (i % 3 ? "hour=" + std::to_string(i % 24) + "\n" : "") +
            (i % 5 ? "status=" + std::to_string(i % 2) + "\n" : "status=\n") + "[E" + std::to_string(i) +
            "]\nhour=99\n";  // a second section of the name, never read
  WriteFile(Path(), text);
  const ProfileIntKey keyList[] = {{"status", 9}, {"hour", -1}};
  const ProfileIntKeys keys(keyList, 2);
  // Read one by one outside a walk, nothing is kept: each read looks at the section itself.
  auto readAll = [&](bool atOnce) {
    std::vector<int> all;
    std::optional<ProfileReadScope> walk;
    if (atOnce) {
      walk.emplace();
      KeepProfileInts(Path().c_str(), keys);
    }
    for (int i = 1; i <= kSections; ++i) {
      int values[2];
      const std::uint32_t defaulted =
          GetPrivateProfileInts(("E" + std::to_string(i)).c_str(), keys, values, Path().c_str());
      all.insert(all.end(), {values[0], values[1], static_cast<int>(defaulted)});
    }
    return all;
  };
  const std::vector<int> oneByOne = readAll(false);
  EXPECT_EQ(std::vector<int>(oneByOne.begin(), oneByOne.begin() + 3), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(std::vector<int>(oneByOne.begin() + 6, oneByOne.begin() + 9), (std::vector<int>{1, -1, 2}));
  EXPECT_EQ(std::vector<int>(oneByOne.begin() + 12, oneByOne.begin() + 15), (std::vector<int>{9, 5, 1}));
  EXPECT_EQ(readAll(true), oneByOne);
  {
    ProfileReadScope walk;
    KeepProfileInts(Path().c_str(), keys);
    Write("E2", "hour", "13");
    int values[2];
    GetPrivateProfileInts("E2", keys, values, Path().c_str());
    EXPECT_EQ(values[1], 13) << "the program's own write";
    KeepProfileInts(Path().c_str(), keys);
    {
      ProfileWriteBatch batch;
      Write("E3", "hour", "14");
      KeepProfileInts(Path().c_str(), keys);
      GetPrivateProfileInts("E3", keys, values, Path().c_str());
      EXPECT_EQ(values[1], 14) << "a write held by a batch";
    }
  }
  std::string changed = ReadFile(Path());
  changed.replace(changed.find("[E4]\nhour=4"), 11, "[E4]\nhour=5");
  SaveByRename(Path(), changed);
  ProfileReadScope next;
  KeepProfileInts(Path().c_str(), keys);
  int values[2];
  GetPrivateProfileInts("E4", keys, values, Path().c_str());
  EXPECT_EQ(values[1], 5) << "another program's change";
}

TEST_F(ProfileTest, AWalkComparesWithTheDiskOnceAndTheNextWalkSeesChanges) {
  struct Case {
    const char* name;
    void (*save)(const std::string&, const std::string&);
  };
  const Case cases[] = {{"saved by a rename", SaveByRename}, {"rewritten in place", WriteFile}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(), "[E]\nv=1\nw=1\n");
    // The count is taken before the walk, so that the difference below covers this walk and the
    // nested one alone.
    const long checks = ProfileCheckCount();
    {
      ProfileReadScope walk;
      EXPECT_EQ(Int("E", "v", 0), 1);
      c.save(Path(), "[E]\nv=2\nw=22\n");
      // The walk goes on with the file as it was when it began.
      for (int i = 0; i < 100; ++i) EXPECT_EQ(Int("E", "w", 0), 1);
      {
        ProfileReadScope nested;  // a walk begun later compares again
        EXPECT_EQ(Int("E", "w", 0), 22);
      }
    }
    // One comparison for the outer walk and one for the nested walk, although 102 values were
    // read.
    EXPECT_EQ(ProfileCheckCount(), checks + 2);
    ProfileReadScope next;
    EXPECT_EQ(Int("E", "v", 0), 2);
  }
}

TEST_F(ProfileTest, ABatchWritesEachChangedFileOnceAtItsEnd) {
  static std::vector<std::string> reported;
  reported.clear();
  SetProfileWriteObserver([](const std::string& file, bool written, const std::string&) {
    reported.push_back(file + (written ? " written" : " failed"));
  });
  const std::string other = dir.File("OTHER.INI");
  WriteFile(Path(), "[E]\r\nv=1\r\n");
  {
    ProfileWriteBatch batch;
    Write("E", "v", "2");
    Write("E", "w", "line\nbreak");
    {
      // The end of an inner batch writes nothing. Its changes wait for the outer batch, as the
      // empty report list below shows.
      ProfileWriteBatch nested;
      Write("F", "x", "1");
      WritePrivateProfileStringA("G", "y", "1", other.c_str());
    }
    // Removing the only key leaves the section line in place, so the file ends with an empty [F].
    Write("F", "x", nullptr);
    EXPECT_TRUE(reported.empty()) << "nothing is written before the batch ends";
    // ReadFile looks at the disk, where nothing has changed yet, while the next line asks through
    // the profile calls and gets the pending value.
    EXPECT_EQ(ReadFile(Path()), "[E]\r\nv=1\r\n");
    EXPECT_EQ(Int("E", "v", 0), 2) << "reads inside the batch see its writes";
    EXPECT_EQ(Str("E", "w", ""), "line\nbreak");
  }
  SetProfileWriteObserver(nullptr);
  // Five writes to two files end in two reports, one for each file.
  EXPECT_EQ(reported.size(), 2u);
  // Counts the entry instead of looking at a fixed place, so the test does not depend on which
  // file is written first.
  EXPECT_EQ(std::count(reported.begin(), reported.end(), Path() + " written"), 1);
  EXPECT_EQ(ReadFile(Path()), "[E]\r\nv=2\r\nw=line\x1Dnbreak\r\n[F]\r\n");
  EXPECT_EQ(ReadFile(other), "[G]\ny=1\n");

  // A batch given up leaves the file, and the kept content, as they are on disk.
  {
    ProfileWriteBatch batch;
    Write("E", "v", "9");
    batch.Discard();
    // The pending 9 is dropped from memory too, so the read gives the 2 that is on disk.
    EXPECT_EQ(Int("E", "v", 0), 2);
    // With nothing left to write, Commit still reports success.
    EXPECT_TRUE(batch.Commit());
  }
  EXPECT_EQ(ReadFile(Path()), "[E]\r\nv=2\r\nw=line\x1Dnbreak\r\n[F]\r\n");
}

TEST_F(ProfileTest, AWriteMergesIntoAFileChangedSinceItWasRead) {
  const std::string before = "[E]\nv=1\n[Hand]\nnote=old\n";
  const std::string edited = "[E]\nv=1\n[Hand]\nnote=new\nmore=1\n";
  struct Case {
    const char* name;
    bool batch;
    bool duringTheWrite;  // the edit lands while the new text is on its way to the disk
  };
  const Case cases[] = {
      {"edit after the read", false, false},
      {"edit inside a batch", true, false},
      {"edit during the write", false, true},
      {"edit during the batch's write", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(), before);
    ProfileReadScope walk;
    // This read loads the old text, which is the point of it; the result is 0 because "old" has no
    // digits. The walk then holds on to that text, so the writes below start from content that the
    // edit has made out of date.
    EXPECT_EQ(Int("Hand", "note", 0), 0);
    int edits = 0;
    if (c.duringTheWrite) {
      SetProfileWriteHookForTesting([&](const std::string& file) {
        // Only the first call makes the edit. If each call did, every new attempt would meet
        // another changed file.
        if (edits++ == 0) SaveByRename(file, edited);
      });
    } else {
      SaveByRename(Path(), edited);
    }
    {
      // Without a batch the pointer is null and each Write goes out by itself. With one, both are
      // written when the block ends and the batch is destroyed.
      std::unique_ptr<ProfileWriteBatch> batch(c.batch ? new ProfileWriteBatch : nullptr);
      Write("E", "v", "5");
      Write("E", "status", "0");
    }
    // The hook holds a reference to the local edits, so it must be gone before this round of the
    // loop ends.
    SetProfileWriteHookForTesting(nullptr);
    // v and status come from the writes, note and more from the other program. Saving the old text
    // would have brought back note=old and lost more=1.
    EXPECT_EQ(ReadFile(Path()), "[E]\nv=5\nstatus=0\n[Hand]\nnote=new\nmore=1\n");
    if (c.duringTheWrite) {
      EXPECT_GE(edits, 2) << "the write was made again on the edited file";
    }
  }
}

TEST_F(ProfileTest, OnlyRegularFilesAreReadAndWritten) {
  ASSERT_EQ(::mkfifo(Path().c_str(), 0600), 0);
  EXPECT_EQ(Int("E", "v", 7), 7);  // no wait for a writer
  EXPECT_EQ(ProfileFileProblem(Path()), "it is not a regular file");
  EXPECT_FALSE(WritePrivateProfileStringA("E", "v", "1", Path().c_str()));
  struct stat info {};
  // lstat looks at the name itself, so this shows that the refused write did not put a regular
  // file in place of the pipe.
  ASSERT_EQ(::lstat(Path().c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
  std::remove(Path().c_str());
  // The same path now holds a regular file, and the earlier refusal must not stick to it.
  WriteFile(Path(), "[E]\nv=1\n");
  EXPECT_EQ(ProfileFileProblem(Path()), "");
  EXPECT_EQ(Int("E", "v", 7), 1);
}

// ---- The platform's documented behaviour, on files of each kind of line end ----
//
// Every case below runs on the same file written with CR LF, with LF and with CR alone as its
// line ends (the last line without one), and each expected value is the one the platform's
// description of GetPrivateProfileInt, GetPrivateProfileString and WritePrivateProfileString
// gives.

namespace {

struct LineEnding {
  const char* name;
  const char* end;
};
constexpr LineEnding kLineEndings[] = {{"CR LF", "\r\n"}, {"LF", "\n"}, {"CR alone", "\r"}};

// The lines joined by end, the last one without a line end unless endLast.
std::string Joined(const std::vector<std::string>& lines, const char* end, bool endLast = false) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += lines[i] + (i + 1 < lines.size() || endLast ? end : "");
  return text;
}

const std::vector<std::string> kPlatformFile = {
    "; a comment=not a key",
    "[Event1]",
    "  Frequency  =  2  ",
    "hour=13",
    "minute=-5",
    "date=12abc",
    "month=",
    "year=abc",
    "big=4294967298",
    "plus=+8",
    "description=  Morning news  ",
    "quoted=\"Stand-up\"",
    "padded=  \" two blanks  \"  ",
    "doubled=\"\"Stand-up\"\"",
    "inner=say \"hi\" now",
    "opening=\"open",
    "lone=\"",
    "nothing=\"\"",
    "number=\"7\"",
    "hour=7",
    "[event1]",
    "day=3",
    "[Event2]",
    "status=0",
};

}  // namespace

TEST_F(ProfileTest, ReadsAsThePlatformDescribesOnEveryKindOfLineEnd) {
  // GetPrivateProfileInt: the integer equivalent of the key's string; the default when the
  // section or the key is missing; names match whatever their case.
  struct IntCase {
    const char* section;
    const char* key;
    int defaultValue;
    int expected;
    const char* rule;
  } ints[] = {
      {"EVENT1", "frequency", 999, 2, "names in any case, blanks around names and values"},
      {"Event1", "HOUR", 0, 13, "the first of two keys of one name"},
      {"Event1", "minute", 0, -5, "a sign"},
      {"Event1", "plus", 0, 8, "a plus sign"},
      {"Event1", "date", 1, 12, "the leading digits"},
      {"Event1", "month", 1, 1, "an empty value gives the default"},
      {"Event1", "year", 90, 0, "no digits at all: 0"},
      {"Event1", "big", 0, 2, "digits beyond 32 bits wrap"},
      {"Event1", "day", 0, 0, "only the first section of a name counts"},
      {"Event1", "wakeup", 1, 1, "a missing key gives the default"},
      {"Event2", "status", 1, 0, "the last line, without a line end"},
      {"Event3", "status", 1, 1, "a missing section gives the default"},
      {"Event1", "; a comment", 4, 4, "a comment is no key"},
      {"Event1", "number", 0, 7, "the number of the string the key reads as, without its quotes"},
      {"Event1", "nothing", 3, 3, "a value of two quotes reads as empty: the default"},
  };
  // GetPrivateProfileString: the key's string cut to the buffer (size - 1 characters and a
  // NUL, the length copied returned); the default when the key is missing.
  struct StringCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    DWORD size;
    const char* expected;
    const char* rule;
  } strings[] = {
      {"Event1", "description", "NULL", 256, "Morning news", "blanks around the value go"},
      {"Event1", "description", "NULL", 8, "Morning", "cut to size - 1"},
      {"Event1", "description", "NULL", 1, "", "a buffer of one byte holds the NUL only"},
      {"Event1", "missing", "NULL", 256, "NULL", "a missing key gives the default"},
      {"Event1", "missing", nullptr, 256, "", "no default: the empty string"},
      {"Event1", "missing", "NULL", 3, "NU", "the default is cut as a value is"},
      {"Event1", "missing", "default  ", 256, "default", "the default without its trailing blanks"},
      {"Event1", "missing", " default \t ", 256, " default", "leading blanks of the default stay"},
      {"Event1", "missing", "   ", 256, "", "a default of blanks only gives the empty string"},
      {"Event1", "description", "x  ", 256, "Morning news", "a value found is not the default"},
      {"Event9", "description", "none", 256, "none", "a missing section gives the default"},
      {"Event1", "quoted", "", 256, "Stand-up", "one pair of quotes around the value goes"},
      {"Event1", "quoted", "", 4, "Sta", "cut after the quotes are gone"},
      {"Event1", "padded", "", 256, " two blanks  ", "blanks inside the quotes stay"},
      {"Event1", "doubled", "", 256, "\"Stand-up\"", "doubled quotes give the value with its quotes"},
      {"Event1", "inner", "", 256, "say \"hi\" now", "quotes inside the value stay"},
      {"Event1", "opening", "", 256, "\"open", "a quote without its pair stays"},
      {"Event1", "lone", "", 256, "\"", "one quote alone stays"},
      {"Event1", "nothing", "NULL", 256, "", "two quotes: an empty value, not the default"},
  };
  for (const LineEnding& ending : kLineEndings) {
    SCOPED_TRACE(ending.name);
    WriteFile(Path(), Joined(kPlatformFile, ending.end));
    for (const IntCase& c : ints) EXPECT_EQ(Int(c.section, c.key, c.defaultValue), c.expected) << c.rule;
    for (const StringCase& c : strings) {
      std::vector<char> buffer(c.size + 1, '\x7f');
      const DWORD length =
          GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer.data(), c.size, Path().c_str());
      EXPECT_STREQ(buffer.data(), c.expected) << c.rule;
      EXPECT_EQ(length, std::strlen(c.expected)) << c.rule;
      EXPECT_EQ(buffer[c.size], '\x7f') << c.rule << ": nothing written past the buffer";
    }
  }
}

// WritePrivateProfileString: creates the section or the key where it is missing and replaces
// the value where it is there; a NULL string deletes the key, a NULL key the whole section.
// Every other line stays as it was, and what is added takes the file's own line end.
TEST_F(ProfileTest, WritesAsThePlatformDescribesInTheFilesOwnLineEnds) {
  for (const LineEnding& ending : kLineEndings) {
    SCOPED_TRACE(ending.name);
    WriteFile(Path(),
              Joined({"; kept", "[Event1]", "frequency=2", "", "[Event2]", "frequency=1", "note=x"}, ending.end));
    Write("Event1", "status", "0");
    Write("event1", "FREQUENCY", "5");
    Write("Event2", "status", "1");
    Write("Event3", "frequency", "4");
    Write("Event2", "note", nullptr);
    Write("Event3", nullptr, nullptr);
    EXPECT_EQ(ReadFile(Path()),
              Joined({"; kept", "[Event1]", "frequency=5", "status=0", "", "[Event2]", "frequency=1", "status=1"},
                     ending.end, true));
    EXPECT_EQ(Int("Event1", "frequency", 999), 5);
    EXPECT_EQ(Int("Event2", "status", 9), 1);
  }
}

// A file of CR-only lines is as many lines as it has: its events are counted, and the planner
// library adds the next one behind them instead of taking it for an empty file.
TEST_F(ProfileTest, AFileOfLinesEndedByCrAloneHoldsItsEvents) {
  const std::string before = "[Event1]\rfrequency=2\rEventID=1\r[Event2]\rfrequency=4\rEventID=2\r";
  WriteFile(Path(), before);
  SetPlannerFileForTesting(Path());
  ASSERT_EQ(ScheduleEvent(kHourly, 0, 15, -1, 1, 0, 1, kRunProgram, 0, 0, "", "third"), 0);
  SetPlannerFileForTesting("");
  const std::string after = ReadFile(Path());
  EXPECT_EQ(after.compare(0, before.size(), before), 0) << "the two events stay as they were";
  EXPECT_EQ(after.find('\n'), std::string::npos) << "the new section is written in CR-only lines";
  EXPECT_EQ(Int("Event3", "frequency", 999), 1);
  EXPECT_EQ(Str("Event3", "description", ""), "third");
  EXPECT_EQ(Int("Event3", "EventID", 0), 3);
}

// The parse looks at a file eight bytes at a time: where a line's key, its "=" and its end fall
// within those eight bytes, and which bytes lie next to them (a tab, NUL, bytes above 0x7F, an
// "=" in the value), never change what it reads. Each line of the table is put at every place
// of a word, between two other lines, under each line end; what the lookups find is what the
// line reader of one line finds, and the text comes back byte for byte.
TEST_F(ProfileTest, TheParseReadsEveryLineWhereverItsBytesFall) {
  const std::vector<std::string> cases = {
      "k=v",
      "key=value",
      "frequency=2",
      "commandline=/usr/bin/backup --all",
      "averyveryverylongkeyname=1",
      "sixteenbytes_key=x",
      "  Hour \t= \t 7 \t",
      "\tdate\t=\t12",
      "k==v=w",
      "=empty key",
      "k=",
      "k",
      "no equals here at all, only text",
      "; comment=1",
      "  ;comment=2",
      "[section=3",
      "  [S2] trailing=4",
      "tab\tin key=5",
      std::string("nul\0key=6", 9),
      std::string("k=nul\0value", 11),
      "caf\xE9=\xE9t\xE9",
      "\xC3\xA9=8\xC3\xA9",
      "x@=9",
      "X`=10",
      "",
      "   ",
      std::string(300, 'k') + "=far",
      "k=" + std::string(300, 'v'),
  };
  for (const LineEnding& ending : kLineEndings) {
    for (const std::string& line : cases) {
      for (std::size_t shift = 0; shift < 9; ++shift) {
        SCOPED_TRACE(std::string(ending.name) + ", shifted by " + std::to_string(shift) + ": " + line);
        const std::string text = std::string("[S]") + ending.end + std::string(shift, ';') + ending.end + line +
                                 ending.end + "after=1" + ending.end;
        const ProfileFile file{std::string(text)};
        EXPECT_EQ(file.Text(), text);
        ASSERT_EQ(file.LineCount(), 4u);
        EXPECT_EQ(file.LineText(2), line);
        // A section's header puts the line after it into its own section.
        std::string_view header;
        const std::string section = ParseSectionView(line, &header) ? std::string(header) : "S";
        std::string_view value;
        ASSERT_TRUE(file.FindView(section, "after", &value));
        EXPECT_EQ(value, "1");
        std::string_view key, expected;
        if (!ParseKeyView(line, &key, &expected, nullptr) || key == "after" || key.empty()) continue;
        ASSERT_TRUE(file.FindView("s", std::string(key), &value)) << "key " << key;
        EXPECT_EQ(value, expected);
        // The same through the walks' reader of several keys at once (which takes names as C
        // strings).
        const std::string name(key);
        if (name.find('\0') != std::string::npos) continue;
        const ProfileIntKey keys[] = {{name.c_str(), -1}, {"after", -1}};
        WriteFile(Path(), text);
        int numbers[2];
        const std::uint32_t defaulted = GetPrivateProfileInts("S", ProfileIntKeys(keys, 2), numbers, Path().c_str());
        EXPECT_EQ(numbers[0], ParseProfileIntView(expected, -1));
        EXPECT_EQ(numbers[1], 1);
        EXPECT_EQ((defaulted & 1u) != 0, ProfileValueText(expected).empty());
      }
    }
  }
}

// Removing a key never joins the lines around it into one: a line ended by CR alone before an
// empty line ended by LF would read as one line ended by CR LF.
TEST_F(ProfileTest, RemovingAKeyKeepsTheLinesAroundItApart) {
  WriteFile(Path(), "[E]\rk=1\n\nx=2\n");
  Write("E", "k", nullptr);
  const ProfileFile file = ProfileFile::Load(Path());
  ASSERT_EQ(file.LineCount(), 3u);
  EXPECT_EQ(file.LineText(1), "");
  EXPECT_EQ(Int("E", "x", 0), 2);
}

// What is written reads back as it was given: a value that begins and ends with a quote gets
// one more pair, which the read takes off again; every other value is written as it is.
TEST_F(ProfileTest, QuotedValuesReadBackAsTheyWereWritten) {
  struct Case {
    const char* value;
    const char* line;
  } cases[] = {
      {"\"Stand-up\"", "v=\"\"Stand-up\"\""},
      {"\"\"", "v=\"\"\"\""},
      {"\"", "v=\""},
      {"\"a\" and \"b\"", "v=\"\"a\" and \"b\"\""},
      {"say \"hi\"", "v=say \"hi\""},
      {"\"/opt/my tool/run\" --all", "v=\"/opt/my tool/run\" --all"},
      {"\"two\nlines\"", "v=\"\"two\x1Dnlines\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Write("E", "v", c.value);
    EXPECT_EQ(ReadFile(Path()), std::string("[E]\n") + c.line + "\n");
    EXPECT_EQ(Str("E", "v", "none"), c.value);
    EXPECT_EQ(ReadProfileString(Path(), "E", "v", "none"), c.value);
  }
  // The planner library writes a new event's texts by the same rule.
  std::remove(Path().c_str());
  SetPlannerFileForTesting(Path());
  ASSERT_EQ(ScheduleEvent(kDaily, 8, 0, -1, 1, 0, 1, kShowMessage, 0, 0, "\"Call home\"", "\"Stand-up\""), 0);
  SetPlannerFileForTesting("");
  EXPECT_EQ(Str("Event1", "commandline", ""), "\"Call home\"");
  EXPECT_EQ(Str("Event1", "description", ""), "\"Stand-up\"");
}

// A name that no line of the file can hold is refused and nothing is written: a key "[Event2]"
// would be the header of a section, and the Event2 behind it would read as empty.
TEST_F(ProfileTest, NamesNoLineCanHoldAreRefused) {
  const std::string before = "[Event1]\r\nfrequency=2\r\n[Event2]\r\nfrequency=1\r\n";
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  } refused[] = {
      {"Event1", "[Event2]", "x"},   {"Event1", "  [Event2", "x"}, {"Event1", "status=0", "x"},
      {"Event1", "two\nlines", "x"}, {"Event1", "cr\ralone", "x"}, {"Event1", "[Event2]", nullptr},
      {"Event]2", "status", "0"},    {"Event\r2", "status", "0"},  {"Event\n2", "status", "0"},
      {"Event]2", nullptr, nullptr},
  };
  WriteFile(Path(), before);
  for (const Case& c : refused) {
    SCOPED_TRACE(std::string(c.section) + " / " + (c.key ? c.key : "(none)"));
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, Path().c_str()));
    EXPECT_EQ(ReadFile(Path()), before);
  }
  EXPECT_EQ(Int("Event2", "frequency", 999), 1);
  EXPECT_TRUE(ProfileKeyNameFits("a]b[c"));
  EXPECT_TRUE(ProfileSectionNameFits("[odd["));
  // Names with brackets elsewhere fit and read back.
  EXPECT_TRUE(WritePrivateProfileStringA("[odd[", "a]b[c", "1", Path().c_str()));
  EXPECT_EQ(Int("[odd[", "a]b[c", 0), 1);
  EXPECT_EQ(Int("Event2", "frequency", 999), 1);
}

namespace {

// Texts of at least `from` bytes parsed in `parts` parts while it lives.
class PartedParse {
public:
  PartedParse(std::size_t from, unsigned parts) { ProfileFile::SetPartedParseForTesting(from, parts); }
  ~PartedParse() { ProfileFile::SetPartedParseForTesting(0, 0); }
};

ProfileFile ParsedInParts(const std::string& text, unsigned parts) {
  PartedParse parted(1, parts);
  return ProfileFile(text);
}

// What a reader can tell of a parse: the text, every line, the sections, and what a lookup of
// each key line's section and key finds.
std::string Reading(const ProfileFile& file) {
  std::string reading = file.Text() + "\n--\n" + std::to_string(file.LineCount()) + " lines\n";
  std::string section;
  for (std::size_t i = 0; i < file.LineCount(); ++i) {
    const std::string line = file.LineText(i);
    reading += std::to_string(i) + ": " + line + "\n";
    std::string_view name, key, value;
    if (ParseSectionView(line, &name)) {
      section = std::string(name);
      reading += "  section " + std::to_string(file.SectionOrdinal(section)) + "\n";
    } else if (ParseKeyView(line, &key, &value, nullptr)) {
      std::string_view found;
      const bool any = file.FindView(section, std::string(key), &found);
      reading += "  finds " + (any ? "[" + std::string(found) + "]" : std::string("nothing")) + "\n";
    }
  }
  for (const std::string& name : file.SectionNames()) reading += "[" + name + "]";
  return reading;
}

// Sections of a few keys each, the way the event file holds them, with the given line end.
std::string EventsText(int count, const char* end) {
  std::string text;
  for (int n = 1; n <= count; ++n) {
    text += "[Event" + std::to_string(n) + "]" + end;
    text += "frequency=" + std::to_string(n % 7) + end + "Hour=" + std::to_string(n % 24) + end;
    text += "commandline=/usr/bin/backup --all --to /media/disk" + std::to_string(n) + end;
    text += "description=  Backup \"" + std::to_string(n) + "\"  " + end + end;
  }
  return text;
}

}  // namespace

// A text parsed in parts at once reads exactly as one parsed at one go, wherever the parts
// are cut: across a CR LF, inside a line longer than a part, in a text of CR-only lines, after
// a byte order mark, in sections of one name in different parts, with "[" inside values and
// no line end at the end. Each text is tried with its bytes moved by a comment line before
// them, in parts of many counts, from memory and read from a file.
TEST_F(ProfileTest, APartedParseReadsAsTheParseAtOneGo) {
  const std::string longLine = "k=" + std::string(3000, 'v');
  const std::vector<std::string> texts = {
      EventsText(30, "\n"),
      EventsText(30, "\r\n"),
      EventsText(30, "\r"),
      "\xEF\xBB\xBF" + EventsText(12, "\r\n"),
      "a=1\r\nb=2\rc=3\n\r\n\n\r\r\n\n\rd=4\r",
      "[S]\r\n" + longLine + "\r\nafter=1\r\n",
      longLine,
      "[S]\n" + longLine + "\n" + longLine + "\r" + longLine + "\r\n",
      "\n\n\r\n\r\r\n\r\n\r",
      "[A]\nk=1\n[a]\nk=2\n" + EventsText(8, "\n") + "[A]\nk=3\n[B\nk=[4]\n  [C] x=5\n;[D]\n[b]\nk=6",
      std::string("[S]\nnul\0key=1\nk=nul\0v\n\t key \t=\t 7 \t\n  \n \t\n=empty\nk==v", 54),
      "[S]\n" + std::string(62, 'a') + "=1\n" + std::string(63, 'b') + "=2\n" + std::string(64, 'c') + "=3\n" +
          std::string(65, 'd') + "=4\r\n" + std::string(300, 'e') + "=5",
      EventsText(5, "\r\n") + "last=1\r",
  };
  for (std::size_t t = 0; t < texts.size(); ++t) {
    for (std::size_t shift = 0; shift < 24; shift += (t < 3 ? 1 : 3)) {
      const std::string text = (shift > 0 ? ";" + std::string(shift - 1, 'c') + "\n" : std::string()) + texts[t];
      const std::string expected = Reading(ParsedInParts(text, 1));
      for (unsigned parts : {2u, 3u, 4u, 5u, 7u, 8u, 13u}) {
        SCOPED_TRACE("text " + std::to_string(t) + ", shifted by " + std::to_string(shift) + ", in " +
                     std::to_string(parts) + " parts");
        ASSERT_EQ(Reading(ParsedInParts(text, parts)), expected);
      }
    }
    WriteFile(Path(), texts[t]);
    const std::string expected = Reading(ParsedInParts(texts[t], 1));
    for (unsigned parts : {1u, 3u, 6u}) {
      PartedParse parted(1, parts);
      EXPECT_EQ(Reading(ProfileFile::Load(Path())), expected) << "text " << t << " read in " << parts << " parts";
    }
  }
}

// The files the fuzzer starts from and those it once failed on read alike in parts.
TEST_F(ProfileTest, TheFuzzersFilesReadAlikeInParts) {
  int files = 0;
  for (const char* folder : {"/fuzz/corpus/profile", "/fuzz/regressions/profile"}) {
    const std::string path = std::string(SCHEDULER_SOURCE_DIR) + folder;
    DIR* dir = ::opendir(path.c_str());
    ASSERT_NE(dir, nullptr) << path;
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.') continue;
      const std::string text = ReadFile(path + "/" + entry->d_name);
      const std::string expected = Reading(ParsedInParts(text, 1));
      for (unsigned parts : {2u, 3u, 5u, 8u}) EXPECT_EQ(Reading(ParsedInParts(text, parts)), expected) << entry->d_name;
      ++files;
    }
    ::closedir(dir);
  }
  EXPECT_GT(files, 10);
}

// A change of a large file is written from where its lines lie, not from a text built whole:
// what is written is byte for byte what Text() gives, after each kind of change, also once
// the changes have outgrown the room the read left and the buffer was packed.
TEST_F(ProfileTest, AChangedLargeFileIsWrittenAsItsText) {
  for (const LineEnding& ending : kLineEndings) {
    SCOPED_TRACE(ending.name);
    // Some 2.5 MB, without a line end at its end.
    std::string text = EventsText(25000, ending.end) + "[Last]" + ending.end + "k=1";
    WriteFile(Path(), text);
    ProfileFile file = ProfileFile::Load(Path());
    ASSERT_EQ(file.Text(), text);
    auto savedAsText = [&](const char* after) {
      ASSERT_TRUE(file.Save(Path())) << after;
      const std::string saved = ReadFile(Path());
      ASSERT_EQ(saved.size(), file.Text().size()) << after;
      ASSERT_TRUE(saved == file.Text()) << after;
      ASSERT_TRUE(ProfileFile::Load(Path()).Text() == saved) << after;
    };
    savedAsText("nothing changed");
    // Each change lies before the ones made so far, so that the write has to take its lines
    // apart from the ones before it. First as an added event does: a new section at the end,
    // after the last line got its end.
    for (const char* key : {"frequency", "Hour", "commandline", "description", "EventID"})
      file.Set("Event25001", key, "7");
    savedAsText("a section added");
    file.Set("Event20000", "Hour", "23");
    savedAsText("a value changed");
    file.Set("Event15000", "status", "1");
    savedAsText("a key added");
    file.RemoveKey("Event10000", "commandline");
    savedAsText("a key removed");
    file.RemoveSection("Event8000");
    savedAsText("a section removed");
    file.EditSections([](std::string* name) {
      if (*name == "Event7") return false;
      if (*name == "Event8") *name = "Event7";
      return true;
    });
    savedAsText("sections renamed and dropped");
    // More than the room after the read, and enough old values for the buffer to be packed.
    for (int n = 1; n <= 20000; ++n) file.Set("Event" + std::to_string(n + 10), "description", std::string(40, 'x'));
    savedAsText("many values changed");
  }
  // A key removed between a line ended by CR alone and an empty line ended by LF: that line's
  // end becomes CR LF, apart from the bytes after its text.
  std::string text = EventsText(25000, "\n") + "[E]\rk=1\n\nx=2\n";
  WriteFile(Path(), text);
  ProfileFile file = ProfileFile::Load(Path());
  file.RemoveKey("E", "k");
  ASSERT_TRUE(file.Save(Path()));
  const std::string saved = ReadFile(Path());
  EXPECT_TRUE(saved == file.Text());
  EXPECT_EQ(saved.substr(saved.size() - 10), "[E]\r\r\nx=2\n");
}

// A file that holds fewer bytes than its size says (as the kernel's files of settings do) is
// read to its end in one go when the parts read at once come short, and one that holds more
// (the kernel's files of size 0) is read on to its end.
TEST_F(ProfileTest, AFileIsReadToItsEndWhateverItsSizeSays) {
  for (const char* path : {"/sys/devices/system/cpu/possible", "/proc/version"}) {
    struct stat info {};
    if (::stat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
      std::printf("%s is not here: skipped\n", path);
      continue;
    }
    const std::string text = ReadFile(path);
    ASSERT_FALSE(text.empty()) << path;
    ASSERT_NE(static_cast<std::size_t>(info.st_size), text.size()) << path;
    for (unsigned parts : {1u, 4u}) {
      PartedParse parted(1, parts);
      EXPECT_EQ(ProfileFile::Load(path).Text(), text) << path << " in " << parts << " parts";
    }
  }
}

// The launcher of the parse's and the readers' threads: every task runs once, on whichever
// thread, and a task's exception reaches the caller after the others have run.
TEST(RunAtOnce, EveryTaskRunsOnceAndAFailureReachesTheCaller) {
  for (unsigned threads : {1u, 4u, 8u}) {
    std::vector<std::atomic<int>> runs(100);
    auto each = [&](unsigned task) {
      runs[task].fetch_add(1);
      if (task == 37) throw std::runtime_error("task 37");
    };
    EXPECT_THROW(RunAtOnce(100, threads, each), std::runtime_error) << threads << " threads";
    for (unsigned task = 0; task < 100; ++task) EXPECT_EQ(runs[task].load(), 1) << "task " << task;
  }
  RunAtOnce(0, 4, [](unsigned) { FAIL() << "no task to run"; });
}
