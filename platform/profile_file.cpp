#include "platform/profile_file.h"

#include "platform/file_rights.h"
#include "platform/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// The memory a large file's parse is about to fill, asked of the system in one call: a page
// that is first touched costs a fault of its own, and the parse of 100,000 events touches some
// 9,000 pages. Where the system cannot (before Linux 5.14), the pages come at first touch.
void Prefault(const void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
  constexpr std::uintptr_t kPage = 4096;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
  if (end > begin + 16 * kPage) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
  (void)data;
  (void)size;
#endif
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view text) {
  std::size_t begin = 0, end = text.size();
  while (begin < end && IsBlank(text[begin])) ++begin;
  while (end > begin && IsBlank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool WriteAll(int fd, const std::string& text) {
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

std::string Folder(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr unsigned kNoEnd = 0, kLf = 1, kCrLf = 2, kCr = 3;

const char* EndText(unsigned end) { return end == kCrLf ? "\r\n" : end == kLf ? "\n" : end == kCr ? "\r" : ""; }

std::size_t EndLength(unsigned end) { return end == kCrLf ? 2 : end == kNoEnd ? 0 : 1; }

// The temporary file of a write is ".NAME.tmp." and six letters or digits (mkostemp's).
bool IsTemporaryName(const std::string& file, const std::string& prefix) {
  if (file.size() != prefix.size() + 6 || file.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < file.size(); ++i) {
    const char c = file[i];
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// A write that was killed between making its temporary file and the rename leaves the file
// behind. One older than a minute belongs to no write under way, so it goes; a younger one may
// be another process's write in progress.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  constexpr time_t kStaleSeconds = 60;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = "." + name + ".tmp.";
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    if (!IsTemporaryName(entry->d_name, prefix)) continue;
    const std::string path = folder + "/" + entry->d_name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (info.st_mtime <= now - kStaleSeconds) ::unlink(path.c_str());
  }
  ::closedir(dir);
}

// Whether a symbolic link may be followed: it was made by the user or root, and nobody else
// could have put it there (its folder is writable by nobody else, or sticky, so that only the
// link's owner may replace it). Another user's link in a shared folder could point a write at
// any file of the user's.
bool LinkTrusted(const std::string& link, const struct stat& info) {
  const uid_t uid = ::geteuid();
  if (info.st_uid != uid && info.st_uid != 0) return false;
  struct stat folder {};
  if (::stat(Folder(link).c_str(), &folder) != 0) return false;
  if (folder.st_mode & S_ISVTX) return true;
  return !OthersMayWrite(folder, uid) && (folder.st_uid == uid || folder.st_uid == 0);
}

// Where a write of path goes: a symbolic link is followed to its target (a relative link
// from the link's own folder), so that the link itself stays. Empty when a link on the way
// is not one to follow (LinkTrusted).
std::string WriteTarget(const std::string& path) {
  std::string current = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return current;
    if (!LinkTrusted(current, info)) return std::string();
    std::vector<char> target(PATH_MAX + 1);
    ssize_t length = ::readlink(current.c_str(), target.data(), target.size() - 1);
    if (length <= 0) return current;
    std::string link(target.data(), static_cast<std::size_t>(length));
    current = link[0] == '/' ? link : Folder(current) + "/" + link;
  }
  return current;
}

// The new file gets what the old one had beside its text: its owner and group where the
// user may give them, and its extended attributes, among them its access control list (set
// after the mode, which would otherwise change the list's mask).
void KeepOwnerAndAttributes(int fd, const std::string& old, const struct stat& info) {
  if (::fchown(fd, info.st_uid, info.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), info.st_gid) != 0) {
    // Another group than the user's own cannot be given: the file keeps the user's.
  }
  ssize_t size = ::listxattr(old.c_str(), nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  size = ::listxattr(old.c_str(), names.data(), names.size());
  for (ssize_t at = 0; at < size;) {
    const char* name = names.data() + at;
    at += static_cast<ssize_t>(std::strlen(name)) + 1;
    ssize_t length = ::getxattr(old.c_str(), name, nullptr, 0);
    if (length < 0) continue;
    std::vector<char> value(static_cast<std::size_t>(length) + 1);
    length = ::getxattr(old.c_str(), name, value.data(), value.size());
    if (length >= 0) ::fsetxattr(fd, name, value.data(), static_cast<std::size_t>(length), 0);
  }
}

}  // namespace

std::string FollowTrustedLinks(const std::string& path) { return WriteTarget(path); }

namespace {

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string* reason,
                         const std::function<bool(const std::string&)>& isBase, bool* overtaken, unsigned long* inode) {
  const std::string target = WriteTarget(path);
  if (target.empty()) {
    if (reason) *reason = "it is a link that another user could have made";
    return false;
  }
  // The new file replaces the old one by a rename, which the folder's rights allow even where
  // the file itself is read-only; a file its owner made read-only is kept as it is.
  struct stat old {};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    if (reason) *reason = "not a regular file";
    return false;
  }
  if (exists && ::access(target.c_str(), W_OK) != 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  RemoveStaleTemporaries(Folder(target), BaseName(target));
  std::string pattern = Folder(target) + "/." + BaseName(target) + ".tmp.XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  mode_t mode = 0644;
  if (exists) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  if (exists) KeepOwnerAndAttributes(fd, target, old);
  struct stat written {};
  if (inode && ::fstat(fd, &written) == 0) *inode = static_cast<unsigned long>(written.st_ino);
  bool ok = WriteAll(fd, text) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && isBase) {
    if (!isBase(target)) {
      ::unlink(pattern.c_str());
      if (overtaken) *overtaken = true;
      return false;
    }
    // A plain rename would replace whatever lies there by then, also a file another program
    // saved since the look above. Where there was a file, the exchange keeps the displaced one
    // at the temporary name, where it can be looked at and put back; where there was none, the
    // new file goes there only while there still is none.
    const bool wasThere = ::access(target.c_str(), F_OK) == 0;
    if (!wasThere) {
      if (::renameat2(AT_FDCWD, pattern.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
      if (errno == EINVAL && ::link(pattern.c_str(), target.c_str()) == 0) {
        ::unlink(pattern.c_str());
        return true;
      }
      // Another program made the file meanwhile: the change is made to that file.
      ::unlink(pattern.c_str());
      if (overtaken) *overtaken = true;
      return false;
    }
    if (::renameat2(AT_FDCWD, pattern.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      if (isBase(pattern)) {
        ::unlink(pattern.c_str());
        return true;
      }
      ::renameat2(AT_FDCWD, pattern.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE);
      ::unlink(pattern.c_str());
      if (overtaken) *overtaken = true;
      return false;
    }
    if (errno != EINVAL) {
      // The file went away between the look and the exchange: looked at again.
      ::unlink(pattern.c_str());
      if (overtaken) *overtaken = true;
      return false;
    }
    // A file system that cannot exchange: the plain rename, right after the look.
  }
  if (ok && ::rename(pattern.c_str(), target.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(pattern.c_str());
    if (reason) *reason = std::strerror(error);
  }
  return ok;
}

}  // namespace

namespace {

// Names hashed without regard to case, so a lookup needs no lowered copy: the bit that tells a
// capital letter from a small one is left out (names that match give the same hash).
std::uint32_t NameHash(std::string_view name) {
  std::uint32_t hash = 2166136261u;
  for (char c : name) hash = (hash ^ (static_cast<unsigned char>(c) | 0x20u)) * 16777619u;
  return hash;
}

// The parse looks at eight bytes at a time, where the machine keeps the first byte of a word in
// its lowest bits.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr bool kWordsByEight = true;
#else
constexpr bool kWordsByEight = false;
#endif

constexpr std::uint64_t kOnes = 0x0101010101010101ull;

std::uint64_t WordAt(const char* at) {
  std::uint64_t word;
  std::memcpy(&word, at, sizeof word);
  return word;
}

// The top bit of each byte of word below limit (at most 0x80), and no other bit.
std::uint64_t BytesBelow(std::uint64_t word, unsigned limit) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
  return ~((word & kLow7) + kOnes * (0x80u - limit)) & ~word & kHigh;
}

bool EndsLine(char c) { return c == '\n' || c == '\r'; }

// CR and LF, and the few other bytes below 0x0E (tab among them), which rarely occur.
constexpr unsigned kBelowLineEnds = 0x0E;
// "=", CR, LF and the other bytes below 0x3E, which letters are not.
constexpr unsigned kBelowEquals = 0x3E;

// At least the number of CRs and LFs in the text: the bytes below 0x0E.
std::size_t CountLineEnds(const char* at, const char* end) {
  std::size_t count = 0;
  if (kWordsByEight) {
    while (end - at >= 8) {
      // Each byte of lanes counts the bytes at its place in up to 255 words.
      const std::size_t words = std::min<std::size_t>(255, static_cast<std::size_t>(end - at) / 8);
      std::uint64_t lanes = 0;
      for (const char* stop = at + 8 * words; at < stop; at += 8) lanes += BytesBelow(WordAt(at), kBelowLineEnds) >> 7;
      constexpr std::uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
      const std::uint64_t pairs = (lanes & kEvenBytes) + ((lanes >> 8) & kEvenBytes);
      count += static_cast<std::size_t>((pairs * 0x0001000100010001ull) >> 48);
    }
  }
  for (; at < end; ++at) count += static_cast<unsigned char>(*at) < kBelowLineEnds ? 1 : 0;
  return count;
}

// The first CR or LF from at (with equals: or "="), or end. A word is looked at byte by byte
// only where it holds a byte below the limit.
template <bool equals>
const char* FirstStopFrom(const char* at, const char* end) {
  if (kWordsByEight) {
    for (; end - at >= 8; at += 8) {
      for (std::uint64_t low = BytesBelow(WordAt(at), equals ? kBelowEquals : kBelowLineEnds); low != 0;
           low &= low - 1) {
        const char* stop = at + (__builtin_ctzll(low) >> 3);
        if (EndsLine(*stop) || (equals && *stop == '=')) return stop;
      }
    }
  }
  while (at < end && !EndsLine(*at) && !(equals && *at == '=')) ++at;
  return at;
}

// A key's hash, without regard to case, folded into one byte and never 0 (the tag of a line
// that is not a key line): of its length and its first and last eight bytes, so that the parse
// hashes each key line's key at the cost of a few operations whatever its length. first and
// last are those bytes as they lie in memory (first in the lowest bits), only the key's own
// bytes set when it is shorter than eight.
std::uint8_t KeyHashOf(std::uint64_t first, std::uint64_t last, std::size_t length) {
  const std::uint64_t caseBits = 0x2020202020202020ull;
  std::uint64_t hash = ((first | caseBits) * 0x9E3779B97F4A7C15ull) ^ ((last | caseBits) * 0xC2B2AE3D27D4EB4Full) ^
                       static_cast<std::uint64_t>(length);
  hash *= 0x165667B19E3779F9ull;
  const std::uint8_t folded = static_cast<std::uint8_t>(hash >> 56);
  return folded != 0 ? folded : 1;
}

// The bytes of a word that belong to a key of length bytes (all of them from eight on).
std::uint64_t KeyBytesMask(std::size_t length) { return length >= 8 ? ~0ull : (1ull << (8 * length)) - 1; }

// count (at most 8) bytes as a little-endian machine loads them.
std::uint64_t LittleEndianWord(const char* at, std::size_t count) {
  std::uint64_t word = 0;
  if (kWordsByEight) {
    std::memcpy(&word, at, count);
    return word;
  }
  for (std::size_t i = 0; i < count; ++i)
    word |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
  return word;
}

std::uint8_t KeyHash(std::string_view key) {
  const std::size_t length = key.size();
  const std::uint64_t first = LittleEndianWord(key.data(), std::min<std::size_t>(8, length));
  const std::uint64_t last = length > 8 ? LittleEndianWord(key.data() + length - 8, 8) : first;
  return KeyHashOf(first, last, length);
}

// The same for a key of the text being parsed, which goes on to end.
std::uint8_t KeyHashInText(const char* key, std::size_t length, const char* end) {
  if (!kWordsByEight || end - key < 8) return KeyHash(std::string_view(key, length));
  const std::uint64_t first = WordAt(key) & KeyBytesMask(length);
  const std::uint64_t last = length > 8 ? WordAt(key + length - 8) : first;
  return KeyHashOf(first, last, length);
}

// What one pass over a line tells of it, with the answers of ParseSectionView and ParseKeyView
// and the hash of its key, without cutting it apart: the parse of a file looks at most bytes
// once. The line is the text from `from` up to its first CR or LF, or to end.
struct LineScan {
  bool section = false;        // a section's header: "[" after blanks
  bool key = false;            // a key line: neither a header nor a comment, with a "="
  std::uint8_t keyHash = 0;    // KeyHash of the key, blanks around it left out
  std::size_t valueStart = 0;  // where the value begins, after the "=" and blanks
  const char* rest = nullptr;  // none of the bytes before it ends the line
};

LineScan ScanLine(const char* from, const char* end) {
  LineScan scan;
  const char* at = from;
  while (at < end && IsBlank(*at)) ++at;
  scan.rest = at;
  if (at == end || EndsLine(*at) || *at == ';') return scan;
  if (*at == '[') {
    scan.section = true;
    return scan;
  }
  // The key runs to the first "=", without the blanks before it.
  const char* equals = FirstStopFrom<true>(at, end);
  scan.rest = equals;
  if (equals == end || *equals != '=') return scan;
  const char* keyEnd = equals;
  while (keyEnd > at && IsBlank(keyEnd[-1])) --keyEnd;
  const char* value = equals + 1;
  while (value < end && IsBlank(*value)) ++value;
  scan.key = true;
  scan.keyHash = KeyHashInText(at, static_cast<std::size_t>(keyEnd - at), end);
  scan.valueStart = static_cast<std::size_t>(value - from);
  scan.rest = value;
  return scan;
}

}  // namespace

bool NamesMatch(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  const std::size_t size = a.size();
  std::size_t i = 0;
  // Eight bytes at a time: bytes that differ in more than the bit of a letter's case tell the
  // names apart at once (most names that differ do so in a digit); the others are looked at
  // one by one.
  if (kWordsByEight) {
    for (; size - i >= 8; i += 8) {
      const std::uint64_t differ = WordAt(a.data() + i) ^ WordAt(b.data() + i);
      if (differ == 0) continue;
      if ((differ & ~(kOnes * 0x20)) != 0) return false;
      break;
    }
  }
  for (; i < size; ++i)
    if (a[i] != b[i] && Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

namespace {

// Whether the header line names section: NamesMatch of its name (ParseSectionView) and
// section. Most headers are "[name]" with nothing around the name: those are told without
// cutting the line apart.
bool HeaderNames(std::string_view header, std::string_view section) {
  const std::size_t size = section.size();
  if (size > 0 && header.size() >= size + 2 && header[0] == '[' && header[size + 1] == ']' && !IsBlank(header[1]) &&
      !IsBlank(header[size])) {
    // The name ends at the first "]": the one at size + 1 when there is none before it, and
    // then it is the bytes up to it. With an earlier one it is shorter than section.
    return NamesMatch(header.substr(1, size), section) && std::memchr(section.data(), ']', size) == nullptr;
  }
  std::string_view name;
  return ParseSectionView(header, &name) && NamesMatch(name, section);
}

}  // namespace

bool ParseSectionView(std::string_view line, std::string_view* name) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size() || line[i] != '[') return false;
  std::size_t close = line.find(']', i + 1);
  // A section line without its "]" names the rest of the line.
  *name = Trim(line.substr(i + 1, close == std::string_view::npos ? std::string_view::npos : close - i - 1));
  return true;
}

bool ParseKeyView(std::string_view line, std::string_view* key, std::string_view* value, std::size_t* valueStart) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size() || line[i] == ';' || line[i] == '[') return false;
  std::size_t equals = line.find('=', i);
  if (equals == std::string_view::npos) return false;
  *key = Trim(line.substr(i, equals - i));
  std::size_t start = equals + 1;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = line.size();
  while (end > start && IsBlank(line[end - 1])) --end;
  *value = line.substr(start, end - start);
  if (valueStart) *valueStart = start;
  return true;
}

bool ParseSectionLine(const std::string& line, std::string* name) {
  std::string_view found;
  if (!ParseSectionView(line, &found)) return false;
  *name = std::string(found);
  return true;
}

bool ParseKeyLine(const std::string& line, std::string* key, std::string* value, std::size_t* valueStart) {
  std::string_view foundKey, foundValue;
  if (!ParseKeyView(line, &foundKey, &foundValue, valueStart)) return false;
  *key = std::string(foundKey);
  *value = std::string(foundValue);
  return true;
}

ProfileFile::ProfileFile(std::string text) : text_(std::move(text)) {
  std::size_t pos = 0;
  if (text_.compare(0, 3, kByteOrderMark) == 0) {
    bom_ = kByteOrderMark;
    pos = 3;
    unused_ = 3;
  }
  const char* const data = text_.data();
  const std::size_t size = text_.size();
  const char* const end = data + size;
  // One line more than there are line ends at most. The lines are written in place, without
  // a check of the room at every line.
  const std::size_t most = CountLineEnds(data + pos, end) + 1;
  lines_.reserve(most);
  tags_.reserve(most);
  Prefault(lines_.data(), most * sizeof(Line));
  Prefault(tags_.data(), most * sizeof(Tag));
  lines_.resize(most);
  tags_.resize(most);
  std::size_t count = 0;
  // A line ends at CR LF, at LF or at CR alone; its end is looked for from where the scan of
  // its key and value left off.
  while (pos < size) {
    const char* from = data + pos;
    const LineScan scan = ScanLine(from, end);
    const char* stop = FirstStopFrom<false>(scan.rest, end);
    unsigned ending = kNoEnd;
    if (stop != end) ending = *stop == '\n' ? kLf : stop + 1 < end && stop[1] == '\n' ? kCrLf : kCr;
    const std::size_t length = static_cast<std::size_t>(stop - from);
    if (scan.section) sections_.push_back(static_cast<std::uint32_t>(count));
    lines_[count] = Line{static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(length), ending};
    tags_[count] = scan.key ? Tag{scan.keyHash,
                                  static_cast<std::uint8_t>(scan.valueStart < kFarValue ? scan.valueStart : kFarValue)}
                            : Tag{0, 0};
    ++count;
    unused_ += EndLength(ending);
    pos += length + EndLength(ending);
  }
  lines_.resize(count);
  tags_.resize(count);
  RebuildIndex();
}

void ProfileFile::RebuildIndex() {
  std::size_t slots = 16;
  while (slots < 2 * sections_.size()) slots *= 2;
  index_.assign(slots, 0);
  indexTags_.assign(slots, 0);
  firsts_.assign(sections_.size(), 0);
  for (std::size_t i = 0; i < sections_.size(); ++i) IndexSection(static_cast<std::uint32_t>(i));
}

std::string_view ProfileFile::SectionName(std::size_t ordinal) const {
  std::string_view name;
  ParseSectionView(View(lines_[sections_[ordinal]]), &name);
  return name;
}

// Enters section ordinal unless an earlier section of its name is there: only the first
// section of a name counts, a later one is never found.
void ProfileFile::IndexSection(std::uint32_t ordinal) {
  const std::string_view name = SectionName(ordinal);
  const std::size_t mask = index_.size() - 1;
  const std::uint32_t hash = NameHash(name);
  const std::uint8_t tag = static_cast<std::uint8_t>(hash >> 24);
  if (firsts_.size() < sections_.size()) firsts_.resize(sections_.size(), 0);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (index_[slot] == 0) {
      index_[slot] = ordinal + 1;
      indexTags_[slot] = tag;
      firsts_[ordinal] = 1;
      return;
    }
    if (indexTags_[slot] == tag && HeaderNames(View(lines_[sections_[index_[slot] - 1]]), name)) return;
  }
}

