#include "platform/profile.h"
#include "platform/parallel.h"

#include "platform/file_rights.h"
#include "platform/file_stamp.h"
#include "platform/profile_file.h"
#include "platform/strings.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kEscape = '\x1D';

// What identifies one version of a file on disk. Our own writes replace the file by a new
// one (a rename), so they always change the inode; a change made in place by another program
// changes the size or the modification or change time.
using FileVersion = FileStamp;

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string UserName(uid_t uid) {
  if (const passwd* entry = ::getpwuid(uid)) return entry->pw_name;
  return std::to_string(uid);
}

std::string ModeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why a file of this kind is not used: its type and size, and for a protected file its owner,
// its mode and its folder's.
std::string Refusal(const std::string& path, const struct stat& info, bool protect) {
  if (!S_ISREG(info.st_mode)) return "it is not a regular file";
  if (static_cast<std::size_t>(info.st_size) > kMaxProfileFileSize) return "it is larger than 64 MB";
  if (!protect) return std::string();
  const uid_t uid = ::geteuid();
  struct stat link {};
  if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && FollowTrustedLinks(path).empty())
    return "it is a link that user " + UserName(link.st_uid) + " could have made";
  if (info.st_uid != uid) return "it belongs to user " + UserName(info.st_uid) + ", not to " + UserName(uid);
  if (OthersMayWrite(info, uid)) return "other users may change it (mode " + ModeText(info.st_mode) + ")";
  const std::string folder = FolderOf(path);
  struct stat folderInfo {};
  if (::stat(folder.c_str(), &folderInfo) != 0) return std::string();
  const bool sticky = (folderInfo.st_mode & S_ISVTX) != 0;
  if (folderInfo.st_uid != uid && folderInfo.st_uid != 0)
    return "its folder " + folder + " belongs to user " + UserName(folderInfo.st_uid);
  if (!sticky && OthersMayWrite(folderInfo, uid))
    return "other users may change its folder " + folder + " (mode " + ModeText(folderInfo.st_mode) + ")";
  return std::string();
}

using Change = std::function<bool(ProfileFile&)>;

// A change held for the file, with whether it changed anything when it was last made (a change
// made again to the file as it is now may find nothing to change).
struct PendingChange {
  Change change;
  std::shared_ptr<bool> made = std::make_shared<bool>(false);
};

// Our own writers of a file take turns: each holds an exclusive lock on the file's folder for
// the whole read, change and write, so that no writer bases its change on a file another one
// is replacing. A folder serves as the lock because every writer can open it, it leaves no
// file behind and nobody can put a lock file of theirs in its place. Writers that take no lock
// (a text editor) are met by the comparison before the rename. Where the lock cannot be had
// (a file system without locks), the comparison alone keeps the writes apart.
class FolderLock {
public:
  explicit FolderLock(const std::string& folder) {
    fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // A writer holds the lock for milliseconds; one that holds it for half a minute is stuck,
    // and the write goes on without it rather than not at all.
    for (int waited = 0; waited < 30000; waited += 2) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
      if (errno != EWOULDBLOCK && errno != EINTR) break;
      ::usleep(2000);
    }
    ::close(fd_);
    fd_ = -1;
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing the folder releases the lock
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

private:
  int fd_ = -1;
};

std::function<void(const std::string&)>& WriteHook() {
  static std::function<void(const std::string&)> hook;
  return hook;
}

// The kept content of one file: the version of the file it was read from, the changes of the
// open batch made to it and not yet written, and the scope in which it was last compared with
// the disk.
// The numbers GetPrivateProfileInts gave for one set of keys (by its serial), section by
// section, while the content they were read from is unchanged: a walk reads the same keys of
// every event, and the start walks over all events three times. Each section's entry holds the
// numbers and then the mask of the keys that gave their default.
struct IntsMemo {
  std::uint64_t keys = 0;  // the serial of the set; 0 for none
  std::size_t stride = 0;
  std::vector<std::int32_t> entries;
  std::vector<std::uint8_t> known;  // 1 where the section's entry is filled in
  // The set's keys with a name and their defaults, by their place in the set, for a read of one
  // of them alone (GetPrivateProfileIntA).
  struct Named {
    bool named;
    std::string name;
    int defaultValue;
  };
  std::vector<Named> named;

