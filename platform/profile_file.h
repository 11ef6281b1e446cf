// One profile file held as its lines, for the profile functions and for callers that change
// whole sections at once (the planner library). Every byte of a line is kept as it was read.
#pragma once

#include <string>
#include <vector>

class ProfileFile {
public:
  // Parses text; never fails. Lines keep their own line ends.
  explicit ProfileFile(std::string text = std::string());

  // Reads the file; a missing or unreadable file gives an empty profile. Sets *exists.
  static ProfileFile Load(const std::string& path, bool* exists = nullptr);

  // Writes the whole file atomically (temporary file, flush, rename over the old one,
  // keeping its permissions). Returns false and the reason when it could not be written.
  bool Save(const std::string& path, std::string* reason = nullptr) const;

  // The raw value text of the first matching key of the first matching section.
  bool Find(const std::string& section, const std::string& key, std::string* value) const;

  void Set(const std::string& section, const std::string& key, const std::string& value);
  void RemoveKey(const std::string& section, const std::string& key);
  void RemoveSection(const std::string& section);
  // Renames the first section called from; returns false when there is none.
  bool RenameSection(const std::string& from, const std::string& to);
  bool HasSection(const std::string& section) const;
  std::vector<std::string> SectionNames() const;

  std::string Text() const;

  std::size_t LineCount() const { return lines_.size(); }
  // The line's text without its line end.
  const std::string& LineText(std::size_t i) const { return lines_[i].text; }

private:
  bool WriteFileAtomically(const std::string& path, std::string* reason) const;
  struct Line {
    std::string text;  // without its line end
    std::string end;   // "\r\n", "\n" or "" for a last line without one
  };
  int FindSection(const std::string& section) const;
  int SectionEnd(int sectionLine) const;
  int FindKey(int sectionLine, const std::string& key) const;
  std::string LineEnd() const;
  void EnsureLastLineEnded();

  std::string bom_;
  std::vector<Line> lines_;
};

// Parsing helpers shared with the reader.
bool ParseSectionLine(const std::string& line, std::string* name);
bool ParseKeyLine(const std::string& line, std::string* key, std::string* value, std::size_t* valueStart);
bool NamesMatch(const std::string& a, const std::string& b);