ProfileFile ProfileFile::Load(const std::string& path, bool* exists, std::string* refusal) {
  std::string text;
  bool found = false;
  // Without O_NONBLOCK, opening a FIFO would wait for a writer that never comes.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd >= 0) {
    found = true;
    struct stat info {};
    std::string why;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
      why = "not a regular file";
    else if (static_cast<std::size_t>(info.st_size) > kMaxProfileFileSize)
      why = "larger than 64 MB";
    if (why.empty()) {
      text.reserve(static_cast<std::size_t>(info.st_size) + 1);
      Prefault(text.data(), text.capacity());
    }
    char chunk[65536];
    // A program that rewrites the file in place may be halfway when it is read: a read during
    // which the file changed is made again (a few times at most).
    for (int attempt = 0; why.empty(); ++attempt) {
      for (;;) {
        ssize_t got = ::pread(fd, chunk, sizeof chunk, static_cast<off_t>(text.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) why = std::string("unreadable (") + std::strerror(errno) + ")";
        if (got <= 0) break;
        text.append(chunk, static_cast<std::size_t>(got));
        // A file that grows while it is read is held to the same limit.
        if (text.size() > kMaxProfileFileSize) why = "larger than 64 MB";
        if (!why.empty()) break;
      }
      struct stat after {};
      if (attempt >= 3 || ::fstat(fd, &after) != 0 ||
          (after.st_size == info.st_size && static_cast<off_t>(text.size()) == after.st_size &&
           after.st_mtim.tv_sec == info.st_mtim.tv_sec && after.st_mtim.tv_nsec == info.st_mtim.tv_nsec))
        break;
      info = after;
      text.clear();
    }
    ::close(fd);
    if (!why.empty()) text.clear();
    if (refusal) *refusal = why;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    // A file that is there but cannot be read is no empty file: nothing may be written over it.
    found = true;
    if (refusal) *refusal = std::string("unreadable (") + std::strerror(errno) + ")";
  } else if (refusal) {
    refusal->clear();
  }
  if (exists) *exists = found;
  return ProfileFile(std::move(text));
}

