// The program's own string table (as distinct from the text library's texts): strings by id,
// registered at start-up by res/.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

void RegisterProgramString(UINT id, const char* text);
// Copies string id into buffer (at most size - 1 bytes, then a terminator) and returns the
// length copied; 0 and an empty buffer when there is no such string.
int LoadStringA(UINT id, char* buffer, int size);

// Text as the store holds it: UTF-8, or, in older files, Windows-1252 (one byte a character).
// Inline, so that the file's readers link without the rest of the layer.
inline bool IsValidUtf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    // Most texts are ASCII: eight bytes at a time while none has its top bit set.
    std::uint64_t word;
    if (size - i >= 8 && (std::memcpy(&word, bytes + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned long code = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
    } else {
      return false;
    }
    if (size - i < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // Over-long forms, surrogates and code points past U+10FFFF are no UTF-8.
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
        (code >= 0xD800 && code <= 0xDFFF))
      return false;
    i += length;
  }
  return true;
}

// Where the UTF-8 character that byte at belongs to starts: at itself, or, when at is a
// continuation byte (10xxxxxx), the byte before the run of them. A cut at the result never
// splits a character. text holds at least at + 1 bytes.
inline std::size_t Utf8CharacterStart(const char* text, std::size_t at) {
  while (at > 0 && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
  return at;
}

// The length at most limit that ends between two characters of text: a UTF-8 text is cut
// before a character that would not fit whole, any other text at the byte. A text with at
// least one character that fits keeps it.
inline std::size_t TextCutLength(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  if (!IsValidUtf8(text)) return limit;
  return Utf8CharacterStart(text.data(), limit);
}
