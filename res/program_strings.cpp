#include "res/program_strings.h"

#include "platform/strings.h"

void RegisterProgramStrings() {
  RegisterProgramString(kAboutMenuString, "&About kalmo32...");
  RegisterProgramString(kProgramFileTypesString, "(*.EXE)|*.exe|(*.BAT)|*.bat|(*.PIF)|*.pif|(*.COM)|*.com|");
  RegisterProgramString(kExecutableFileTypeString, "Programs|*|");
}