namespace {

std::atomic<ProfileWriteObserver> writeObserver{nullptr};

}  // namespace

void ReportProfileWrite(const std::string& path, bool written, const std::string& reason) {
  if (ProfileWriteObserver observer = writeObserver.load()) observer(path, written, reason);
}

void SetProfileWriteObserver(ProfileWriteObserver observer) { writeObserver = observer; }

bool ProfileFile::Save(const std::string& path, std::string* reason,
                       const std::function<bool(const std::string&)>& isBase, bool* overtaken,
                       unsigned long* inode) const {
  std::string why;
  bool lost = false;
  bool written = WriteFileAtomically(path, Text(), &why, isBase, &lost, inode);
  if (overtaken) *overtaken = lost;
  if (reason) *reason = why;
  if (lost) return false;
  ReportProfileWrite(path, written, why);
  return written;
}

std::string ProfileFile::Text() const {
  std::string text;
  text.reserve(text_.size() - unused_ + 2 * lines_.size() + bom_.size());
  text = bom_;
  for (const Line& line : lines_) {
    text += View(line);
    text += EndText(line.end);
  }
  return text;
}

ProfileFile::Line ProfileFile::Store(std::string_view text, unsigned end) {
  Line line{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(text.size()), end};
  text_.append(text.data(), text.size());
  return line;
}

