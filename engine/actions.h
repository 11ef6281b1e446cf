// What a due event does: start its program, start the message program with its number, or
// ask for a suspend, which a one-minute countdown confirms.
#pragma once

#include "core/messages.h"
#include "platform/timebase.h"
#include "platform/win_types.h"

#include <string>

// The longest command line that is started: the editor's limit and the buffer the dispatcher
// reads it into, 255 bytes.
constexpr std::size_t kCommandLineLimit = 255;

// Performs event n's action when status is 1. text is the event's "commandline" in a buffer
// of 256 bytes, as the dispatcher read it (cut to 255 bytes); the stored line is checked
// before it is started. Returns 1 when the event asks for a suspend (kSuspendComputer, not
// during a catch-up), else 0.
int PerformAction(int n, int action, int status, char* text, int catchUp);
// The same for an enabled event whose whole stored command line the caller read (the queue of
// due events reads it with the event's status, from the file as it was then): the line is not
// read again by number, which another program may have given to another event meanwhile.
int PerformActionOfLine(int n, int action, const std::string& storedLine, int catchUp);

// The message program's line for event n: "%sNOTIVOX.EXE %d" with the program folder, the
// program's path in double quotes when it holds a blank or a double quote. Never cut.
std::string MessageProgramLine(const char* programDir, int n);

// Why a stored command line is not started (over kCommandLineLimit bytes, or a line break
// between its words), as the text told to the user for event n; empty when it may be started.
std::string LaunchRefusal(int n, const std::string& commandLine);
// The oldest notice not yet shown (empty when there is none).
std::string TakeLaunchRefusalText();
// Forgets which refusals were told, for tests.
void ResetLaunchRefusalsForTesting();