  std::size_t filled = 0;  // the sections whose entry is filled in

  void Clear() {
    keys = 0;
    filled = 0;
    entries = std::vector<std::int32_t>();
    known = std::vector<std::uint8_t>();
    named.clear();
  }
  // Made ready for the set keys, with room for the entries of sections sections.
  void Prepare(const std::uint64_t serial, const std::size_t count, const std::uint32_t namedKeys,
               const std::string_view* names, const int* defaults, std::size_t sections) {
    Clear();
    keys = serial;
    stride = count + 1;
    for (std::size_t i = 0; i < count; ++i) {
      const bool isNamed = (namedKeys >> i) & 1u;
      named.push_back({isNamed, isNamed ? std::string(names[i]) : std::string(), defaults[i]});
    }
    entries.reserve(sections * stride);
    known.reserve(sections);
  }
  // The number kept for key with defaultValue in section ordinal, where one is.
  bool Find(int ordinal, std::string_view key, int defaultValue, int* number) const {
    const std::size_t at = static_cast<std::size_t>(ordinal);
    if (keys == 0 || ordinal < 0 || at >= known.size() || !known[at]) return false;
    for (std::size_t i = 0; i < named.size(); ++i) {
      if (!named[i].named || named[i].defaultValue != defaultValue || named[i].name != key) continue;
      *number = entries[at * stride + i];
      return true;
    }
    return false;
  }
};

struct ParsedFile {
  bool valid = false;
  FileVersion version;
  bool exists = false;
  std::string refusal;
  ProfileFile content;
  unsigned long comparedIn = 0;
  std::vector<PendingChange> pending;
  IntsMemo ints;  // of content as it is
};

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, ParsedFile> files;
  std::set<std::string> protectedFiles;
  long parses = 0;
  long checks = 0;
  bool enabled = true;
  int scopes = 0;
  unsigned long scope = 0;  // the innermost scope's number; every scope gets a new one
  int batches = 0;
  unsigned long generation = 0;  // counts the changes of any kept content
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

// The kept content of parsed was read again, changed or given up: what was learnt of it goes.
void ContentChanged(Cache& cache, ParsedFile& parsed) {
  ++cache.generation;
  parsed.ints.Clear();
}

// Reads the file again and makes the batch's changes to it as it is now.
void Reload(Cache& cache, ParsedFile& parsed, const std::string& path, const FileVersion& version, bool exists,
            const std::string& refusal) {
  parsed.refusal = refusal;
  if (exists && refusal.empty()) {
    std::string why;
    try {
      parsed.content = ProfileFile::Load(path, &parsed.exists, &why);
    } catch (const std::bad_alloc&) {
      // Too large for the memory the program may use: not used, like a file that is too large,
      // rather than the end of the program.
      parsed.content = ProfileFile();
      parsed.exists = true;
      why = "too large for the memory available";
    }
    if (!why.empty()) parsed.refusal = "it is " + why;
  } else {
    parsed.content = ProfileFile();
    parsed.exists = exists;
  }
  // The version is taken before the read: a change during the read shows at the next compare.
  parsed.version = version;
  if (!exists) parsed.exists = false;
  for (PendingChange& change : parsed.pending) *change.made = change.change(parsed.content);
  parsed.valid = true;
  ++cache.parses;
  ContentChanged(cache, parsed);
}

// Compares the kept content with the disk and reads the file again when it changed.
ParsedFile& Compare(Cache& cache, const std::string& path) {
  ParsedFile& parsed = cache.files[path];
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  ++cache.checks;
  const FileVersion version = exists ? StampOfStatus(info) : FileVersion{};
  const std::string refusal = exists ? Refusal(path, info, cache.protectedFiles.count(path) != 0) : std::string();
  parsed.comparedIn = cache.scope;
  if (cache.enabled && parsed.valid && parsed.exists == exists && (!exists || parsed.version == version) &&
      parsed.refusal == refusal)
    return parsed;
  Reload(cache, parsed, path, version, exists, refusal);
  return parsed;
}

