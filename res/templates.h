// The program's own resources: dialog templates, icon 128 and strings 101 and 102. Each
// Register function may be called more than once.
#pragma once

void RegisterMainWindowTemplate();  // 102
void RegisterAboutTemplate();       // 100
// Everything at once: what the program registers at start.
void RegisterProgramResources();
