// One profile file held as its lines, for the profile functions and for callers that change
// whole sections at once (the planner library). Every byte of a line is kept as it was read.
//
// The text is held once: each line is a place in one buffer, and an index finds the first
// section of every name, so a lookup, a change of one value and a rename cost no walk over the
// file. Beside each line a one-byte hash of its key (0 for a line that is not a key line) and
// where its value begins let a key's lookup pass over the other lines of its section without
// looking at their text. A changed line's new text goes to the end of the buffer; the buffer is
// packed again when the texts no longer used would make up a third of it.
//
// A large file is read straight into the buffer and parsed in a few parts at once, each part's
// lines written to its own place in the one array of lines. The buffer and the lines keep some
// room after a read, so that the first changes copy neither, and a write takes the lines from
// where they lie instead of building the whole text.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace profile_memory {

// Room of bytes bytes: from the heap when small, else pages of its own (*paged), of which the
// first dense are about to be written in full and may come as large pages. Throws bad_alloc.
void* Take(std::size_t bytes, std::size_t dense, bool* paged);
// The same room grown or shrunk to bytes, its first used bytes kept.
void* Resize(void* data, std::size_t used, std::size_t bytes, std::size_t newBytes, bool* paged);
void Give(void* data, std::size_t bytes, bool paged);

}  // namespace profile_memory

// An array of plain values for the parse: its room is taken without writing to it, and large
// arrays grow without a copy where the system can move their pages.
template <typename T>
class ProfileArray {
  static_assert(std::is_trivially_copyable<T>::value, "the values are moved as bytes");

public:
  ProfileArray() = default;
  ProfileArray(const ProfileArray& other) { Append(other.data_, other.size_); }
  ProfileArray(ProfileArray&& other) noexcept { swap(other); }
  ProfileArray& operator=(ProfileArray other) noexcept {
    swap(other);
    return *this;
  }
  ~ProfileArray() {
    if (data_) profile_memory::Give(data_, capacity_ * sizeof(T), paged_);
  }
  void swap(ProfileArray& other) noexcept {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
    std::swap(paged_, other.paged_);
  }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  bool empty() const { return size_ == 0; }
  T* data() { return data_; }
  const T* data() const { return data_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }
  T& back() { return data_[size_ - 1]; }
  const T& back() const { return data_[size_ - 1]; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }

  // Empty, with room for capacity values, the first dense of which are about to be written.
  void Allocate(std::size_t capacity, std::size_t dense) {
    ProfileArray fresh;
    if (capacity > 0)
      fresh.data_ = static_cast<T*>(profile_memory::Take(capacity * sizeof(T), dense * sizeof(T), &fresh.paged_));
    fresh.capacity_ = capacity;
    swap(fresh);
  }
  // The first size values (at most the capacity), as they were written into data().
  void SetSize(std::size_t size) { size_ = size; }
  void reserve(std::size_t capacity) {
    if (capacity > capacity_) Regrow(capacity);
  }
  void clear() { size_ = 0; }
  void push_back(T value) {
    if (size_ == capacity_) Regrow(Next(size_ + 1));
    data_[size_++] = value;
  }
  void Append(const T* values, std::size_t count) {
    if (count > capacity_ - size_) Regrow(Next(size_ + count));
    if (count > 0) std::memcpy(static_cast<void*>(data_ + size_), values, count * sizeof(T));
    size_ += count;
  }
  void Insert(std::size_t at, T value) {
    if (size_ == capacity_) Regrow(Next(size_ + 1));
    std::memmove(static_cast<void*>(data_ + at + 1), data_ + at, (size_ - at) * sizeof(T));
    data_[at] = value;
    ++size_;
  }
  void Erase(std::size_t begin, std::size_t end) {
    std::memmove(static_cast<void*>(data_ + begin), data_ + end, (size_ - end) * sizeof(T));
    size_ -= end - begin;
  }

private:
  std::size_t Next(std::size_t needed) const { return std::max(needed, capacity_ + capacity_ / 2 + 16); }
  void Regrow(std::size_t capacity) {
    data_ = static_cast<T*>(
        profile_memory::Resize(data_, size_ * sizeof(T), capacity_ * sizeof(T), capacity * sizeof(T), &paged_));
    capacity_ = capacity;
  }

