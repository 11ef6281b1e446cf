// The scheduler's command line for people and scripts: --help, --version, --list, --next,
// --add, --remove, --enable, --disable, --where and --autostart. Each works on the user's
// SCHEDULE.INI (beside the program where its folder is the user's own, else in the user's
// data folder: the window's file) through the same store and planner calls as the main
// window, so a running scheduler sees the change through its watch of the file. A bare start, "/h", "--tray" and any command line
// that does not begin with "--" start the window as before.
#pragma once

#include <functional>
#include <string>
#include <vector>

// The version that --version prints.
constexpr const char* kProgramVersion = "1.0";

// Whether the arguments (after the program name) ask for a command rather than the window.
bool IsCommandLineCommand(const std::vector<std::string>& arguments);

// Runs the command and returns the exit status: 0 done, 1 refused (the reason on error),
// 2 a command line that is not understood. Texts go to out and error. With deliver, out is
// handed to it whenever it holds a good piece of a long output (the list of 100,000 events is
// some 7 MB), which deliver writes and clears, and once more at the end: the output is
// written as it is made rather than held whole.
int RunCommandLine(const std::vector<std::string>& arguments, std::string* out, std::string* error,
                   const std::function<void(std::string& out)>& deliver = {});
