#include "platform/profile_file.h"
#include "platform/parallel.h"

#include "platform/file_rights.h"
#include "platform/profile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kLargePage = 2u << 20;
// Below this an array lives in the heap; from it on in pages of its own, which are given back
// to the system when it goes and which grow without a copy.
constexpr std::size_t kPagedFrom = 256 * 1024;

std::atomic<std::size_t> pagedBytes{0};

std::size_t RoundUp(std::size_t bytes, std::size_t to) { return (bytes + to - 1) / to * to; }

// Pages of their own for bytes bytes. Where dense bytes will be written in full, the mapping
// starts at a large page's boundary and those of its large pages that lie wholly within dense are
// asked for as large pages: one fault then brings 2 MB, where small pages cost a fault each
// (the parse of 100,000 events fills some 9,000). The rest, and the room after it, stays in
// small pages, so that nothing is resident that is not written.
void* MapPages(std::size_t bytes, std::size_t dense) {
  bytes = RoundUp(bytes, kPage);
  const bool large = dense >= kLargePage;
  const std::size_t extra = large ? kLargePage : 0;
  void* mapped = ::mmap(nullptr, bytes + extra, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  char* begin = static_cast<char*>(mapped);
  if (large) {
    char* const aligned = reinterpret_cast<char*>(RoundUp(reinterpret_cast<std::uintptr_t>(begin), kLargePage));
    if (aligned > begin) ::munmap(begin, static_cast<std::size_t>(aligned - begin));
    char* const end = begin + bytes + extra;
    if (end > aligned + bytes) ::munmap(aligned + bytes, static_cast<std::size_t>(end - (aligned + bytes)));
    begin = aligned;
#ifdef MADV_HUGEPAGE
    ::madvise(begin, dense / kLargePage * kLargePage, MADV_HUGEPAGE);
#endif
  }
  pagedBytes += bytes;
  return begin;
}

void UnmapPages(void* data, std::size_t bytes) {
  bytes = RoundUp(bytes, kPage);
  ::munmap(data, bytes);
  pagedBytes -= bytes;
}

}  // namespace

namespace profile_memory {

void* Take(std::size_t bytes, std::size_t dense, bool* paged) {
  *paged = bytes >= kPagedFrom;
  if (*paged) return MapPages(bytes, dense);
  void* data = std::malloc(bytes);
  if (!data) throw std::bad_alloc();
  return data;
}

void* Resize(void* data, std::size_t used, std::size_t bytes, std::size_t newBytes, bool* paged) {
  if (!data) return Take(newBytes, 0, paged);
  if (!*paged && newBytes < kPagedFrom) {
    void* grown = std::realloc(data, newBytes);
    if (!grown) throw std::bad_alloc();
    return grown;
  }
  if (*paged && newBytes >= kPagedFrom) {
    // The pages move to a larger place, or the place grows: nothing is copied. A mapping of
    // which a part holds large pages is two to the system, which then cannot move it.
    void* moved = ::mremap(data, RoundUp(bytes, kPage), RoundUp(newBytes, kPage), MREMAP_MAYMOVE);
    if (moved != MAP_FAILED) {
      pagedBytes += RoundUp(newBytes, kPage);
      pagedBytes -= RoundUp(bytes, kPage);
      return moved;
    }
  }
  bool newPaged = false;
  void* fresh = Take(newBytes, 0, &newPaged);
  std::memcpy(fresh, data, std::min(used, newBytes));
  Give(data, bytes, *paged);
  *paged = newPaged;
  return fresh;
}

void Give(void* data, std::size_t bytes, bool paged) {
  if (paged)
    UnmapPages(data, bytes);
  else
    std::free(data);
}

}  // namespace profile_memory