  T* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
  bool paged_ = false;
};

// The largest file read: anything larger is not a file of this kind (64 MB hold some 300,000
// events).
constexpr std::size_t kMaxProfileFileSize = 64u * 1024u * 1024u;

class ProfileFile {
public:
  // Parses text; never fails. A line ends at CR LF, at LF or at CR alone, and keeps its own
  // line end; a line's text holds neither CR nor LF. Lines added take the file's first line end.
  explicit ProfileFile(std::string text = std::string());

  // Reads the file; a missing or unreadable file gives an empty profile. Sets *exists. Only a
  // regular file of at most kMaxProfileFileSize bytes is read: anything else (a FIFO, a
  // device, a folder, a huge file) gives an empty profile and *refusal says why.
  static ProfileFile Load(const std::string& path, bool* exists = nullptr, std::string* refusal = nullptr);

  // Writes the whole file atomically (temporary file, flush, rename over the old one,
  // keeping its permissions). A symbolic link is written through: the temporary file lies
  // beside the link's target and is renamed onto it, so the link stays. Returns false and the
  // reason when it could not be written.
  //
  // isBase, when given, tells whether the file at a path is still the one the new text was
  // based on. It is asked about the file once the new text is on disk; then the new file is
  // exchanged with the old one in one step and asked about the file it displaced, which is put
  // back when another program saved it meanwhile. A no gives up the write (*overtaken is set,
  // nobody is told), so that the caller can base its change on the file as it is now.
  // *inode is the new file's inode number, for the caller to tell its own file from one saved
  // over it right after.
  bool Save(const std::string& path, std::string* reason = nullptr,
            const std::function<bool(const std::string& file)>& isBase = {}, bool* overtaken = nullptr,
            unsigned long* inode = nullptr) const;

  // The raw value text of the first matching key of the first matching section.
  bool Find(const std::string& section, const std::string& key, std::string* value) const;
  // The same without a copy; the view lasts until the next change.
  bool FindView(std::string_view section, std::string_view key, std::string_view* value) const;

  // The same in two steps, for readers of several keys of one section: the section's number
  // (-1 for none) and a key of the section of that number.
  // hint: a number the section may have (a walk asks for the sections in file order), tried
  // before the index.
  int SectionOrdinal(std::string_view section, int hint = -1) const;
  // Whether the section of that number is the one SectionOrdinal(section) finds.
  bool SectionIs(int ordinal, std::string_view section) const;
  bool FindInSection(int ordinal, std::string_view key, std::string_view* value) const;
  // Several integer keys of the section of that number in one pass over its lines (at most 32):
  // values[i] is what ParseProfileIntView of key i's value gives with defaults[i], or defaults[i]
  // where the key is missing, and bit i of the mask returned is set where key i gave its default
  // (missing, or an empty value). The keys of plain are looked for by their hashes (KeyOfHash):
  // bit i of keysOfHash[h] is set when key i has hash h (keysOfHash[0] is 0); the others of
  // wanted one by one; a key not in wanted gives its default.
  std::uint32_t FindIntsInSection(int ordinal, const std::string_view* keys, const std::uint32_t* keysOfHash,
                                  std::uint32_t plain, std::uint32_t wanted, std::size_t count, const int* defaults,
                                  int* values) const;
  // Whether key is found by the hash of its name (a name without blanks at its ends, without
  // "=", not starting with ";" or "["), and that hash.
  static bool KeyOfHash(std::string_view key, std::uint8_t* hash);

  void Set(const std::string& section, const std::string& key, const std::string& value);
  void RemoveKey(const std::string& section, const std::string& key);
  void RemoveSection(const std::string& section);
  bool HasSection(const std::string& section) const;
  std::vector<std::string> SectionNames() const;
  // The lines of the first section of that name below its header, as they are (each ended by
  // "\n"), without the key lines of leaveOut; empty for no such section.
  std::string SectionLines(std::string_view section, std::string_view leaveOut = {}) const;
  // One pass over every section in file order: edit is given the section's name and may
  // change it (the section is renamed) or return false (the section and its lines go).
  void EditSections(const std::function<bool(std::string* name)>& edit);

