// The program's own string table (as distinct from the text library's texts).
#pragma once

#include "res/resource_ids.h"  // kAboutMenuString, kProgramFileTypesString, kExecutableFileTypeString

// Registers strings 101 to 103 and the framework's AFX_IDP_FAILED_TO_LAUNCH_HELP, each in the
// user's language where a translation is installed. Safe to call more than once.
void RegisterProgramStrings();
