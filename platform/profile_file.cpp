#include "platform/profile_file.h"

#include "platform/profile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string Trim(const std::string& text) {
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

// The end for a last line that had none. A line that ends in a lone CR keeps it as part of
// its text: "\n" alone after it would make a CRLF of it and change the line's value.
std::string EndFor(const std::string& text, const std::string& usual) {
  return !text.empty() && text.back() == '\r' ? "\r\n" : usual;
}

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

}  // namespace

bool NamesMatch(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool ParseSectionLine(const std::string& line, std::string* name) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size() || line[i] != '[') return false;
  std::size_t close = line.find(']', i + 1);
  // A section line without its "]" names the rest of the line.
  *name = Trim(line.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1));
  return true;
}

bool ParseKeyLine(const std::string& line, std::string* key, std::string* value, std::size_t* valueStart) {
  std::size_t i = 0;
  while (i < line.size() && IsBlank(line[i])) ++i;
  if (i >= line.size() || line[i] == ';' || line[i] == '[') return false;
  std::size_t equals = line.find('=', i);
  if (equals == std::string::npos) return false;
  *key = Trim(line.substr(i, equals - i));
  std::size_t start = equals + 1;
  while (start < line.size() && IsBlank(line[start])) ++start;
  std::size_t end = line.size();
  while (end > start && IsBlank(line[end - 1])) --end;
  *value = line.substr(start, end - start);
  if (valueStart) *valueStart = start;
  return true;
}

ProfileFile::ProfileFile(std::string text) {
  std::size_t pos = 0;
  if (text.compare(0, 3, kByteOrderMark) == 0) {
    bom_ = kByteOrderMark;
    pos = 3;
  }
  while (pos < text.size()) {
    std::size_t newline = text.find('\n', pos);
    Line line;
    if (newline == std::string::npos) {
      line.text = text.substr(pos);
      pos = text.size();
    } else {
      line.text = text.substr(pos, newline - pos);
      line.end = "\n";
      pos = newline + 1;
    }
    if (!line.end.empty() && !line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      line.end = "\r\n";
    }
    lines_.push_back(std::move(line));
  }
}

ProfileFile ProfileFile::Load(const std::string& path, bool* exists) {
  std::string text;
  bool found = false;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    found = true;
    char chunk[65536];
    for (;;) {
      ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      text.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
  }
  if (exists) *exists = found;
  return ProfileFile(std::move(text));
}

namespace {

std::atomic<ProfileWriteObserver> writeObserver{nullptr};

bool Report(const std::string& path, bool written, const std::string& reason) {
  if (ProfileWriteObserver observer = writeObserver.load()) observer(path, written, reason);
  return written;
}

}  // namespace

void SetProfileWriteObserver(ProfileWriteObserver observer) { writeObserver = observer; }

bool ProfileFile::Save(const std::string& path, std::string* reason) const {
  std::string why;
  bool written = WriteFileAtomically(path, &why);
  if (reason) *reason = why;
  return Report(path, written, why);
}

bool ProfileFile::WriteFileAtomically(const std::string& path, std::string* reason) const {
  // The new file replaces the old one by a rename, which the folder's rights allow even where
  // the file itself is read-only; a file its owner made read-only is kept as it is.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  RemoveStaleTemporaries(Folder(path), BaseName(path));
  std::string pattern = Folder(path) + "/." + BaseName(path) + ".tmp.XXXXXX";
  int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) {
    if (reason) *reason = std::strerror(errno);
    return false;
  }
  struct stat old {};
  mode_t mode = 0644;
  if (::stat(path.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  ::fchmod(fd, mode);
  bool ok = WriteAll(fd, Text()) && ::fsync(fd) == 0;
  int error = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errno;
  }
  if (ok && ::rename(pattern.c_str(), path.c_str()) != 0) {
    ok = false;
    error = errno;
  }
  if (!ok) {
    ::unlink(pattern.c_str());
    if (reason) *reason = std::strerror(error);
  }
  return ok;
}

std::string ProfileFile::Text() const {
  std::string text = bom_;
  for (const Line& line : lines_) {
    text += line.text;
    text += line.end;
  }
  return text;
}

