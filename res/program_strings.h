// The program's own string table (as distinct from the text library's texts).
#pragma once

// String 101: the system menu item that opens the About box.
constexpr unsigned int kAboutMenuString = 101;
// String 102: the file types of the editor's browse button, pairs of display text and
// pattern, each ended by the separator '|'.
constexpr unsigned int kProgramFileTypesString = 102;
// String 103: the pair put before those of string 102; it lists the executable files, since
// programs here carry no extension that string 102 could match.
constexpr unsigned int kExecutableFileTypeString = 103;

// Registers strings 101 to 103 and the framework's AFX_IDP_FAILED_TO_LAUNCH_HELP, each in the
// user's language where a translation is installed. Safe to call more than once.
void RegisterProgramStrings();
