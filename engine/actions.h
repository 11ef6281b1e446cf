// What a due event does: start its program, start the message program with its number, or
// ask for a suspend, which a one-minute countdown confirms.
#pragma once

#include "platform/timebase.h"
#include "platform/win_types.h"

extern DWORD SuspendConfirmed;     // set by the countdown's timer when a minute has passed
extern TimeValue* CountdownStart;  // the countdown dialog's opening moment, while it lives
extern TimeValue* CountdownEnd;    // the moment its timer fired

// Performs event n's action when status is 1. text is the event's "commandline" in a buffer
// of 256 bytes; action 2 overwrites it with the message program's line. Returns 1 when the
// event asks for a suspend (action 3, not during a catch-up), else 0.
int PerformAction(int n, int action, int status, char* text, int catchUp);

// Formats the message program's line for event n into buffer (size bytes). Returns false,
// leaving the buffer empty, when the line would not fit.
bool FormatMessageProgramLine(char* buffer, std::size_t size, const char* programDir, int n);

// After a walk that asked for a suspend: hand it to the fast-suspend program, or run the
// countdown and, when it ran out, set the main window's timer 5.
void StartSuspend();
