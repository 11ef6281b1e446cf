// The window's module: the main window, its dialogs and everything they need, with Qt Widgets,
// Gui, D-Bus and Network, in a shared object of its own beside the program. The program
// (app/main.cpp) links Qt Core only and runs the commands of the command line itself; for any
// other start it loads the module and calls its entry, so that a command never loads the
// window's libraries and the window starts in the same process, under the same name.
#pragma once

// The module's file, below the program's folder.
constexpr char kWindowModuleFile[] = "modules/window.so";
// The name of its entry.
constexpr char kWindowEntryName[] = "SchedulerWindowMain";

// The entry: starts the window with the program's arguments and returns the exit status. It
// sets *atProcessEnd to what the program's _exit() runs first (app/main.cpp).
using WindowEntry = int (*)(int argc, char** argv, void (**atProcessEnd)());