  std::string Text() const;

  std::size_t LineCount() const { return lines_.size(); }
  std::size_t SectionCount() const { return sections_.size(); }
  // The line's text without its line end.
  std::string LineText(std::size_t i) const { return std::string(View(lines_[i])); }

  // Texts of at least from bytes are parsed in parts at once, in parts as many as the machine
  // gives (parts 0) or exactly parts; from 0 gives back the usual choice. For tests.
  static void SetPartedParseForTesting(std::size_t from, unsigned parts);

private:
  struct Line {
    std::uint32_t offset;
    std::uint32_t length : 29;
    std::uint32_t endStored : 1;  // the line's end follows its text in the buffer
    std::uint32_t end : 2;        // 0 none, 1 "\n", 2 "\r\n", 3 "\r"
  };
  // What a lookup needs to know of a line without its text: the hash of its key (KeyHash, 0
  // for a line that is not a key line) and where its value begins (kFarValue: 255 or more).
  struct Tag {
    std::uint8_t key;
    std::uint8_t value;
  };
  static constexpr std::uint8_t kFarValue = 255;
  struct Parts;
  std::string_view View(const Line& line) const { return std::string_view(text_.data() + line.offset, line.length); }
  static std::size_t Footprint(const Line& line);
  static Tag TagOf(std::string_view text);
  void Parse(Parts* read);
  bool WriteTo(int fd) const;
  void SetLineEnd(std::size_t i, unsigned end);
  Line Store(std::string_view text, unsigned end);
  void Replace(std::size_t i, std::string_view text);
  void PackIfWasteful();
  int FindSection(std::string_view section) const;
  std::size_t SectionEnd(std::size_t ordinal) const;
  int FindKey(std::size_t ordinal, std::string_view key) const;
  std::string_view ValueOf(std::size_t line) const;
  int IntOf(std::size_t line, int defaultValue, bool* empty) const;
  unsigned LineEnd() const;
  void EnsureLastLineEnded();
  void RebuildIndex(const std::uint32_t* hashes = nullptr);
  void IndexSection(std::uint32_t ordinal, std::uint32_t hash);
  std::string_view SectionName(std::size_t ordinal) const;
  void ShiftSectionsFrom(std::size_t ordinal, long by);

  std::string bom_;
  ProfileArray<char> text_;  // every line's text (most with their line ends), and texts no longer used
  std::size_t unused_ = 0;   // bytes of text_ no line uses
  // The first lines, which lie one after another in text_ with their line ends (all of them
  // after a read): a write takes them in one piece.
  std::size_t inPlace_ = 0;
  ProfileArray<Line> lines_;
  ProfileArray<Tag> tags_;               // TagOf each line
  std::vector<std::uint32_t> sections_;  // the line of each section's header, in file order
  // The first section of each name: open addressing on the hash of the name in lower case,
  // each slot the section's number + 1 (0: free); at most half of the slots are used.
  std::vector<std::uint32_t> index_;
  // Beside each slot the top byte of the hash of its section's name, so that a lookup looks at
  // the names of few other sections.
  std::vector<std::uint8_t> indexTags_;
  std::vector<std::uint8_t> firsts_;  // 1 for each section that is the first of its name
};

// The file that a read or write of path reaches, symbolic links followed; empty when a link on
// the way is not to be followed: one made by another user, or in a folder where another user
// could have made it.
std::string FollowTrustedLinks(const std::string& path);

// The bytes the profile files hold in pages of their own, beside the heap: the room of their
// large texts and lines. For the measures of the memory the parse keeps.
std::size_t ProfileFilePagedBytes();

// Tells the write observer (SetProfileWriteObserver) the result of a write.
void ReportProfileWrite(const std::string& path, bool written, const std::string& reason);

// Parsing helpers shared with the reader.
bool ParseSectionLine(const std::string& line, std::string* name);
bool ParseKeyLine(const std::string& line, std::string* key, std::string* value, std::size_t* valueStart);
bool ParseSectionView(std::string_view line, std::string_view* name);
bool ParseKeyView(std::string_view line, std::string_view* key, std::string_view* value, std::size_t* valueStart);
bool NamesMatch(std::string_view a, std::string_view b);