// The kept content, compared with the disk once per scope, or at every read outside one.
ParsedFile& Current(Cache& cache, const std::string& path) {
  if (cache.enabled && cache.scopes > 0) {
    auto found = cache.files.find(path);
    if (found != cache.files.end() && found->second.valid && found->second.comparedIn == cache.scope)
      return found->second;
  }
  return Compare(cache, path);
}

void Forget(Cache& cache, ParsedFile& parsed) {
  parsed.pending.clear();
  parsed.valid = false;
  ContentChanged(cache, parsed);
}

// Writes the batch's changes to the file, under the folder's lock. A file changed on disk since
// it was read, also while the new text was being written, is read again and changed as it is
// then; a file is only ever replaced by a text based on it.
bool CommitFile(Cache& cache, const std::string& path, std::string* reason) {
  FolderLock lock(FolderOf(path));
  // A text editor that saves again and again may overtake a few attempts; one that never lets
  // a write through gets a failed write, never one that replaces what it saved.
  constexpr int kAttempts = 40;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    if (attempt > 4) ::usleep(static_cast<useconds_t>(1000 * attempt));
    ParsedFile& parsed = Compare(cache, path);
    if (!parsed.refusal.empty()) {
      *reason = "the file is not used: " + parsed.refusal;
      ReportProfileWrite(path, false, *reason);
      Forget(cache, parsed);
      return false;
    }
    bool anyMade = false;
    for (const PendingChange& change : parsed.pending) anyMade = anyMade || *change.made;
    if (!anyMade) {
      // Made again to the file as it is now, no change found anything to change.
      parsed.pending.clear();
      return true;
    }
    const FileVersion base = parsed.version;
    const bool baseExists = parsed.exists;
    // The file at a path is the base when it is the kept version: the same inode, size and
    // modification time (the change time moves with any rename, the exchange's too).
    bool displaced = false;  // the second question is about the displaced file
    auto isBase = [&](const std::string& file) {
      if (!displaced && WriteHook()) WriteHook()(path);
      struct stat info {};
      const bool exists = ::stat(file.c_str(), &info) == 0;
      FileVersion version = exists ? StampOfStatus(info) : FileVersion{};
      if (displaced) version.changed = base.changed;
      displaced = true;
      return exists == baseExists && (!exists || version == base);
    };
    bool overtaken = false;
    unsigned long inode = 0;
    bool written = parsed.content.Save(path, reason, isBase, &overtaken, &inode);
    if (overtaken) {
      parsed.valid = false;
      continue;
    }
    if (!written) {
      Forget(cache, parsed);
      return false;
    }
    struct stat info {};
    parsed.exists = ::stat(path.c_str(), &info) == 0;
    parsed.version = parsed.exists ? StampOfStatus(info) : FileVersion{};
    parsed.comparedIn = cache.scope;
    ContentChanged(cache, parsed);
    // Another program may save its copy right after the rename, one read before this write
    // and so without its changes: the changes are made again to the file as it is then.
    if (parsed.exists && static_cast<unsigned long>(info.st_ino) != inode && attempt < kAttempts) {
      parsed.valid = false;
      continue;
    }
    parsed.pending.clear();
    return true;
  }
  *reason = "another program kept changing the file while it was written";
  ReportProfileWrite(path, false, *reason);
  Forget(cache, cache.files[path]);
  return false;
}

// Makes change to the kept content and writes it, at once or at the outermost batch's end.
// Outside a batch: true when the change was made and written.
bool Apply(const std::string& path, const Change& change) {
  Cache& cache = TheCache();
  std::string reason;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    ParsedFile& parsed = cache.batches > 0 ? Current(cache, path) : Compare(cache, path);
    if (parsed.refusal.empty()) {
      if (!change(parsed.content)) {
        // A change that gives up may have touched the content on its way.
        ContentChanged(cache, parsed);
        return false;
      }
      PendingChange pending{change};
      *pending.made = true;
      std::shared_ptr<bool> made = pending.made;
      parsed.pending.push_back(std::move(pending));
      ContentChanged(cache, parsed);
      if (cache.batches > 0) return true;
      return CommitFile(cache, path, &reason) && *made;
    }
    // A refused write is told like a failed one, so that the user learns that nothing was
    // stored.
    ReportProfileWrite(path, false, "the file is not used: " + parsed.refusal);
  }
  return false;
}

