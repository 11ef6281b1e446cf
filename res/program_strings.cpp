#include "res/program_strings.h"

#include "platform/help.h"
#include "platform/strings.h"

#include <QCoreApplication>

namespace {

// The string in the user's language, where the program has installed a translation.
void Register(unsigned int id, const QString& text) { RegisterProgramString(id, text.toUtf8().constData()); }

}  // namespace

void RegisterProgramStrings() {
  Register(kAboutMenuString, QCoreApplication::translate("ProgramStrings", "&About kalmo32..."));
  // Only the display texts of the file types are for translation; the patterns stay as they are.
  Register(kProgramFileTypesString,
           QCoreApplication::translate("ProgramStrings", "(*.EXE)|*.exe|(*.BAT)|*.bat|(*.PIF)|*.pif|(*.COM)|*.com|"));
  Register(kExecutableFileTypeString, QCoreApplication::translate("ProgramStrings", "Programs|*|"));
  // The framework's message when the help file cannot be shown.
  Register(AFX_IDP_FAILED_TO_LAUNCH_HELP, QCoreApplication::translate("ProgramStrings", "Failed to launch help."));
}
