/*
 * Passes the program's text calls on to the companion library and keeps the text last loaded in
 * one shared buffer.
 */
#include "core/text_library.h"

#include "companions/text_library/text_library.h"

#include <cstring>

char TextBuffer[512];

char* GetText(int id) {
  TextLibraryLoadText(id, TextBuffer);
  return TextBuffer;
}

char* StripAmpersand(char* text) {
  char* ampersand = std::strchr(text, '&');
  // The final + 1 moves the terminating NUL along with the rest.
  if (ampersand) std::memmove(ampersand, ampersand + 1, std::strlen(ampersand + 1) + 1);
  return text;
}

void OpenTextLibrary(std::uint32_t* state) { TextLibraryOpen(state); }

void SelectTextComponent(const char* component) { TextLibrarySelectComponent(component); }

int CountTextLines(const QFont& font, int id, int width) { return TextLibraryCountLines(font, id, width); }