void ProfileFile::Replace(std::size_t i, std::string_view text) {
  unused_ += lines_[i].length;
  lines_[i] = Store(text, lines_[i].end);
  tags_[i] = TagOf(text);
  PackIfWasteful();
}

// Copies the texts in use to a new buffer once the unused ones make up a third of it.
void ProfileFile::PackIfWasteful() {
  if (unused_ < 4096 || unused_ * 3 < text_.size()) return;
  std::string packed;
  packed.reserve(text_.size() - unused_ + 64);
  for (Line& line : lines_) {
    std::uint32_t offset = static_cast<std::uint32_t>(packed.size());
    packed += View(line);
    line.offset = offset;
  }
  text_.swap(packed);
  unused_ = 0;
}

int ProfileFile::SectionOrdinal(std::string_view section, int hint) const {
  return SectionIs(hint, section) ? hint : FindSection(section);
}

// Only the first section of a name is ever found.
bool ProfileFile::SectionIs(int ordinal, std::string_view section) const {
  return ordinal >= 0 && static_cast<std::size_t>(ordinal) < sections_.size() &&
         firsts_[static_cast<std::size_t>(ordinal)] &&
         HeaderNames(View(lines_[sections_[static_cast<std::size_t>(ordinal)]]), section);
}

int ProfileFile::FindSection(std::string_view section) const {
  const std::size_t mask = index_.size() - 1;
  const std::uint32_t hash = NameHash(section);
  const std::uint8_t tag = static_cast<std::uint8_t>(hash >> 24);
  for (std::size_t slot = hash & mask; index_[slot] != 0; slot = (slot + 1) & mask)
    if (indexTags_[slot] == tag && HeaderNames(View(lines_[sections_[index_[slot] - 1]]), section))
      return static_cast<int>(index_[slot] - 1);
  return -1;
}