// A walk reads several keys of one section of one file in a row: the file and the section
// found last are kept, valid while no parse or change has touched any content since.
struct LastLookup {
  unsigned long generation = ~0ul;
  unsigned long scope = ~0ul;
  std::string file;
  ParsedFile* parsed = nullptr;
  int ordinal = -1;  // the section found last, which its header names
};

// The kept content of file and the number of section in it (-1 for none); the content lasts
// while the lock is held.
ParsedFile& LocateLocked(Cache& cache, std::string_view file, std::string_view section, int* ordinal) {
  static LastLookup last;
  // Inside a scope the kept content serves until the scope changes; outside one every read
  // compares with the disk.
  if (!(cache.enabled && cache.scopes > 0 && last.parsed && last.generation == cache.generation &&
        last.scope == cache.scope && last.file == file)) {
    std::string path(file);
    last.parsed = &Current(cache, path);
    last.file = std::move(path);
    last.scope = cache.scope;
    last.ordinal = -1;
    last.generation = cache.generation;
  }
  const ProfileFile& content = last.parsed->content;
  if (last.ordinal < 0 || !content.SectionIs(last.ordinal, section)) {
    // A walk reads the sections one after another, mostly in the order of the file.
    const int next = last.ordinal >= 0 ? last.ordinal + 1 : -1;
    last.ordinal = content.SectionOrdinal(section, next);
  }
  *ordinal = last.ordinal;
  return *last.parsed;
}

// Finds the raw value; *value lasts while the lock is held.
bool FindLocked(Cache& cache, std::string_view file, std::string_view section, std::string_view key,
                std::string_view* value) {
  int ordinal = -1;
  const ParsedFile& parsed = LocateLocked(cache, file, section, &ordinal);
  return ordinal >= 0 && parsed.content.FindInSection(ordinal, key, value);
}

bool Lookup(std::string_view file, std::string_view section, std::string_view key, std::string* value) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  std::string_view found;
  if (!FindLocked(cache, file, section, key, &found)) return false;
  value->assign(found.data(), found.size());
  return true;
}

// A number without a copy of its text.
bool LookupInt(std::string_view file, std::string_view section, std::string_view key, int defaultValue, int* number) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  int ordinal = -1;
  const ParsedFile& parsed = LocateLocked(cache, file, section, &ordinal);
  // A walk that reads one key of every event after a walk of the numbers of all of them (the
  // start's expiry sweep) takes the number kept with the others.
  if (cache.enabled && cache.scopes > 0 && parsed.ints.Find(ordinal, key, defaultValue, number)) return true;
  std::string_view found;
  if (ordinal < 0 || !parsed.content.FindInSection(ordinal, key, &found)) return false;
  *number = ParseProfileIntView(found, defaultValue);
  return true;
}

}  // namespace

std::string_view ProfileValueText(std::string_view stored) {
  if (stored.size() >= 2 && stored.front() == '"' && stored.back() == '"') return stored.substr(1, stored.size() - 2);
  return stored;
}

std::string EncodeProfileValue(const std::string& value) {
  std::string encoded;
  if (value.find_first_of(std::string("\r\n") + kEscape) == std::string::npos) {
    encoded = value;
  } else {
    encoded.reserve(value.size() + 8);
    for (char c : value) {
      if (c == '\r') {
        encoded += kEscape;
        encoded += 'r';
      } else if (c == '\n') {
        encoded += kEscape;
        encoded += 'n';
      } else if (c == kEscape) {
        encoded += kEscape;
        encoded += kEscape;
      } else {
        encoded += c;
      }
    }
  }
  // A read takes off one pair of quotes around the whole value: a value that has such a pair
  // of its own gets one more, and reads back as it was given.
  if (ProfileValueText(encoded).size() != encoded.size()) encoded = '"' + encoded + '"';
  return encoded;
}

std::string DecodeProfileValue(const std::string& stored) {
  const std::string_view text = ProfileValueText(stored);
  if (text.find(kEscape) == std::string_view::npos) return std::string(text);
  std::string decoded;
  decoded.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == kEscape && i + 1 < text.size()) {
      char next = text[i + 1];
      if (next == 'r' || next == 'n' || next == kEscape) {
        decoded += next == 'r' ? '\r' : next == 'n' ? '\n' : kEscape;
        ++i;
        continue;
      }
    }
    decoded += c;
  }
  return decoded;
}