std::size_t ProfileFilePagedBytes() { return pagedBytes.load(); }

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// The memory a large file's parse is about to fill, asked of the system in one call: a page
// that is first touched costs a fault of its own, and the parse of 100,000 events touches some
// 9,000 pages. Where the system cannot (before Linux 5.14), the pages come at first touch.
void Prefault(const void* data, std::size_t size) {
#ifdef MADV_POPULATE_WRITE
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

// Writes the pieces in full (and pieces[] as it goes).
bool WriteAll(int fd, iovec* pieces, int count) {
  while (count > 0) {
    ssize_t written = ::writev(fd, pieces, count);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    auto left = static_cast<std::size_t>(written);
    while (count > 0 && left >= pieces->iov_len) {
      left -= pieces->iov_len;
      ++pieces;
      --count;
    }
    if (count > 0) {
      pieces->iov_base = static_cast<char*>(pieces->iov_base) + left;
      pieces->iov_len -= left;
    }
  }
  return true;
}

// Gathers the pieces of a text and writes them a batch at a time; pieces that lie one after
// the other in memory are written as one.
class PieceWriter {
public:
  explicit PieceWriter(int fd) : fd_(fd) {}
  bool Add(const char* data, std::size_t size) {
    if (size == 0) return true;
    if (count_ > 0 && static_cast<const char*>(pieces_[count_ - 1].iov_base) + pieces_[count_ - 1].iov_len == data) {
      pieces_[count_ - 1].iov_len += size;
      return true;
    }
    if (count_ == kBatch && !Flush()) return false;
    pieces_[count_++] = iovec{const_cast<char*>(data), size};
    return true;
  }
  bool Flush() {
    const bool ok = WriteAll(fd_, pieces_, count_);
    count_ = 0;
    return ok;
  }

private:
  static constexpr int kBatch = 64;
  int fd_;
  int count_ = 0;
  iovec pieces_[kBatch];
};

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

// writeText writes the new text to the file it is given.
bool WriteFileAtomically(const std::string& path, const std::function<bool(int fd)>& writeText, std::string* reason,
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
  bool ok = writeText(fd) && ::fsync(fd) == 0;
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
inline __attribute__((always_inline)) std::uint8_t KeyHashInText(const char* key, std::size_t length, const char* end) {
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

#if defined(__SSE2__)

// The bits of the LFs and of the CRs among the 64 bytes from at.
void LineEndBits(const char* at, std::uint64_t* lfs, std::uint64_t* crs) {
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r');
  const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32));
  const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 48));
  auto bits = [](__m128i w, __m128i x, __m128i y, __m128i z, __m128i wanted) {
    auto of = [&wanted](__m128i v) {
      return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, wanted))));
    };
    return of(w) | (of(x) << 16) | (of(y) << 32) | (of(z) << 48);
  };
  *lfs = bits(a, b, c, d, lf);
  *crs = bits(a, b, c, d, cr);
}

// The first "=" in [at, end), sixteen bytes at a time, or null. Loads up to 15 bytes past end.
const char* FirstEquals(const char* at, const char* end) {
  const __m128i sign = _mm_set1_epi8('=');
  for (; at < end; at += 16) {
    unsigned signs = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), sign)));
    if (end - at < 16) signs &= (1u << (end - at)) - 1;
    if (signs != 0) return at + __builtin_ctz(signs);
  }
  return nullptr;
}

// The parse's loads reach up to 63 bytes past the text.
constexpr std::size_t kScanRoom = 64;

#else

// The kind of the line end at stop, the first CR or LF of a line (or end).
unsigned EndAt(const char* stop, const char* end) {
  if (stop == end) return kNoEnd;
  return *stop == '\n' ? kLf : stop + 1 < end && stop[1] == '\n' ? kCrLf : kCr;
}

// What the parse needs of one line: ScanLine's answers and where the line ends.
struct WholeLine {
  bool section = false;
  bool key = false;
  std::uint8_t keyHash = 0;
  std::size_t valueStart = 0;
  const char* stop = nullptr;  // the line's first CR or LF, or end
  unsigned ending = 0;         // kNoEnd, kLf, kCrLf or kCr
};

// ScanLine and the line's end.
WholeLine ScanWholeLine(const char* from, const char* end) {
  const LineScan scan = ScanLine(from, end);
  WholeLine line;
  line.section = scan.section;
  line.key = scan.key;
  line.keyHash = scan.keyHash;
  line.valueStart = scan.valueStart;
  line.stop = FirstStopFrom<false>(scan.rest, end);
  line.ending = EndAt(line.stop, end);
  return line;
}

constexpr std::size_t kScanRoom = 0;

#endif

// The line ends in a part of a text and its "[" (a bound of its sections' headers).
struct EndCount {
  std::size_t ends = 0;
  std::size_t brackets = 0;
};

