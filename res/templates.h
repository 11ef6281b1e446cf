// The program's own resources: dialog templates, icon 128 and strings 101 and 102. Each
// Register function may be called more than once.
#pragma once

// The main window's event list: its left edge and its tab stops, in dialog units. Each column
// heading stands at the list's left edge plus its column's stop.
constexpr int kEventListLeft = 10;
constexpr int kEventListTabStops[] = {112, 180};

void RegisterMainWindowTemplate();  // 102
void RegisterAboutTemplate();       // 100
// Everything at once: what the program registers at start.
void RegisterProgramResources();