std::size_t ProfileFile::SectionEnd(std::size_t ordinal) const {
  return ordinal + 1 < sections_.size() ? sections_[ordinal + 1] : lines_.size();
}

namespace {

// Whether the line is a key line of key, for a key that has no blank at either end, no "="
// and does not start with ";" or "[": blanks, the name in any case, blanks, "=". The same
// answer as ParseKeyView and NamesMatch, without cutting the line apart.
bool KeyLineOf(std::string_view line, std::string_view key) {
  std::size_t i = 0;
  const std::size_t size = line.size();
  while (i < size && IsBlank(line[i])) ++i;
  if (i + key.size() >= size) return false;
  // Most keys are written as they are asked for.
  if (std::memcmp(line.data() + i, key.data(), key.size()) != 0) {
    for (std::size_t k = 0; k < key.size(); ++k)
      if (Lower(line[i + k]) != Lower(key[k])) return false;
  }
  i += key.size();
  while (i < size && IsBlank(line[i])) ++i;
  return i < size && line[i] == '=';
}

// KeyLineOf, first tried as most lines are written: "key=value", the key as it is asked for.
bool IsKeyLineOf(std::string_view line, std::string_view key) {
  const std::size_t size = key.size();
  if (line.size() > size && line[size] == '=' && std::memcmp(line.data(), key.data(), size) == 0) return true;
  return KeyLineOf(line, key);
}

}  // namespace

