// The notice that a one-time event's moment passed while the program did not run: the expiry
// sweep asks the main window for it before it disables the event.
#pragma once

// The notice for expired event n, owned by the main window. While it is open the window runs:
// a refresh held back by the start is made first, so its list and wake-up are up to date.
void ShowExpiredNotice(int n);