// Each LF not after a CR ends a line, and each CR (a CR LF's CR stands for the pair). A CR at
// the end of the part counts; so does a LF at its start, whatever lies before the part.
EndCount CountEnds(const char* begin, const char* end) {
  EndCount count;
  const char* at = begin;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n'), cr = _mm_set1_epi8('\r'), open = _mm_set1_epi8('[');
  const __m128i zero = _mm_setzero_si128();
  __m128i crs = zero;  // of the sixteen bytes before
  // A byte of each sum counts the matches at its place in up to 255 loads.
  auto total = [&zero](__m128i lanes) {
    const __m128i sums = _mm_sad_epu8(lanes, zero);
    return static_cast<std::size_t>(_mm_cvtsi128_si64(sums) + _mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  };
  while (end - at >= 16) {
    const std::size_t loads = std::min<std::size_t>(255, static_cast<std::size_t>(end - at) / 16);
    __m128i endLanes = zero, openLanes = zero;
    for (const char* stop = at + 16 * loads; at < stop; at += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const __m128i isCr = _mm_cmpeq_epi8(bytes, cr);
      const __m128i afterCr = _mm_or_si128(_mm_slli_si128(isCr, 1), _mm_srli_si128(crs, 15));
      endLanes = _mm_sub_epi8(endLanes, _mm_or_si128(isCr, _mm_andnot_si128(afterCr, _mm_cmpeq_epi8(bytes, lf))));
      openLanes = _mm_sub_epi8(openLanes, _mm_cmpeq_epi8(bytes, open));
      crs = isCr;
    }
    count.ends += total(endLanes);
    count.brackets += total(openLanes);
  }
#else
  if (kWordsByEight) {
    // The top bit of each byte of word that is c.
    auto bytesOf = [](std::uint64_t word, unsigned c) {
      constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
      const std::uint64_t t = word ^ (kOnes * c);
      return ~(((t & kLow7) + kLow7) | t) & kHigh;
    };
    std::uint64_t crBefore = 0;
    for (; end - at >= 8; at += 8) {
      const std::uint64_t word = WordAt(at);
      const std::uint64_t crs = bytesOf(word, '\r');
      const std::uint64_t ends = crs | (bytesOf(word, '\n') & ~((crs << 8) | crBefore));
      crBefore = crs >> 56;
      count.ends += static_cast<std::size_t>(__builtin_popcountll(ends));
      count.brackets += static_cast<std::size_t>(__builtin_popcountll(bytesOf(word, '[')));
    }
  }
#endif
  for (; at < end; ++at) {
    if (*at == '\r' || (*at == '\n' && !(at > begin && at[-1] == '\r'))) ++count.ends;
    if (*at == '[') ++count.brackets;
  }
  return count;
}

// The parts of a text parsed at once: from kPartedFrom bytes on, one for each kPartBytes, up
// to kPartsPerThread for each of the threads, of which there are at most kMostThreads and no
// more than the processors this process may run on. The threads take the parts one after
// another as they get to them, so that a thread that starts late or runs slowly takes fewer.
constexpr std::size_t kPartedFrom = 1024 * 1024;
constexpr std::size_t kPartBytes = 128 * 1024;
constexpr unsigned kMostThreads = 4;
constexpr unsigned kPartsPerThread = 4;

std::atomic<std::size_t> partedFromForTesting{0};
std::atomic<unsigned> partsForTesting{0};

unsigned ThreadsFor(unsigned parts) { return std::min({parts, kMostThreads, AvailableProcessors()}); }

unsigned PartsFor(std::size_t size) {
  const std::size_t from = partedFromForTesting.load();
  if (from != 0) {
    if (size < from) return 1;
    const unsigned parts = partsForTesting.load();
    if (parts != 0) return static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(parts, size)));
  } else if (size < kPartedFrom) {
    return 1;
  }
  const unsigned threads = ThreadsFor(kMostThreads);
  if (threads == 1) return 1;
  return static_cast<unsigned>(
      std::max<std::size_t>(1, std::min<std::size_t>(size / kPartBytes, threads * kPartsPerThread)));
}

// The parse's tasks on its threads.
void ParseAtOnce(unsigned count, const std::function<void(unsigned)>& task) { RunAtOnce(count, kMostThreads, task); }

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

// A large text is parsed in parts, each on a thread of its own. A first pass over ranges of the
// text of about the same size (which, in a read, also reads them) finds in each the first
// place where a line begins and counts the line ends and the "[" on either side of it; the
// parts run from one such place to the next, so that no line is cut, and their counts give
// each part the place of its lines in the one array of lines (and a bound of its sections).
// The second pass parses each part into its place.
struct ProfileFile::Parts {
  struct Range {
    std::size_t begin = 0;
    std::size_t end = 0;
    // Where a part may begin: the first range's begin; in the others the first place after a
    // line end in (begin, end), or end when there is none.
    std::size_t cut = 0;
    EndCount before;      // of [begin, cut)
    EndCount after;       // of [cut, end)
    bool failed = false;  // its read came short
  };
  struct Part {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t lines = 0;     // its lines, as counted
    std::size_t sections = 0;  // at most its sections
    std::size_t firstLine = 0;
    std::size_t firstSection = 0;
    std::size_t linesMade = 0;
    std::size_t sectionsMade = 0;
    bool full = false;  // it held more lines or sections than it had room for
  };
  std::vector<Range> ranges;
  std::size_t size = 0;  // of the text the ranges cover

  void Plan(std::size_t bytes, unsigned count) {
    ranges.assign(count, Range());
    for (unsigned k = 0; k < count; ++k) {
      ranges[k].begin = bytes * k / count;
      ranges[k].end = bytes * (k + 1) / count;
    }
    size = bytes;
  }