ProfileFile::Tag ProfileFile::TagOf(std::string_view text) {
  const LineScan scan = ScanLine(text.data(), text.data() + text.size());
  if (!scan.key) return Tag{0, 0};
  return Tag{scan.keyHash, static_cast<std::uint8_t>(scan.valueStart < kFarValue ? scan.valueStart : kFarValue)};
}

namespace {

bool PlainKey(std::string_view key) {
  return !key.empty() && !IsBlank(key.front()) && !IsBlank(key.back()) && key.find('=') == std::string_view::npos;
}

}  // namespace

int ProfileFile::FindKey(std::size_t ordinal, std::string_view key) const {
  const std::size_t end = SectionEnd(ordinal);
  // A plain key (the usual one): only the lines whose key has its hash can be its line.
  if (PlainKey(key) && key[0] != ';' && key[0] != '[') {
    const std::uint8_t hash = KeyHash(key);
    for (std::size_t i = sections_[ordinal] + 1; i < end; ++i)
      if (tags_[i].key == hash && IsKeyLineOf(View(lines_[i]), key)) return static_cast<int>(i);
    return -1;
  }
  std::string_view name, value;
  for (std::size_t i = sections_[ordinal] + 1; i < end; ++i)
    if (ParseKeyView(View(lines_[i]), &name, &value, nullptr) && NamesMatch(name, key)) return static_cast<int>(i);
  return -1;
}

bool ProfileFile::FindView(std::string_view section, std::string_view key, std::string_view* value) const {
  return FindInSection(FindSection(section), key, value);
}

bool ProfileFile::FindInSection(int ordinal, std::string_view key, std::string_view* value) const {
  if (ordinal < 0) return false;
  int keyLine = FindKey(static_cast<std::size_t>(ordinal), key);
  if (keyLine < 0) return false;
  *value = ValueOf(static_cast<std::size_t>(keyLine));
  return true;
}

std::string_view ProfileFile::ValueOf(std::size_t i) const {
  std::string_view line = View(lines_[i]);
  if (tags_[i].value == kFarValue) {
    std::string_view name, value;
    ParseKeyView(line, &name, &value, nullptr);
    return value;
  }
  // The value from where it begins to its last non-blank character.
  std::size_t end = line.size();
  const std::size_t start = tags_[i].value;
  while (end > start && IsBlank(line[end - 1])) --end;
  return line.substr(start, end - start);
}

bool ProfileFile::KeyOfHash(std::string_view key, std::uint8_t* hash) {
  if (!PlainKey(key) || key[0] == ';' || key[0] == '[') return false;
  *hash = KeyHash(key);
  return true;
}

