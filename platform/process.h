// Starting programs and finding program files.
#pragma once

#include "platform/program_path.h"
#include "platform/win_types.h"

#include <pthread.h>

#include <functional>
#include <string>
#include <vector>

// Starts the command line detached, without a shell: the line is split into words where
// blanks stand, double quotes group (three double quotes stand for one that is part of the
// word). The program, the first word, is found as FindProgramFile finds it. A line with a line
// break outside double quotes is not started: without a shell only its first line would be
// the command, and the other lines would become its arguments. Returns a value above 31 when
// the program was started, 2 when it could not be. The show command has no meaning on this
// platform.
UINT WinExec(const char* commandLine, UINT showCommand);

// The words of a command line, as WinExec splits it.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// True when a CR or LF of the command line separates words instead of standing inside one.
bool HasLineBreakBetweenWords(const std::string& commandLine);
// The command-line form of one word: as it is when SplitCommandLine gives it back as one word
// (no blank, tab, line break, other space or double quote in it), else in double quotes with
// each double quote of it tripled, so that SplitCommandLine gives the word back unchanged.
std::string QuoteCommandWord(const std::string& word);

// Where a program named in a command line is: a name with a '/' as given (from the working
// folder when it is relative), found when it is an existing regular file; a bare name in the
// program directory, then in each directory of PATH, as a shell does, never in the working
// folder, found in the first of them where it is a regular file that may be run. Returns the
// path, or an empty string when there is none.
std::string FindProgramFile(const std::string& name);

// A program that ships beside the scheduler (its planner loader, its message program) is
// started only while it is a regular file of the user's or root's that nobody else may change,
// in a folder where nobody else may replace it: in a folder others may write, another user
// could put a program there that would run as this user.
bool CompanionProgramTrusted(const std::string& path);
// Starts the companion program name (found as FindProgramFile finds it) with the arguments
// when it is trusted; returns WinExec's result, 2 when it was not started.
UINT StartCompanionProgram(const char* name, const std::string& arguments = std::string());

// Starts run(argument) on a thread of its own, for work done meanwhile at the start, kept off
// the processor the calling thread runs on: the kernel may start a new thread beside the one
// that made it (one start in four to six, measured on a machine of 15 processors, with most of
// them idle) and move it to an idle processor only at its next balance, milliseconds later, the
// two taking turns meanwhile. False when no thread could be started.
bool StartSideThread(void* (*run)(void*), void* argument, pthread_t* thread);

// Tests replace program launches: the recorder gets each command line and says whether the
// start succeeded. An empty function restores real launches.
using LaunchRecorder = std::function<bool(const std::string& commandLine)>;
void SetLaunchRecorderForTesting(LaunchRecorder recorder);
// Whether a recorder replaces the launches now.
bool LaunchRecorderActive();

struct OFSTRUCT {
  BYTE cBytes;
  BYTE fFixedDisk;
  WORD nErrCode;
  WORD Reserved1;
  WORD Reserved2;
  char szPathName[256];
};

// With OF_EXIST: looks for the program file as WinExec does (FindProgramFile), so that a name
// that passes this check is the program that the launch starts. Returns 1 and the path in
// szPathName when found (cut to its 255 bytes), HFILE_ERROR otherwise.
HFILE OpenFile(const char* fileName, OFSTRUCT* info, UINT style);