  static std::size_t FirstLineStart(const char* data, std::size_t begin, std::size_t end) {
    if (end - begin < 2) return end;
    // Before the first LF every CR is one alone, but one right before that LF.
    const void* lf = std::memchr(data + begin, '\n', end - begin);
    const std::size_t lfAt = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : end;
    const void* cr = std::memchr(data + begin, '\r', lfAt - begin);
    if (cr) {
      const std::size_t after = static_cast<std::size_t>(static_cast<const char*>(cr) - data) + 1;
      if (after < lfAt || (after < end && lfAt == end)) return after;
    }
    return lfAt + 1 < end ? lfAt + 1 : end;
  }

  static void Count(const char* data, Range* range, bool first) {
    range->cut = first ? range->begin : FirstLineStart(data, range->begin, range->end);
    range->before = CountEnds(data + range->begin, data + range->cut);
    range->after = CountEnds(data + range->cut, data + range->end);
  }

  static void Read(int fd, char* data, Range* range) {
    for (std::size_t at = range->begin; at < range->end;) {
      const ssize_t got = ::pread(fd, data + at, range->end - at, static_cast<off_t>(at));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        range->failed = true;
        return;
      }
      at += static_cast<std::size_t>(got);
    }
  }

  // The parts of a text of size bytes whose lines begin at start, from the ranges' counts.
  std::vector<Part> Parted(const char* data, std::size_t start) {
    // A CR LF across two ranges counted as two line ends.
    for (std::size_t k = 1; k < ranges.size(); ++k) {
      const std::size_t at = ranges[k].begin;
      if (at < ranges[k].end && data[at - 1] == '\r' && data[at] == '\n') --ranges[k].before.ends;
    }
    std::vector<Part> parts;
    Part current;
    current.begin = start;
    for (std::size_t k = 0; k < ranges.size(); ++k) {
      const Range& range = ranges[k];
      current.lines += range.before.ends;
      current.sections += range.before.brackets;
      if (k > 0 && range.cut < range.end) {
        current.end = range.cut;
        parts.push_back(current);
        current = Part();
        current.begin = range.cut;
      }
      current.lines += range.after.ends;
      current.sections += range.after.brackets;
    }
    current.end = size;
    if (size > current.begin && !EndsLine(data[size - 1])) ++current.lines;
    parts.push_back(current);
    std::size_t lines = 0, sections = 0;
    for (Part& part : parts) {
      part.sections = std::min(part.sections, part.lines);
      part.firstLine = lines;
      part.firstSection = sections;
      lines += part.lines;
      sections += part.sections;
    }
    return parts;
  }

  static std::string ReadText(int fd, std::size_t expected, ProfileArray<char>* text, Parts* parts);

  // The lines of part into lines and tags (room for part.lines) and its sections' header lines
  // and the hashes of their names into sections and hashes (room for part.sections).
  static void ParsePart(const char* data, Part* part, Line* lines, Tag* tags, std::uint32_t* sections,
                        std::uint32_t* hashes) {
    std::size_t count = 0, made = 0;
#if defined(__SSE2__)
    // Sixty-four bytes at a time: each line end is taken from the bits of its LFs and CRs (a CR
    // LF ends the line at its CR, a line after it begins behind its LF), and every few hundred
    // lines those lines are looked at one by one. The loads reach up to 64 bytes past the part.
    const std::size_t end = part->end;
    std::size_t start = part->begin, looked = 0;
    std::uint64_t crBefore = 0;  // whether the byte before the 64 is a CR
    for (std::size_t base = part->begin; base < end && !part->full; base += 64) {
      std::uint64_t lfs, crs;
      LineEndBits(data + base, &lfs, &crs);
      std::uint64_t lfAfterLast = 0;
      if (end - base > 64)
        lfAfterLast = data[base + 64] == '\n' ? 1 : 0;
      else if (end - base < 64) {
        const std::uint64_t below = (std::uint64_t{1} << (end - base)) - 1;
        lfs &= below;
        crs &= below;
      }
      const std::uint64_t afterCr = (crs << 1) | crBefore;
      crBefore = crs >> 63;
      for (std::uint64_t ends = lfs | (crs & ~((lfs >> 1) | (lfAfterLast << 63))); ends != 0; ends &= ends - 1) {
        if (count == part->lines) {
          part->full = true;
          break;
        }
        const std::size_t bit = static_cast<std::size_t>(__builtin_ctzll(ends));
        const bool lf = (lfs >> bit) & 1, crLf = lf && ((afterCr >> bit) & 1);
        const std::size_t stop = base + bit - (crLf ? 1 : 0);
        lines[count++] = Line{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(stop - start), 1,
                              crLf ? kCrLf
                              : lf ? kLf
                                   : kCr};
        start = base + bit + 1;
      }
      if (count - looked >= 256 || base + 64 >= end)
        looked = LookAt(data, part, lines, tags, sections, hashes, looked, count, &made);
    }
    if (start < end && !part->full) {
      if (count == part->lines) {
        part->full = true;
      } else {
        lines[count++] = Line{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end - start), 1, kNoEnd};
        looked = LookAt(data, part, lines, tags, sections, hashes, looked, count, &made);
      }
    }
