// The program's own string table (as distinct from the text library's texts): strings by id,
// registered at start-up by res/.
#pragma once

#include "platform/win_types.h"

void RegisterProgramString(UINT id, const char* text);
// Copies string id into buffer (at most size - 1 bytes, then a terminator) and returns the
// length copied; 0 and an empty buffer when there is no such string.
int LoadStringA(UINT id, char* buffer, int size);
