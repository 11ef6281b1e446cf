// The process-wide state of the program, put back to what it is when the program starts.
#pragma once

#include <gtest/gtest.h>

// Puts every process-wide value of the program back to its start value: the program paths,
// the date and time conventions, the next moments and their kept conversion, the dispatch's
// queue and flags, the main window's and the editor's globals, the power driver's handle and
// its registration, the watches, the translations and conventions, and every test hook (the
// clocks, the launch recorder, the message box responder, the modal run hook, ...).
//
// Left as they are: what lives as long as a window does (the window layer's bookkeeping, the
// tray icons, the help viewer, the event file watch; messages posted to a window go with it),
// the program's resources (registered once, never changed), and kept copies that every use
// compares with their source again (the profile files' parsed content, the text library's
// translated texts). The clock watch's mark and noted zone have no way back to "none": every
// start of the main window sets them afresh.
void ResetProgramState();

// A fixture whose test starts and ends with the start values: the reset runs before the
// fixture's members are made and again after they are gone.
class ProgramStateFixture : public ::testing::Test {
protected:
  ProgramStateFixture() { ResetProgramState(); }
  ~ProgramStateFixture() override { ResetProgramState(); }
};
