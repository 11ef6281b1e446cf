// Profile files: sections of key=value lines, read and written with the platform's rules.
//
// Section and key names match without regard to case; blanks around names and values are
// ignored; the first of duplicated sections or keys counts. A missing file, section or key
// gives the caller's default. Lines starting with ';' are comments; a line ends at CR LF, LF or
// CR alone, and a byte-order mark and a missing final line end are accepted.
//
// A write changes only the one value (or adds the one key or section) and keeps every other
// byte of the file. It goes through a temporary file in the same folder and a rename, so the
// file on disk is always either the old one or the new one.
//
// Quotes: one pair of double quotes around a whole value is not part of it (a line
// description=" x " reads as x with its blanks), and a value that begins and ends with a double
// quote of its own is written in one more pair, so that it reads back as given.
//
// Line breaks inside a value: a profile value is one line, so a value that holds CR, LF or
// the group separator 0x1D is written with each of them as 0x1D followed by 'r', 'n' or 0x1D
// again, and read back decoded. A value without those characters (and without the quotes
// above) is stored exactly as given.
//
// GetPrivateProfileStringA gives the caller's default without its trailing blanks.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* file);
DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                               const char* file);
// Refuses (FALSE, nothing written) a name that a line of the file cannot hold: see below.
BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);

// Whether a line "[name]" reads back as the section name: no "]", CR, LF or NUL in it.
bool ProfileSectionNameFits(std::string_view name);
// Whether a line "name=value" reads back as a key of that name: no "=", CR, LF or NUL in it,
// and no "[" as its first character after blanks (the line would be a section's header).
bool ProfileKeyNameFits(std::string_view name);

// Several integer keys of one section at the cost of one lookup of the file and the section (a
// walk reads most keys of every event): values[i] is what GetPrivateProfileIntA(section,
// keys[i].key, keys[i].defaultValue, file) gives. The mask returned has bit i set where keys[i]
// gave its default (no such key, or an empty value), for a reader whose default depends on
// another key. The keys are made ready once (ProfileIntKeys), for every section of a walk.
struct ProfileIntKey {
  const char* key;
  int defaultValue;
};
constexpr std::size_t kMaxProfileInts = 32;
class ProfileFile;
class ProfileIntKeys {
public:
  // At most kMaxProfileInts keys; the names must outlive the set.
  ProfileIntKeys(const ProfileIntKey* keys, std::size_t count);
  std::size_t size() const { return count_; }

private:
  friend std::uint32_t GetPrivateProfileInts(const char*, const ProfileIntKeys&, int*, const char*);
  friend std::uint32_t ProfileIntsIn(const ProfileFile&, int, const ProfileIntKeys&, int*);
  friend void KeepProfileInts(const char*, const ProfileIntKeys&);
  std::size_t count_;
  std::uint64_t serial_;     // tells one set from another, for the numbers kept for it
  std::uint32_t named_ = 0;  // the keys with a name (not nullptr)
  std::uint32_t plain_ = 0;  // the keys found by their hash (see ProfileFile::FindIntsInSection)
  int defaults_[kMaxProfileInts];
  std::string_view names_[kMaxProfileInts];
  std::uint32_t keysOfHash_[256] = {};  // bit i set in the entry of the hash of key i
};
std::uint32_t GetPrivateProfileInts(const char* section, const ProfileIntKeys& keys, int* values, const char* file);
// Inside a read scope: reads the numbers of keys in every section of file at once, on several
// threads where the file has many sections, and keeps them for the walk that follows (see
// GetPrivateProfileInts), unless they are kept already. A walk over most sections of a large
// file calls it first; anything else need not.
void KeepProfileInts(const char* file, const ProfileIntKeys& keys);

// A stored value read as a number: an optional sign and the leading digits ("12abc" is 12,
// "abc" is 0) of its text (ProfileValueText); an empty text gives the default.
int ParseProfileInt(const std::string& value, int defaultValue);
int ParseProfileIntView(std::string_view value, int defaultValue);

// The same rules for callers that work on whole strings (the default is returned as given).
std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue);

// The text of a stored value: one pair of double quotes around the whole value is taken off
// ("\"Stand-up\"" reads as Stand-up, "\"\"x\"\"" as "x"), as the platform reads values.
std::string_view ProfileValueText(std::string_view stored);
// A value as it is stored and read back (see above): line breaks encoded, and a value that
// begins and ends with a double quote put in one more pair of quotes.
std::string EncodeProfileValue(const std::string& value);
std::string DecodeProfileValue(const std::string& stored);