#else
    const std::size_t end = part->end;
    for (std::size_t pos = part->begin; pos < end; ++count) {
      const WholeLine line = ScanWholeLine(data + pos, data + end);
      if (count == part->lines || (line.section && made == part->sections)) {
        part->full = true;
        break;
      }
      const unsigned ending = line.ending;
      const std::size_t length = static_cast<std::size_t>(line.stop - (data + pos));
      if (line.section) {
        std::string_view name;
        ParseSectionView(std::string_view(data + pos, length), &name);
        hashes[made] = NameHash(name);
        sections[made++] = static_cast<std::uint32_t>(part->firstLine + count);
      }
      lines[count] = Line{static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(length), 1, ending};
      tags[count] = line.key ? Tag{line.keyHash,
                                   static_cast<std::uint8_t>(line.valueStart < kFarValue ? line.valueStart : kFarValue)}
                             : Tag{0, 0};
      pos += length + EndLength(ending);
    }
#endif
    part->linesMade = count;
    part->sectionsMade = made;
  }

#if defined(__SSE2__)
  // The tags of lines [from, to) and the sections among them, as ScanLine tells them; returns
  // how far the lines were looked at (short of to where the sections had no more room).
  static std::size_t LookAt(const char* data, Part* part, const Line* lines, Tag* tags, std::uint32_t* sections,
                            std::uint32_t* hashes, std::size_t from, std::size_t to, std::size_t* made) {
    for (std::size_t i = from; i < to; ++i) {
      const char* const line = data + lines[i].offset;
      const char* const end = line + lines[i].length;
      Tag tag{0, 0};
      const char* at = line;
      while (at < end && IsBlank(*at)) ++at;
      if (at < end && *at == '[') {
        if (*made == part->sections) {
          part->full = true;
          return i;
        }
        std::string_view name;
        ParseSectionView(std::string_view(line, lines[i].length), &name);
        hashes[*made] = NameHash(name);
        sections[(*made)++] = static_cast<std::uint32_t>(part->firstLine + i);
      } else if (at < end && *at != ';') {
        if (const char* equals = FirstEquals(at, end)) {
          const char* keyEnd = equals;
          while (keyEnd > at && IsBlank(keyEnd[-1])) --keyEnd;
          const char* value = equals + 1;
          while (value < end && IsBlank(*value)) ++value;
          const std::size_t valueStart = static_cast<std::size_t>(value - line);
          tag = Tag{KeyHashInText(at, static_cast<std::size_t>(keyEnd - at), data + part->end),
                    static_cast<std::uint8_t>(valueStart < kFarValue ? valueStart : kFarValue)};
        }
      }
      tags[i] = tag;
    }
    return to;
  }
#endif
};

namespace {

// The room kept after a read for the changes to come, so that the first ones copy nothing (an
// added event takes some 15 lines and 250 bytes); untouched room costs no memory.
std::size_t TextRoom(std::size_t size) { return std::min<std::size_t>(64 * 1024, size / 64); }
std::size_t LineRoom(std::size_t lines) { return std::min<std::size_t>(1024, lines / 64); }

}  // namespace

void ProfileFile::SetPartedParseForTesting(std::size_t from, unsigned parts) {
  partsForTesting = parts;
  partedFromForTesting = from;
}

ProfileFile::ProfileFile(std::string text) {
  if (!text.empty()) {
    text_.Allocate(text.size() + TextRoom(text.size()) + kScanRoom, text.size());
    text_.Append(text.data(), text.size());
  }
  Parse(nullptr);
}

