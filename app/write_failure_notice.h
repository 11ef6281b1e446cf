// A write of the event file that fails would lose a change that the user believes saved. The
// first failed write after a written one (or after the start) posts one notice to the main
// window, naming the file and the reason; the program runs on.
#pragma once

#include "core/messages.h"

#include <string>

// Starts watching the writes of profile files.
void WatchEventFileWrites();
// The notice's text for the last failure reported.
const std::string& WriteFailureText();
