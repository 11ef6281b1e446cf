#include "platform/profile.h"

#include "platform/profile_file.h"

#include <cstring>
#include <mutex>
#include <sys/stat.h>
#include <unordered_map>

namespace {

constexpr char kEscape = '\x1D';


// What identifies one version of a file on disk. Our own writes replace the file by a new
// one (a rename), so they always change the inode; a change made in place by another program
// changes the size or the modification or change time.
struct FileVersion {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
  bool operator==(const FileVersion& o) const {
    return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
           modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
           changed.tv_nsec == o.changed.tv_nsec;
  }
};

bool StatFile(const std::string& path, FileVersion* version) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  version->device = info.st_dev;
  version->inode = info.st_ino;
  version->size = info.st_size;
  version->modified = info.st_mtim;
  version->changed = info.st_ctim;
  return true;
}

// The parsed content of one file: its lines, and an index of the first value of every key of
// the first section of every name, by lower-case names.
// Names hashed and compared without regard to case, so a lookup needs no lowered copy.
struct NameHash {
  std::size_t operator()(const std::string& name) const {
    std::size_t hash = 14695981039346656037ull;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c)) * 1099511628211ull;
    return hash;
  }
};
struct NameEqual {
  bool operator()(const std::string& a, const std::string& b) const { return NamesMatch(a, b); }
};
using KeyIndex = std::unordered_map<std::string, std::string, NameHash, NameEqual>;

struct ParsedFile {
  FileVersion version;
  bool exists = false;
  ProfileFile lines;
  std::unordered_map<std::string, KeyIndex, NameHash, NameEqual> index;
};

void BuildIndex(ParsedFile* parsed) {
  parsed->index.clear();
  KeyIndex* current = nullptr;
  std::string name, key, value;
  for (std::size_t i = 0; i < parsed->lines.LineCount(); ++i) {
    const std::string& line = parsed->lines.LineText(i);
    if (ParseSectionLine(line, &name)) {
      // Only the first section of a name counts; the keys of a later one are not seen.
      auto inserted = parsed->index.try_emplace(name);
      current = inserted.second ? &inserted.first->second : nullptr;
    } else if (current && ParseKeyLine(line, &key, &value, nullptr)) {
      current->emplace(key, value);
    }
  }
}

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, ParsedFile> files;
  long parses = 0;
  bool enabled = true;
  // A walk reads several keys of one section of one file in a row: the file and the section
  // found last are kept, valid while no parse or write has replaced the content since.
  unsigned long generation = 0;
  struct {
    unsigned long generation = ~0ul;
    const ParsedFile* file = nullptr;
    std::string section;
    const KeyIndex* keys = nullptr;
  } last;
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

// The parsed file, parsed again when the file on disk is not the version kept.
const ParsedFile& Current(Cache& cache, const std::string& path) {
  FileVersion version;
  bool exists = StatFile(path, &version);
  auto found = cache.files.find(path);
  if (cache.enabled && found != cache.files.end() && found->second.exists == exists &&
      (!exists || found->second.version == version))
    return found->second;
  ParsedFile& parsed = cache.files[path];
  parsed.lines = ProfileFile::Load(path, &parsed.exists);
  // The version is taken before the read: a change during the read shows at the next stat.
  parsed.version = version;
  if (!exists) parsed.exists = false;
  BuildIndex(&parsed);
  ++cache.parses;
  ++cache.generation;
  return parsed;
}

bool Lookup(const std::string& file, const std::string& section, const std::string& key, std::string* value) {
  Cache& cache = TheCache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  const ParsedFile& parsed = Current(cache, file);
  const KeyIndex* keys = nullptr;
  if (cache.last.generation == cache.generation && cache.last.file == &parsed && NamesMatch(cache.last.section, section)) {
    keys = cache.last.keys;
  } else {
    auto sectionIt = parsed.index.find(section);
    keys = sectionIt == parsed.index.end() ? nullptr : &sectionIt->second;
    cache.last.generation = cache.generation;
    cache.last.file = &parsed;
    cache.last.section = section;
    cache.last.keys = keys;
  }
  if (!keys) return false;
  auto keyIt = keys->find(key);
  if (keyIt == keys->end()) return false;
  *value = keyIt->second;
  return true;
}

}  // namespace

std::string EncodeProfileValue(const std::string& value) {
  if (value.find_first_of(std::string("\r\n") + kEscape) == std::string::npos) return value;
  std::string encoded;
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
  return encoded;
}

std::string DecodeProfileValue(const std::string& stored) {
  if (stored.find(kEscape) == std::string::npos) return stored;
  std::string decoded;
  decoded.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size(); ++i) {
    char c = stored[i];
    if (c == kEscape && i + 1 < stored.size()) {
      char next = stored[i + 1];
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

DWORD CopyTextCut(const std::string& text, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::size_t length = std::min<std::size_t>(text.size(), size - 1);
  if (length < text.size()) {
    // Never end inside a UTF-8 sequence: back up over continuation bytes to the lead byte.
    std::size_t cut = length;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    length = cut;
  }
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  // A NUL inside the value ends the text as the caller sees it.
  return static_cast<DWORD>(std::strlen(buffer));
}

std::string ReadProfileString(const std::string& file, const std::string& section, const std::string& key,
                              const std::string& defaultValue) {
  std::string value;
  if (!Lookup(file, section, key, &value)) return defaultValue;
  return DecodeProfileValue(value);
}

int ParseProfileInt(const std::string& value, int defaultValue) {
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
  std::string value;
  if (!section || !key || !file || !Lookup(file, section, key, &value)) return static_cast<UINT>(defaultValue);
  return static_cast<UINT>(ParseProfileInt(value, defaultValue));
}

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* file) {
  std::string fallback = defaultValue ? defaultValue : "";
  std::string value = (section && key && file) ? ReadProfileString(file, section, key, fallback) : fallback;
  return CopyTextCut(value, buffer, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file) {
  if (!section || !file) return FALSE;
  Cache& cache = TheCache();
  std::string reason;
  {
    std::lock_guard<std::mutex> lock(cache.mutex);
    ParsedFile updated = Current(cache, file);
    if (!key)
      updated.lines.RemoveSection(section);
    else if (!value)
      updated.lines.RemoveKey(section, key);
    else
      updated.lines.Set(section, key, EncodeProfileValue(value));
    if (updated.lines.Save(file, &reason)) {
      updated.exists = StatFile(file, &updated.version);
      BuildIndex(&updated);
      cache.files[file] = std::move(updated);
      ++cache.generation;
      return TRUE;
    }
  }
  return FALSE;
}

// Writes go through at once for now; the batch only marks the operation's bounds.
ProfileWriteBatch::ProfileWriteBatch() = default;
ProfileWriteBatch::~ProfileWriteBatch() = default;

long ProfileParseCount() {
  std::lock_guard<std::mutex> lock(TheCache().mutex);
  return TheCache().parses;
}

void SetProfileCacheEnabled(bool enabled) {
  std::lock_guard<std::mutex> lock(TheCache().mutex);
  TheCache().enabled = enabled;
}
