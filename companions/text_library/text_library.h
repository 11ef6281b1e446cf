// The numbered texts of the scheduler's windows, in English, and the library's four entry
// points. The program reaches them only through core/text_library. Each text comes in the
// user's language where the program has installed a translation of the context
// kTextLibraryContext (Qt's lupdate finds the texts; the id is each one's disambiguation).
#pragma once

#include <cstdint>
#include <vector>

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

// The text of id as shown (translated where a translation is installed), or nullptr when the
// library has none. The text stays valid until the next lookup of the same id.
const char* TextLibraryLookup(int id);

extern const char* const kTextLibraryContext;
// The English of id, the translations' source; nullptr when the library has none.
const char* TextLibraryEnglish(int id);
// Every id the library has, in its order.
std::vector<int> TextLibraryIds();
