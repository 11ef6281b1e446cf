/*
 * Runs one pass over the event file on a side thread; Reading means a thread is still to be
 * joined, and being unguarded, it needs start and wait called from one thread.
 */
#include "app/event_file_read_ahead.h"

#include "core/settings.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/program_path.h"

#include <pthread.h>

#include <string>

namespace {

pthread_t Reader;
bool Reading = false;

void* ReadEventFile(void* file) {
  auto* path = static_cast<std::string*>(file);
  ProtectProfileFile(*path);
  // The result is dropped: the call is made for the content it leaves with the profile layer.
  ProfileFileProblem(*path);
  delete path;
  return nullptr;
}

}  // namespace

void StartEventFileReadAhead() {
  if (Reading || !SetProgramPaths(ProgramDirectory().c_str()) || !*IniPath) return;
  // The thread reads its own copy: the main window sets the paths again meanwhile.
  auto* path = new std::string(IniPath);
  Reading = StartSideThread(ReadEventFile, path, &Reader);
  // A started thread deletes the string itself; after a failed start it still belongs here.
  if (!Reading) delete path;
}

void WaitForEventFileReadAhead() {
  if (!Reading) return;
  pthread_join(Reader, nullptr);
  // Makes a second wait return at once instead of joining the same thread twice.
  Reading = false;
}
