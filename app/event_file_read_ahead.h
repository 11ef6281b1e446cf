// The event file read ahead at the start. Its parse is the largest part of the file's first
// read, and the main window's build before that read (the toolkit's fonts, the controls) needs
// no event: the parse runs on a thread of its own meanwhile, and the main window's first read
// finds the content kept and only compares it with the disk, as every read does. The profile
// layer keeps its content under a lock of its own, so a read of it meanwhile waits for the
// parse; nothing else is shared with the thread.
#pragma once

#include <string>

// Starts reading file (the events, protected as the main window reads them), unless a read
// ahead runs already.
void StartEventFileReadAhead(const std::string& file);
// Waits until the read ahead, if one was started, has ended.
void WaitForEventFileReadAhead();