// Copies text into a buffer of size bytes, cut to size - 1 bytes without splitting a UTF-8
// character; returns the number of bytes copied.
DWORD CopyTextCut(const std::string& text, char* buffer, DWORD size);

// Told the result of every write of a profile file, by WritePrivateProfileStringA or by
// ProfileFile::Save: the file, whether it was written, and the reason when it was not. It is
// called while the write is under way and must not use the profile functions itself.
using ProfileWriteObserver = void (*)(const std::string& file, bool written, const std::string& reason);
void SetProfileWriteObserver(ProfileWriteObserver observer);

// One walk over the files, or one user action: while a scope lives, each file is compared with
// the disk once, at its first read in the scope, and every later read in it uses the content
// kept then. A walk thus sees the file as it was when the walk began, and a change by another
// program between two walks is seen by the next one. Outside any scope every read compares.
// Scopes nest; each one compares again at its first read.
class ProfileReadScope {
public:
  ProfileReadScope();
  ~ProfileReadScope();
  ProfileReadScope(const ProfileReadScope&) = delete;
  ProfileReadScope& operator=(const ProfileReadScope&) = delete;
};

// Gathers the writes of one user operation into one write of each file: while a batch lives,
// writes change the kept content only, and the outermost batch's end writes every changed
// file once (temporary file and rename), so a crash leaves the state before or after the whole
// operation. Reads inside the batch see its writes. Batches nest; the outermost one writes.
// A batch is a read scope too.
//
// Every write, of one value or of a batch, first compares the file with the disk: a file that
// another program changed since it was read is read again and the changes are made to it as
// it is now, so a hand edit saved meanwhile is kept.
class ProfileWriteBatch {
public:
  ProfileWriteBatch();
  ~ProfileWriteBatch();
  ProfileWriteBatch(const ProfileWriteBatch&) = delete;
  ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;
  // Writes the changes made so far now, when this is the outermost batch; true when every
  // changed file was written (or nothing was to be written). A nested batch returns true.
  bool Commit();
  // Drops the changes made so far when this is the outermost batch: the files stay as they are
  // on disk.
  void Discard();

private:
  bool outermost_;
};

// Changes the kept content of file through change, which may change anything in it (the
// planner library's sections), and writes it as one value is written: at once, or at the end of
// the open batch. When the file changed on disk in between, change runs again on the file as
// it is then. change returns false when there is nothing to change: nothing is written. Returns
// true when the change was written (or is held by the open batch).
bool ChangeProfileFile(const std::string& file, const std::function<bool(ProfileFile&)>& change);
// Lets read look at the kept content of file, compared with the disk as by any read. The
// profile functions wait for read to return: read must not call them.
void ReadProfileFile(const std::string& file, const std::function<void(const ProfileFile&)>& read);
// What GetPrivateProfileInts and GetPrivateProfileStringA give, read from the content that
// ReadProfileFile shows, in its section of that number (ProfileFile::SectionOrdinal, -1 for
// none): for readers of many sections at once, which may read from several threads while read
// runs.
std::uint32_t ProfileIntsIn(const ProfileFile& content, int ordinal, const ProfileIntKeys& keys, int* values);
DWORD ProfileStringIn(const ProfileFile& content, int ordinal, const char* key, const char* defaultValue, char* buffer,
                      DWORD size);

// Marks file as one whose content is run (commands): it is read and written only while it is a
// file of the user's own that no other user may change, in a folder no other user may change
// (owned by the user or root, writable by nobody else, or sticky). Otherwise it reads as empty,
// every write is refused, and ProfileFileProblem says why.
void ProtectProfileFile(const std::string& file);
// Why file is not used, compared with the disk now: not a regular file, larger than 64 MB, or
// (for a protected file) owned or writable by another user; empty when it is used.
std::string ProfileFileProblem(const std::string& file);

// Tests: called once the new text of a write is on disk, just before the check that the file is
// still the version the change was based on and the rename (a hand edit lands there).
void SetProfileWriteHookForTesting(std::function<void(const std::string& file)> hook);

// Reads statistics, for benchmarks and tests: how often a file was parsed, and how often one
// was compared with the disk.
long ProfileParseCount();
long ProfileCheckCount();
// Parse at every read instead of keeping the parsed content (the benchmarks' baseline).
void SetProfileCacheEnabled(bool enabled);
