// The program's own string table (as distinct from the text library's texts): strings by id,
// registered at start-up by res/.
#pragma once

#include "platform/win_types.h"

#include <cstddef>
#include <string>

void RegisterProgramString(UINT id, const char* text);
// Copies string id into buffer (at most size - 1 bytes, then a terminator) and returns the
// length copied; 0 and an empty buffer when there is no such string.
int LoadStringA(UINT id, char* buffer, int size);

// Text as the store holds it: UTF-8, or, in older files, Windows-1252 (one byte a character).

bool IsValidUtf8(const std::string& text);
// The length at most limit that ends between two characters of text: a UTF-8 text is cut
// before a character that would not fit whole, any other text at the byte. A text with at
// least one character that fits keeps it.
std::size_t TextCutLength(const std::string& text, std::size_t limit);
