// The program's side of the text library: every text of its windows comes by id.
#pragma once

#include <cstdint>

class QFont;

// One process-wide buffer: each GetText overwrites the text of the call before.
extern char TextBuffer[512];

// Copies text id into TextBuffer and returns TextBuffer.
char* GetText(int id);

// Removes the first '&' of text in place and returns text.
char* StripAmpersand(char* text);

// Start-up calls into the library, in this order.
void OpenTextLibrary(std::uint32_t* state);
void SelectTextComponent(const char* component);

// Lines that text id takes wrapped to width pixels in font.
int CountTextLines(const QFont& font, int id, int width);
