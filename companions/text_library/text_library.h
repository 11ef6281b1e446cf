// The numbered texts of the scheduler's windows, in English, and the library's four entry
// points. The program reaches them only through app/text_library.
#pragma once

#include <cstdint>

class QFont;

// Entry 12: prepares the library; leaves 0 in *state.
void TextLibraryOpen(std::uint32_t* state);
// Entry 17: names the component whose texts are asked for ("SCHE").
void TextLibrarySelectComponent(const char* component);
// Entry 13: copies text id into buffer (zero-terminated, at most 511 characters); an unknown
// id gives an empty text.
void TextLibraryLoadText(int id, char* buffer);
// Entry 5: the number of lines that text id takes when wrapped at word boundaries to width
// pixels in the given font. A word wider than the width takes a line of its own.
int TextLibraryCountLines(const QFont& font, int id, int width);

// The text of id, or nullptr when the library has none.
const char* TextLibraryLookup(int id);