// Parses text_. read: the ranges counted as the text was read, if any.
void ProfileFile::Parse(Parts* read) {
  const std::size_t size = text_.size();
  if (size == 0) {
    RebuildIndex();
    return;
  }
  // The scan's loads reach past the text's end.
  text_.reserve(size + kScanRoom);
  char* const data = text_.data();
  std::memset(data + size, 0, kScanRoom);
  std::size_t start = 0;
  if (size >= 3 && std::memcmp(data, kByteOrderMark, 3) == 0) {
    bom_ = kByteOrderMark;
    start = 3;
    unused_ = 3;
  }
  Parts own;
  Parts* counted = read && read->size == size && !read->ranges.empty() ? read : &own;
  if (counted == &own) {
    own.Plan(size, PartsFor(size));
    ParseAtOnce(static_cast<unsigned>(own.ranges.size()),
                [&](unsigned k) { Parts::Count(data, &own.ranges[k], k == 0); });
  }
  std::vector<Parts::Part> parts = counted->Parted(data, start);
  std::vector<std::uint32_t> hashes;  // of the sections' names
  for (int attempt = 0;; ++attempt) {
    const std::size_t lines = parts.back().firstLine + parts.back().lines;
    const std::size_t sections = parts.back().firstSection + parts.back().sections;
    lines_.Allocate(lines + LineRoom(lines), lines);
    tags_.Allocate(lines + LineRoom(lines), lines);
    sections_.assign(sections, 0);
    hashes.assign(sections, 0);
    ParseAtOnce(static_cast<unsigned>(parts.size()), [&](unsigned k) {
      Parts::Part& part = parts[k];
      Prefault(lines_.data() + part.firstLine, part.lines * sizeof(Line));
      Prefault(tags_.data() + part.firstLine, part.lines * sizeof(Tag));
      Parts::ParsePart(data, &part, lines_.data() + part.firstLine, tags_.data() + part.firstLine,
                       sections_.data() + part.firstSection, hashes.data() + part.firstSection);
    });
    bool exact = true;
    for (const Parts::Part& part : parts) exact = exact && !part.full && part.linesMade == part.lines;
    if (exact || attempt > 0) break;
    // The counts missed a line (which they never should): parsed once more in one part, with
    // room for a line at every byte.
    Parts::Part whole;
    whole.begin = start;
    whole.end = size;
    whole.lines = size - start + 1;
    whole.sections = whole.lines;
    parts.assign(1, whole);
  }
  lines_.SetSize(parts.back().firstLine + parts.back().linesMade);
  tags_.SetSize(lines_.size());
  inPlace_ = lines_.size();
  // Each part's sections follow those of the part before.
  std::size_t sections = 0;
  for (const Parts::Part& part : parts) {
    if (part.firstSection != sections) {
      std::memmove(sections_.data() + sections, sections_.data() + part.firstSection,
                   part.sectionsMade * sizeof(std::uint32_t));
      std::memmove(hashes.data() + sections, hashes.data() + part.firstSection,
                   part.sectionsMade * sizeof(std::uint32_t));
    }
    sections += part.sectionsMade;
  }
  sections_.resize(sections);
  RebuildIndex(hashes.data());
}

// hashes: NameHash of each section's name, where known.
void ProfileFile::RebuildIndex(const std::uint32_t* hashes) {
  std::size_t slots = 16;
  while (slots < 2 * sections_.size()) slots *= 2;
  if (index_.capacity() < slots) {
    // Fresh memory, all of which is written: asked for in one call, as the parse's is.
    std::vector<std::uint32_t>().swap(index_);
    std::vector<std::uint8_t>().swap(indexTags_);
    index_.reserve(slots);
    indexTags_.reserve(slots);
    Prefault(index_.data(), slots * sizeof(std::uint32_t));
    Prefault(indexTags_.data(), slots);
  }
  index_.assign(slots, 0);
  indexTags_.assign(slots, 0);
  firsts_.assign(sections_.size(), 0);
  const std::size_t count = sections_.size();
  if (!hashes) {
    for (std::size_t i = 0; i < count; ++i) IndexSection(static_cast<std::uint32_t>(i), NameHash(SectionName(i)));
    return;
  }
  // The slots of the sections a little ahead are fetched while these are entered: most of the
  // time of a large index goes into waiting for its slots otherwise.
  constexpr std::size_t kAhead = 16;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const std::size_t slot = hashes[i + kAhead] & (slots - 1);
      __builtin_prefetch(index_.data() + slot, 1);
      __builtin_prefetch(indexTags_.data() + slot, 1);
    }
    IndexSection(static_cast<std::uint32_t>(i), hashes[i]);
  }
}

std::string_view ProfileFile::SectionName(std::size_t ordinal) const {
  std::string_view name;
  ParseSectionView(View(lines_[sections_[ordinal]]), &name);
  return name;
}

// Enters section ordinal, whose name has that hash, unless an earlier section of its name is
// there: only the first section of a name counts, a later one is never found.
void ProfileFile::IndexSection(std::uint32_t ordinal, std::uint32_t hash) {
  const std::size_t mask = index_.size() - 1;
  const std::uint8_t tag = static_cast<std::uint8_t>(hash >> 24);
  if (firsts_.size() < sections_.size()) firsts_.resize(sections_.size(), 0);
  for (std::size_t slot = hash & mask;; slot = (slot + 1) & mask) {
    if (index_[slot] == 0) {
      index_[slot] = ordinal + 1;
      indexTags_[slot] = tag;
      firsts_[ordinal] = 1;
      return;
    }
    if (indexTags_[slot] == tag && HeaderNames(View(lines_[sections_[index_[slot] - 1]]), SectionName(ordinal))) return;
  }
}