namespace {

DWORD CopyViewCut(std::string_view text, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  // Never end inside a character (a UTF-8 sequence; a byte of an older Windows-1252 text).
  // Only a text that does not fit is looked at.
  std::size_t length = text.size() <= size - 1 ? text.size() : TextCutLength(std::string(text), size - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  // A NUL inside the value ends the text as the caller sees it.
  return static_cast<DWORD>(std::strlen(buffer));
}

}  // namespace

DWORD CopyTextCut(const std::string& text, char* buffer, DWORD size) { return CopyViewCut(text, buffer, size); }

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
  std::string value;
  if (!Lookup(file, section, key, &value)) return defaultValue;
  return DecodeProfileValue(value);
}

int ParseProfileInt(const std::string& value, int defaultValue) { return ParseProfileIntView(value, defaultValue); }

int ParseProfileIntView(std::string_view stored, int defaultValue) {
  const std::string_view value = ProfileValueText(stored);
  if (value.empty()) return defaultValue;
  std::size_t i = 0;
  bool negative = false;
  if (value[0] == '-' || value[0] == '+') {
    negative = value[0] == '-';
    i = 1;
  }
  // Digits beyond 32 bits wrap, as the platform's conversion does.
  std::uint32_t number = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
    number = number * 10u + static_cast<std::uint32_t>(value[i] - '0');
  return static_cast<int>(negative ? 0u - number : number);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* file) {
  int number = defaultValue;
  if (!section || !key || !file || !LookupInt(file, section, key, defaultValue, &number))
    return static_cast<UINT>(defaultValue);
  return static_cast<UINT>(number);
}