// The number of key line i (ParseProfileIntView of its value with defaultValue), and whether the
// default was given for an empty value. A value that begins with neither a blank nor a quote is
// read where it lies: its trailing blanks and quotes change nothing then.
int ProfileFile::IntOf(std::size_t i, int defaultValue, bool* empty) const {
  const std::string_view line = View(lines_[i]);
  const std::size_t start = tags_[i].value;
  if (start != kFarValue && start < line.size() && line[start] != '"') {
    *empty = false;
    std::size_t at = start;
    const bool negative = line[at] == '-';
    if (negative || line[at] == '+') ++at;
    // Digits beyond 32 bits wrap, as the platform's conversion does.
    std::uint32_t number = 0;
    for (; at < line.size() && line[at] >= '0' && line[at] <= '9'; ++at)
      number = number * 10u + static_cast<std::uint32_t>(line[at] - '0');
    return static_cast<int>(negative ? 0u - number : number);
  }
  const std::string_view value = ValueOf(i);
  *empty = ProfileValueText(value).empty();
  return ParseProfileIntView(value, defaultValue);
}

std::uint32_t ProfileFile::FindIntsInSection(int ordinal, const std::string_view* keys, const std::uint32_t* keysOfHash,
                                             std::uint32_t plain, std::uint32_t wanted, std::size_t count,
                                             const int* defaults, int* values) const {
  const std::uint32_t all = count < 32 ? (1u << count) - 1 : ~0u;
  for (std::size_t k = 0; k < count; ++k) values[k] = defaults[k];
  if (ordinal < 0) return all;
  wanted &= all;
  plain &= wanted;
  std::uint32_t defaulted = all;
  for (std::uint32_t other = wanted & ~plain; other != 0; other &= other - 1) {
    const unsigned k = static_cast<unsigned>(__builtin_ctz(other));
    std::string_view value;
    if (!FindInSection(ordinal, keys[k], &value)) continue;
    values[k] = ParseProfileIntView(value, defaults[k]);
    if (!ProfileValueText(value).empty()) defaulted &= ~(1u << k);
  }
  const std::size_t end = SectionEnd(static_cast<std::size_t>(ordinal));
  std::uint32_t left = plain;
  for (std::size_t i = sections_[static_cast<std::size_t>(ordinal)] + 1; i < end && left != 0; ++i) {
    // Only the keys with the line's hash can be its key (none for a line that is no key line).
    // The first line of each key counts: a key once found is not looked for again.
    for (std::uint32_t candidates = keysOfHash[tags_[i].key] & left; candidates != 0; candidates &= candidates - 1) {
      const unsigned k = static_cast<unsigned>(__builtin_ctz(candidates));
      if (!IsKeyLineOf(View(lines_[i]), keys[k])) continue;
      bool empty = false;
      values[k] = IntOf(i, defaults[k], &empty);
      if (!empty) defaulted &= ~(1u << k);
      left &= ~(1u << k);
    }
  }
  return defaulted;
}

bool ProfileFile::Find(const std::string& section, const std::string& key, std::string* value) const {
  std::string_view found;
  if (!FindView(section, key, &found)) return false;
  *value = std::string(found);
  return true;
}

bool ProfileFile::HasSection(const std::string& section) const { return FindSection(section) >= 0; }

std::vector<std::string> ProfileFile::SectionNames() const {
  std::vector<std::string> names;
  names.reserve(sections_.size());
  std::string_view name;
  for (std::uint32_t line : sections_) {
    ParseSectionView(View(lines_[line]), &name);
    names.emplace_back(name);
  }
  return names;
}

unsigned ProfileFile::LineEnd() const {
  for (const Line& line : lines_)
    if (line.end != kNoEnd) return line.end;
  return kLf;
}

void ProfileFile::EnsureLastLineEnded() {
  if (!lines_.empty() && lines_.back().end == kNoEnd) lines_.back().end = LineEnd();
}

void ProfileFile::ShiftSectionsFrom(std::size_t ordinal, long by) {
  for (std::size_t i = ordinal; i < sections_.size(); ++i)
    sections_[i] = static_cast<std::uint32_t>(static_cast<long>(sections_[i]) + by);
}

void ProfileFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  int ordinal = FindSection(section);
  if (ordinal < 0) {
    EnsureLastLineEnded();
    unsigned end = LineEnd();
    sections_.push_back(static_cast<std::uint32_t>(lines_.size()));
    lines_.push_back(Store("[" + section + "]", end));
    lines_.push_back(Store(key + "=" + value, end));
    tags_.push_back(Tag{0, 0});
    tags_.push_back(TagOf(View(lines_.back())));
    if (2 * sections_.size() > index_.size())
      RebuildIndex();
    else
      IndexSection(static_cast<std::uint32_t>(sections_.size() - 1));
    return;
  }
  const std::size_t at = static_cast<std::size_t>(ordinal);
  int keyLine = FindKey(at, key);
  if (keyLine >= 0) {
    std::string_view name, old;
    std::size_t start = 0;
    std::string_view line = View(lines_[static_cast<std::size_t>(keyLine)]);
    ParseKeyView(line, &name, &old, &start);
    Replace(static_cast<std::size_t>(keyLine), std::string(line.substr(0, start)) + value);
    return;
  }
  // A new key goes after the last non-blank line of its section.
  std::size_t insertAt = SectionEnd(at);
  while (insertAt - 1 > sections_[at] && Trim(View(lines_[insertAt - 1])).empty()) --insertAt;
  unsigned end = LineEnd();
  if (lines_[insertAt - 1].end == kNoEnd) lines_[insertAt - 1].end = end;
  Line added = Store(key + "=" + value, end);
  lines_.insert(lines_.begin() + static_cast<long>(insertAt), added);
  tags_.insert(tags_.begin() + static_cast<long>(insertAt), TagOf(View(added)));
  ShiftSectionsFrom(at + 1, 1);
}