int ProfileFile::FindSection(const std::string& section) const {
  std::string name;
  for (std::size_t i = 0; i < lines_.size(); ++i)
    if (ParseSectionLine(lines_[i].text, &name) && NamesMatch(name, section)) return static_cast<int>(i);
  return -1;
}

int ProfileFile::SectionEnd(int sectionLine) const {
  std::string name;
  std::size_t i = static_cast<std::size_t>(sectionLine) + 1;
  while (i < lines_.size() && !ParseSectionLine(lines_[i].text, &name)) ++i;
  return static_cast<int>(i);
}

int ProfileFile::FindKey(int sectionLine, const std::string& key) const {
  std::string name, value;
  int end = SectionEnd(sectionLine);
  for (int i = sectionLine + 1; i < end; ++i)
    if (ParseKeyLine(lines_[i].text, &name, &value, nullptr) && NamesMatch(name, key)) return i;
  return -1;
}

bool ProfileFile::Find(const std::string& section, const std::string& key, std::string* value) const {
  int sectionLine = FindSection(section);
  if (sectionLine < 0) return false;
  int keyLine = FindKey(sectionLine, key);
  if (keyLine < 0) return false;
  std::string name;
  ParseKeyLine(lines_[keyLine].text, &name, value, nullptr);
  return true;
}

bool ProfileFile::HasSection(const std::string& section) const { return FindSection(section) >= 0; }

std::vector<std::string> ProfileFile::SectionNames() const {
  std::vector<std::string> names;
  std::string name;
  for (const Line& line : lines_)
    if (ParseSectionLine(line.text, &name)) names.push_back(name);
  return names;
}

std::string ProfileFile::LineEnd() const {
  for (const Line& line : lines_)
    if (!line.end.empty()) return line.end;
  return "\n";
}

void ProfileFile::EnsureLastLineEnded() {
  if (!lines_.empty() && lines_.back().end.empty()) lines_.back().end = EndFor(lines_.back().text, LineEnd());
}

void ProfileFile::Set(const std::string& section, const std::string& key, const std::string& value) {
  int sectionLine = FindSection(section);
  if (sectionLine < 0) {
    EnsureLastLineEnded();
    std::string end = LineEnd();
    lines_.push_back({"[" + section + "]", end});
    lines_.push_back({key + "=" + value, end});
    return;
  }
  int keyLine = FindKey(sectionLine, key);
  if (keyLine >= 0) {
    std::string name, old;
    std::size_t start = 0;
    ParseKeyLine(lines_[keyLine].text, &name, &old, &start);
    lines_[keyLine].text = lines_[keyLine].text.substr(0, start) + value;
    return;
  }
  // A new key goes after the last non-blank line of its section.
  int insertAt = SectionEnd(sectionLine);
  while (insertAt - 1 > sectionLine && Trim(lines_[insertAt - 1].text).empty()) --insertAt;
  std::string end = LineEnd();
  if (lines_[insertAt - 1].end.empty()) lines_[insertAt - 1].end = EndFor(lines_[insertAt - 1].text, end);
  lines_.insert(lines_.begin() + insertAt, Line{key + "=" + value, end});
}

void ProfileFile::RemoveKey(const std::string& section, const std::string& key) {
  int sectionLine = FindSection(section);
  if (sectionLine < 0) return;
  int keyLine = FindKey(sectionLine, key);
  if (keyLine >= 0) lines_.erase(lines_.begin() + keyLine);
}

void ProfileFile::RemoveSection(const std::string& section) {
  int sectionLine = FindSection(section);
  if (sectionLine < 0) return;
  lines_.erase(lines_.begin() + sectionLine, lines_.begin() + SectionEnd(sectionLine));
}

bool ProfileFile::RenameSection(const std::string& from, const std::string& to) {
  int sectionLine = FindSection(from);
  if (sectionLine < 0) return false;
  std::string& text = lines_[sectionLine].text;
  std::size_t open = text.find('[');
  std::size_t close = text.find(']', open + 1);
  text = text.substr(0, open + 1) + to + (close == std::string::npos ? std::string("]") : text.substr(close));
  return true;
}