namespace {

// The text of a value found, copied straight from the kept text unless it holds an encoded
// line break.
DWORD CopyValueFound(std::string_view found, char* buffer, DWORD size) {
  const std::string_view text = ProfileValueText(found);
  if (text.find(kEscape) == std::string_view::npos) return CopyViewCut(text, buffer, size);
  return CopyTextCut(DecodeProfileValue(std::string(found)), buffer, size);
}

// The default without its trailing blanks.
DWORD CopyDefault(const char* defaultValue, char* buffer, DWORD size) {
  std::string_view fallback = defaultValue ? defaultValue : "";
  while (!fallback.empty() && (fallback.back() == ' ' || fallback.back() == '\t')) fallback.remove_suffix(1);
  return CopyViewCut(fallback, buffer, size);
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size,
                               const char* file) {
  if (section && key && file) {
    Cache& cache = TheCache();
    std::lock_guard<std::mutex> lock(cache.mutex);
    std::string_view found;
    if (FindLocked(cache, file, section, key, &found)) return CopyValueFound(found, buffer, size);
  }
  return CopyDefault(defaultValue, buffer, size);
}

DWORD ProfileStringIn(const ProfileFile& content, int ordinal, const char* key, const char* defaultValue, char* buffer,
                      DWORD size) {
  std::string_view found;
  if (key && ordinal >= 0 && content.FindInSection(ordinal, key, &found)) return CopyValueFound(found, buffer, size);
  return CopyDefault(defaultValue, buffer, size);
}

namespace {

// Each set of keys its own serial, by which the numbers read for it are kept.
std::atomic<std::uint64_t> intKeysSerial{0};

}  // namespace

ProfileIntKeys::ProfileIntKeys(const ProfileIntKey* keys, std::size_t count)
    : count_(count < kMaxProfileInts ? count : kMaxProfileInts), serial_(++intKeysSerial) {
  for (std::size_t i = 0; i < count_; ++i) {
    defaults_[i] = keys[i].defaultValue;
    if (!keys[i].key) continue;  // finds nothing
    names_[i] = keys[i].key;
    named_ |= 1u << i;
    std::uint8_t hash = 0;
    if (!ProfileFile::KeyOfHash(names_[i], &hash)) continue;
    plain_ |= 1u << i;
    keysOfHash_[hash] |= 1u << i;
  }
}

namespace {

// The numbers of keys in section ordinal of content, and the mask of the keys that gave their
// default.
std::uint32_t ReadInts(const ProfileFile& content, int ordinal, const ProfileIntKeys& keys, int* values,
                       const std::string_view* names, const std::uint32_t* keysOfHash, std::uint32_t plain,
                       std::uint32_t named, const int* defaults) {
  return content.FindIntsInSection(ordinal, names, keysOfHash, plain, named, keys.size(), defaults, values);
}

}  // namespace

std::uint32_t ProfileIntsIn(const ProfileFile& content, int ordinal, const ProfileIntKeys& keys, int* values) {
  return ReadInts(content, ordinal, keys, values, keys.names_, keys.keysOfHash_, keys.plain_, keys.named_,
                  keys.defaults_);
}

std::uint32_t GetPrivateProfileInts(const char* section, const ProfileIntKeys& keys, int* values, const char* file) {
  const std::size_t count = keys.count_;
  if (!section || !file) {
    for (std::size_t i = 0; i < count; ++i) values[i] = keys.defaults_[i];
    return count >= 32 ? ~0u : (1u << count) - 1;
  }
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  int ordinal = -1;
  ParsedFile& parsed = LocateLocked(cache, file, section, &ordinal);
  auto read = [&] {
    return ReadInts(parsed.content, ordinal, keys, values, keys.names_, keys.keysOfHash_, keys.plain_, keys.named_,
                    keys.defaults_);
  };
  // Inside a scope the content stays as it is between the reads of a walk: the numbers of a
  // section are read once for every walk of the same content.
  if (ordinal < 0 || !cache.enabled || cache.scopes == 0) return read();
  IntsMemo& memo = parsed.ints;
  const std::size_t at = static_cast<std::size_t>(ordinal);
  const std::size_t stride = count + 1;
  try {
    // Room for every section; the entries are filled in as the walks come to them.
    if (memo.keys != keys.serial_)
      memo.Prepare(keys.serial_, count, keys.named_, keys.names_, keys.defaults_, parsed.content.SectionCount());
    if (at < memo.known.size() && memo.known[at]) {
      const std::int32_t* entry = &memo.entries[at * stride];
      for (std::size_t i = 0; i < count; ++i) values[i] = entry[i];
      return static_cast<std::uint32_t>(entry[count]);
    }
    const std::uint32_t defaulted = read();
    if (memo.known.size() <= at) {
      // Grown in steps, within the room reserved for every section.
      const std::size_t sections = std::max(at + 1, std::min(memo.known.size() + 1024, memo.known.capacity()));
      memo.known.resize(sections, 0);
      memo.entries.resize(sections * stride);
    }
    std::int32_t* entry = &memo.entries[at * stride];
    for (std::size_t i = 0; i < count; ++i) entry[i] = values[i];
    entry[count] = static_cast<std::int32_t>(defaulted);
    memo.known[at] = 1;
    ++memo.filled;
    return defaulted;
  } catch (const std::bad_alloc&) {
    // No room to keep them: read as though nothing were kept.
    memo.Clear();
    return read();
  }
}

namespace {

// A thread for every thousand sections or so, when their numbers are read at once.
constexpr std::size_t kSectionsPerReader = 1024;
constexpr std::size_t kMostSectionReaders = 8;

}  // namespace

void KeepProfileInts(const char* file, const ProfileIntKeys& keys) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!file || !cache.enabled || cache.scopes == 0) return;
  ParsedFile& parsed = Current(cache, file);
  IntsMemo& memo = parsed.ints;
  const std::size_t sections = parsed.content.SectionCount();
  const std::size_t readers =
      std::min<std::size_t>({kMostSectionReaders, AvailableProcessors(), sections / kSectionsPerReader});
  if ((memo.keys == keys.serial_ && memo.filled == sections) || readers < 2) return;
  const std::size_t count = keys.count_;
  const std::size_t stride = count + 1;
  try {
    if (memo.keys != keys.serial_)
      memo.Prepare(keys.serial_, count, keys.named_, keys.names_, keys.defaults_, sections);
    memo.known.resize(sections, 0);
    memo.entries.resize(sections * stride);
  } catch (const std::bad_alloc&) {
    memo.Clear();  // read as the walks come to them, as though nothing were kept
    return;
  }
  // Each reader fills in the entries of its own run of sections.
  const std::size_t length = sections / readers + 1;
  RunAtOnce(static_cast<unsigned>(readers), static_cast<unsigned>(readers), [&](unsigned reader) {
    const std::size_t first = reader * length;
    const std::size_t last = std::min(sections, first + length);
    for (std::size_t at = first; at < last; ++at) {
      if (memo.known[at]) continue;
      std::int32_t* entry = &memo.entries[at * stride];
      int values[kMaxProfileInts];
      const std::uint32_t defaulted = ProfileIntsIn(parsed.content, static_cast<int>(at), keys, values);
      for (std::size_t i = 0; i < count; ++i) entry[i] = values[i];
      entry[count] = static_cast<std::int32_t>(defaulted);
      memo.known[at] = 1;
    }
  });
  memo.filled = sections;
}