ProfileFile ProfileFile::Load(const std::string& path, bool* exists, std::string* refusal) {
  ProfileFile file;
  Parts parts;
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
    // A program that rewrites the file in place may be halfway when it is read: a read during
    // which the file changed is made again (a few times at most).
    for (int attempt = 0; why.empty(); ++attempt) {
      why = Parts::ReadText(fd, static_cast<std::size_t>(info.st_size), &file.text_, &parts);
      struct stat after {};
      if (attempt >= 3 || ::fstat(fd, &after) != 0 ||
          (after.st_size == info.st_size && static_cast<off_t>(file.text_.size()) == after.st_size &&
           after.st_mtim.tv_sec == info.st_mtim.tv_sec && after.st_mtim.tv_nsec == info.st_mtim.tv_nsec))
        break;
      info = after;
    }
    ::close(fd);
    if (!why.empty()) file.text_ = ProfileArray<char>();
    if (refusal) *refusal = why;
  } else if (errno != ENOENT && errno != ENOTDIR) {
    // A file that is there but cannot be read is no empty file: nothing may be written over it.
    found = true;
    if (refusal) *refusal = std::string("unreadable (") + std::strerror(errno) + ")";
  } else if (refusal) {
    refusal->clear();
  }
  if (exists) *exists = found;
  file.Parse(&parts);
  return file;
}

// Reads the file into text, from its start to its end; a text of expected bytes (the file's
// size) in parts at once, each counted on the way for the parse (parts). Returns why the file
// is not used, or nothing.
std::string ProfileFile::Parts::ReadText(int fd, std::size_t expected, ProfileArray<char>* text, Parts* parts) {
  // One byte beyond the room, for the read that finds the file's end.
  const std::size_t room = expected + TextRoom(expected) + kScanRoom + 1;
  if (text->capacity() < room)
    text->Allocate(room, expected);
  else
    text->clear();
  parts->ranges.clear();
  parts->size = 0;
  std::size_t have = 0;
  const unsigned count = PartsFor(expected);
  if (count > 1) {
    parts->Plan(expected, count);
    char* const data = text->data();
    ParseAtOnce(count, [&](unsigned k) {
      Range& range = parts->ranges[k];
      Read(fd, data, &range);
      if (!range.failed) Count(data, &range, k == 0);
    });
    bool read = true;
    for (const Range& range : parts->ranges) read = read && !range.failed;
    // A read that came short is made again from the start, at one go.
    if (read) have = expected;
  }
  text->SetSize(have);
  // Up to the file's end, also beyond the size it had (a file that grows while it is read).
  std::string why;
  for (;;) {
    if (text->capacity() - have <= kScanRoom) text->reserve(have + std::max<std::size_t>(have / 2, 4096) + kScanRoom);
    const ssize_t got = ::pread(fd, text->data() + have, text->capacity() - have - kScanRoom, static_cast<off_t>(have));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) why = std::string("unreadable (") + std::strerror(errno) + ")";
    if (got <= 0) break;
    have += static_cast<std::size_t>(got);
    text->SetSize(have);
    // A file that grows while it is read is held to the same limit.
    if (have > kMaxProfileFileSize) {
      why = "larger than 64 MB";
      break;
    }
  }
  if (parts->size != have) parts->ranges.clear();
  return why;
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
  bool written = WriteFileAtomically(
      path, [this](int fd) { return WriteTo(fd); }, &why, isBase, &lost, inode);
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

// The text as Text() gives it, from where its pieces lie: the lines that follow each other in
// the buffer with their ends (all of them after a read but the changed ones) go in one piece.
bool ProfileFile::WriteTo(int fd) const {
  PieceWriter writer(fd);
  if (!writer.Add(bom_.data(), bom_.size())) return false;
  const std::size_t count = lines_.size();
  std::size_t i = 0;
  if (inPlace_ > 0) {
    const Line& last = lines_[inPlace_ - 1];
    if (!writer.Add(text_.data() + lines_[0].offset, last.offset + Footprint(last) - lines_[0].offset)) return false;
    i = inPlace_;
  }
  while (i < count) {
    const Line& line = lines_[i];
    if (!line.endStored) {
      if (!writer.Add(text_.data() + line.offset, line.length) || !writer.Add(EndText(line.end), EndLength(line.end)))
        return false;
      ++i;
      continue;
    }
    const std::size_t from = line.offset;
    std::size_t to = from;
    do to += Footprint(lines_[i++]);
    while (i < count && lines_[i].offset == to && lines_[i].endStored);
    if (!writer.Add(text_.data() + from, to - from)) return false;
  }
  return writer.Flush();
}

std::size_t ProfileFile::Footprint(const Line& line) {
  return line.length + (line.endStored ? EndLength(line.end) : 0);
}

// A line's text goes to the end of the buffer, its line end after it.
ProfileFile::Line ProfileFile::Store(std::string_view text, unsigned end) {
  Line line{static_cast<std::uint32_t>(text_.size()), static_cast<std::uint32_t>(text.size()), 1, end};
  text_.Append(text.data(), text.size());
  text_.Append(EndText(end), EndLength(end));
  return line;
}

