// The event file read ahead at the start. Its parse is the largest part of the file's first
// read, and the main window's build before that read (the toolkit's fonts, the controls) needs
// no event: the parse runs on a side thread meanwhile, and the main window's first read
// finds the content kept and only compares it with the disk, as every read does. The profile
// layer keeps its content under a lock of its own, so a read of it meanwhile waits for the
// parse; nothing else is shared with the thread.
#pragma once

// Sets the program's paths as the main window sets them and starts reading the events (the
// file at IniPath, protected as the main window reads it), unless a read ahead runs already.
void StartEventFileReadAhead();
// Waits until the read ahead, if one was started, has ended.
void WaitForEventFileReadAhead();