bool ProfileSectionNameFits(std::string_view name) {
  return name.find_first_of(std::string_view("]\r\n\0", 4)) == std::string_view::npos;
}

bool ProfileKeyNameFits(std::string_view name) {
  const std::size_t first = name.find_first_not_of(" \t");
  if (first != std::string_view::npos && name[first] == '[') return false;
  return name.find_first_of(std::string_view("=\r\n\0", 4)) == std::string_view::npos;
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !file) return FALSE;
  // A name the file cannot hold would be written as a line that reads back as something else
  // (a key "[Event2" as the header of a section): such a write is refused.
  if (!ProfileSectionNameFits(section) || (key && !ProfileKeyNameFits(key))) return FALSE;
  std::string sectionName = section;
  Change change;
  if (!key) {
    change = [sectionName](ProfileFile& content) {
      content.RemoveSection(sectionName);
      return true;
    };
  } else if (!value) {
    change = [sectionName, keyName = std::string(key)](ProfileFile& content) {
      content.RemoveKey(sectionName, keyName);
      return true;
    };
  } else {
    change = [sectionName, keyName = std::string(key), stored = EncodeProfileValue(value)](ProfileFile& content) {
      content.Set(sectionName, keyName, stored);
      return true;
    };
  }
  return Apply(file, change) ? TRUE : FALSE;
}

bool ChangeProfileFile(const std::string& file, const std::function<bool(ProfileFile&)>& change) {
  return Apply(file, change);
}

void ReadProfileFile(const std::string& file, const std::function<void(const ProfileFile&)>& read) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  read(Current(cache, file).content);
}

void ProtectProfileFile(const std::string& file) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  if (!cache.protectedFiles.insert(file).second) return;
  cache.files.erase(file);
  ++cache.generation;
}

std::string ProfileFileProblem(const std::string& file) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  return Compare(cache, file).refusal;
}

ProfileReadScope::ProfileReadScope() {
  std::lock_guard<std::mutex> lock(TheCache().mutex);
  ++TheCache().scopes;
  ++TheCache().scope;
}

ProfileReadScope::~ProfileReadScope() {
  std::lock_guard<std::mutex> lock(TheCache().mutex);
  --TheCache().scopes;
}

ProfileWriteBatch::ProfileWriteBatch() {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  outermost_ = cache.batches == 0;
  ++cache.batches;
  ++cache.scopes;
  ++cache.scope;
}

bool ProfileWriteBatch::Commit() {
  if (!outermost_) return true;
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  bool written = true;
  for (auto& [path, parsed] : cache.files) {
    if (parsed.pending.empty()) continue;
    std::string reason;
    if (!CommitFile(cache, path, &reason)) written = false;
  }
  return written;
}

void ProfileWriteBatch::Discard() {
  if (!outermost_) return;
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  for (auto& entry : cache.files)
    if (!entry.second.pending.empty()) Forget(cache, entry.second);
}

ProfileWriteBatch::~ProfileWriteBatch() {
  Commit();
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  --cache.batches;
  --cache.scopes;
}

void SetProfileWriteHookForTesting(std::function<void(const std::string& file)> hook) { WriteHook() = std::move(hook); }

long ProfileParseCount() {
  std::lock_guard<std::mutex> lock(TheCache().mutex);
  return TheCache().parses;
}

long ProfileCheckCount() {
  std::lock_guard<std::mutex> lock(TheCache().mutex);
  return TheCache().checks;
}

void SetProfileCacheEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(TheCache().mutex);
  TheCache().enabled = enabled;
}