void ProfileFile::RemoveKey(const std::string& section, const std::string& key) {
  int ordinal = FindSection(section);
  if (ordinal < 0) return;
  int keyLine = FindKey(static_cast<std::size_t>(ordinal), key);
  if (keyLine < 0) return;
  const std::size_t at = static_cast<std::size_t>(keyLine);
  unused_ += lines_[at].length;
  lines_.erase(lines_.begin() + keyLine);
  tags_.erase(tags_.begin() + keyLine);
  // A line ended by a lone CR and an empty line ended by LF after it would read as one line
  // ended by CR LF: the empty line then ends in CR LF, so that both stay lines of their own.
  if (at < lines_.size() && lines_[at - 1].end == kCr && lines_[at].length == 0 && lines_[at].end == kLf)
    lines_[at].end = kCrLf;
  ShiftSectionsFrom(static_cast<std::size_t>(ordinal) + 1, -1);
}

void ProfileFile::RemoveSection(const std::string& section) {
  int ordinal = FindSection(section);
  if (ordinal < 0) return;
  const std::size_t at = static_cast<std::size_t>(ordinal);
  const std::size_t begin = sections_[at], end = SectionEnd(at);
  for (std::size_t i = begin; i < end; ++i) unused_ += lines_[i].length;
  lines_.erase(lines_.begin() + static_cast<long>(begin), lines_.begin() + static_cast<long>(end));
  tags_.erase(tags_.begin() + static_cast<long>(begin), tags_.begin() + static_cast<long>(end));
  sections_.erase(sections_.begin() + static_cast<long>(at));
  ShiftSectionsFrom(at, -static_cast<long>(end - begin));
  // A later section of the same name, if any, comes into view.
  RebuildIndex();
  PackIfWasteful();
}

namespace {

std::string RenamedHeader(std::string_view text, const std::string& to) {
  std::size_t open = text.find('[');
  std::size_t close = text.find(']', open + 1);
  return std::string(text.substr(0, open + 1)) + to +
         (close == std::string_view::npos ? std::string("]") : std::string(text.substr(close)));
}

}  // namespace

void ProfileFile::EditSections(const std::function<bool(std::string* name)>& edit) {
  std::vector<Line> kept;
  kept.reserve(lines_.size());
  std::vector<std::uint32_t> keptSections;
  keptSections.reserve(sections_.size());
  const std::size_t first = sections_.empty() ? lines_.size() : sections_[0];
  kept.insert(kept.end(), lines_.begin(), lines_.begin() + static_cast<long>(first));
  for (std::size_t ordinal = 0; ordinal < sections_.size(); ++ordinal) {
    const std::size_t begin = sections_[ordinal], end = SectionEnd(ordinal);
    std::string_view found;
    ParseSectionView(View(lines_[begin]), &found);
    const std::string original(found);
    std::string name = original;
    if (!edit(&name)) {
      for (std::size_t i = begin; i < end; ++i) unused_ += lines_[i].length;
      continue;
    }
    keptSections.push_back(static_cast<std::uint32_t>(kept.size()));
    if (name != original) {
      unused_ += lines_[begin].length;
      const std::string header = RenamedHeader(View(lines_[begin]), name);
      kept.push_back(Store(header, lines_[begin].end));
    } else {
      kept.push_back(lines_[begin]);
    }
    kept.insert(kept.end(), lines_.begin() + static_cast<long>(begin) + 1, lines_.begin() + static_cast<long>(end));
  }
  lines_.swap(kept);
  tags_.clear();
  tags_.reserve(lines_.size());
  for (const Line& line : lines_) tags_.push_back(TagOf(View(line)));
  sections_.swap(keptSections);
  RebuildIndex();
  PackIfWasteful();
}

std::string ProfileFile::SectionLines(std::string_view section, std::string_view leaveOut) const {
  const int ordinal = SectionOrdinal(section);
  if (ordinal < 0) return std::string();
  std::string lines;
  const std::size_t end = SectionEnd(static_cast<std::size_t>(ordinal));
  for (std::size_t i = sections_[static_cast<std::size_t>(ordinal)] + 1; i < end; ++i) {
    const std::string_view text = View(lines_[i]);
    std::string_view key, value;
    std::size_t start = 0;
    if (!leaveOut.empty() && ParseKeyView(text, &key, &value, &start) && NamesMatch(key, leaveOut)) continue;
    lines.append(text.data(), text.size());
    lines += '\n';
  }
  return lines;
}
