// The user's date and time conventions, read once by the main window and by the command line.
#pragma once

// Reads [intl] "sDate", "sTime", "sShortDate", "iTime" and "iTLzero" into the process-wide
// settings, with the split of the short date pattern.
void ReadDateConventions();