// A line end set apart from the line's text: the bytes after the text are no longer its end.
void ProfileFile::SetLineEnd(std::size_t i, unsigned end) {
  Line& line = lines_[i];
  if (line.end == end) return;
  inPlace_ = std::min(inPlace_, i);
  if (line.endStored) unused_ += EndLength(line.end);
  line.endStored = 0;
  line.end = end;
}

void ProfileFile::Replace(std::size_t i, std::string_view text) {
  unused_ += Footprint(lines_[i]);
  inPlace_ = std::min(inPlace_, i);
  lines_[i] = Store(text, lines_[i].end);
  tags_[i] = TagOf(text);
  PackIfWasteful();
}

// Copies the texts in use, each with its line end, to a new buffer once the unused ones make
// up a third of it.
void ProfileFile::PackIfWasteful() {
  if (unused_ < 4096 || unused_ * 3 < text_.size()) return;
  std::size_t size = 0;
  for (const Line& line : lines_) size += line.length + EndLength(line.end);
  ProfileArray<char> packed;
  packed.Allocate(size + TextRoom(size), size);
  for (Line& line : lines_) {
    const std::uint32_t offset = static_cast<std::uint32_t>(packed.size());
    packed.Append(text_.data() + line.offset, line.length);
    packed.Append(EndText(line.end), EndLength(line.end));
    line.offset = offset;
    line.endStored = 1;
  }
  text_.swap(packed);
  unused_ = 0;
  inPlace_ = lines_.size();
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
  if (!lines_.empty() && lines_.back().end == kNoEnd) SetLineEnd(lines_.size() - 1, LineEnd());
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
      IndexSection(static_cast<std::uint32_t>(sections_.size() - 1), NameHash(SectionName(sections_.size() - 1)));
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
  if (lines_[insertAt - 1].end == kNoEnd) SetLineEnd(insertAt - 1, end);
  Line added = Store(key + "=" + value, end);
  inPlace_ = std::min(inPlace_, insertAt);
  lines_.Insert(insertAt, added);
  tags_.Insert(insertAt, TagOf(View(added)));
  ShiftSectionsFrom(at + 1, 1);
}

void ProfileFile::RemoveKey(const std::string& section, const std::string& key) {
  int ordinal = FindSection(section);
  if (ordinal < 0) return;
  int keyLine = FindKey(static_cast<std::size_t>(ordinal), key);
  if (keyLine < 0) return;
  const std::size_t at = static_cast<std::size_t>(keyLine);
  unused_ += Footprint(lines_[at]);
  inPlace_ = std::min(inPlace_, at);
  lines_.Erase(at, at + 1);
  tags_.Erase(at, at + 1);
  // A line ended by a lone CR and an empty line ended by LF after it would read as one line
  // ended by CR LF: the empty line then ends in CR LF, so that both stay lines of their own.
  if (at < lines_.size() && lines_[at - 1].end == kCr && lines_[at].length == 0 && lines_[at].end == kLf)
    SetLineEnd(at, kCrLf);
  ShiftSectionsFrom(static_cast<std::size_t>(ordinal) + 1, -1);
}

void ProfileFile::RemoveSection(const std::string& section) {
  int ordinal = FindSection(section);
  if (ordinal < 0) return;
  const std::size_t at = static_cast<std::size_t>(ordinal);
  const std::size_t begin = sections_[at], end = SectionEnd(at);
  for (std::size_t i = begin; i < end; ++i) unused_ += Footprint(lines_[i]);
  inPlace_ = std::min(inPlace_, begin);
  lines_.Erase(begin, end);
  tags_.Erase(begin, end);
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
  ProfileArray<Line> kept;
  kept.reserve(lines_.size());
  std::vector<std::uint32_t> keptSections;
  keptSections.reserve(sections_.size());
  const std::size_t first = sections_.empty() ? lines_.size() : sections_[0];
  kept.Append(lines_.data(), first);
  for (std::size_t ordinal = 0; ordinal < sections_.size(); ++ordinal) {
    const std::size_t begin = sections_[ordinal], end = SectionEnd(ordinal);
    std::string_view found;
    ParseSectionView(View(lines_[begin]), &found);
    const std::string original(found);
    std::string name = original;
    if (!edit(&name)) {
      for (std::size_t i = begin; i < end; ++i) unused_ += Footprint(lines_[i]);
      continue;
    }
    keptSections.push_back(static_cast<std::uint32_t>(kept.size()));
    if (name != original) {
      unused_ += Footprint(lines_[begin]);
      const std::string header = RenamedHeader(View(lines_[begin]), name);
      kept.push_back(Store(header, lines_[begin].end));
    } else {
      kept.push_back(lines_[begin]);
    }
    kept.Append(lines_.data() + begin + 1, end - begin - 1);
  }
  lines_.swap(kept);
  inPlace_ = 0;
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
