// One profile file held as its lines, for the profile functions and for callers that change
// whole sections at once (the planner library). Every byte of a line is kept as it was read.
//
// The text is held once: each line is a place in one buffer, and an index finds the first
// section of every name, so a lookup, a change of one value and a rename cost no walk over the
// file. Beside each line a one-byte hash of its key (0 for a line that is not a key line) and
// where its value begins let a key's lookup pass over the other lines of its section without
// looking at their text. A changed line's new text goes to the end of the buffer; the buffer is
// packed again when the texts no longer used would make up a third of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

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

private:
  struct Line {
    std::uint32_t offset;
    std::uint32_t length : 30;
    std::uint32_t end : 2;  // 0 none, 1 "\n", 2 "\r\n", 3 "\r"
  };
  // What a lookup needs to know of a line without its text: the hash of its key (KeyHash, 0
  // for a line that is not a key line) and where its value begins (kFarValue: 255 or more).
  struct Tag {
    std::uint8_t key;
    std::uint8_t value;
  };
  static constexpr std::uint8_t kFarValue = 255;
  std::string_view View(const Line& line) const { return std::string_view(text_.data() + line.offset, line.length); }
  static Tag TagOf(std::string_view text);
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
  void RebuildIndex();
  void IndexSection(std::uint32_t ordinal);
  std::string_view SectionName(std::size_t ordinal) const;
  void ShiftSectionsFrom(std::size_t ordinal, long by);

  std::string bom_;
  std::string text_;        // every line's text, and the texts lines no longer use
  std::size_t unused_ = 0;  // bytes of text_ no line uses
  std::vector<Line> lines_;
  std::vector<Tag> tags_;                // TagOf each line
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

// Tells the write observer (SetProfileWriteObserver) the result of a write.
void ReportProfileWrite(const std::string& path, bool written, const std::string& reason);

// Parsing helpers shared with the reader.
bool ParseSectionLine(const std::string& line, std::string* name);
bool ParseKeyLine(const std::string& line, std::string* key, std::string* value, std::size_t* valueStart);
bool ParseSectionView(std::string_view line, std::string_view* name);
bool ParseKeyView(std::string_view line, std::string_view* key, std::string_view* value, std::size_t* valueStart);
bool NamesMatch(std::string_view a, std::string_view b);
