#include "app/event_file_read_ahead.h"

#include "platform/profile.h"

#include <pthread.h>
#include <sched.h>

namespace {

pthread_t Reader;
bool Reading = false;

void* ReadEventFile(void* file) {
  auto* path = static_cast<std::string*>(file);
  ProtectProfileFile(*path);
  ProfileFileProblem(*path);
  delete path;
  return nullptr;
}

}  // namespace

void StartEventFileReadAhead(const std::string& file) {
  if (Reading || file.empty()) return;
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return;
  // Kept off the processor this thread runs on: a new thread starts beside the one that made
  // it, and the kernel may move it to an idle one only at its next balance, milliseconds
  // later; the two would take turns meanwhile.
  cpu_set_t processors;
  const int here = sched_getcpu();
  if (here >= 0 && sched_getaffinity(0, sizeof processors, &processors) == 0 && CPU_COUNT(&processors) > 1 &&
      CPU_ISSET(here, &processors)) {
    CPU_CLR(here, &processors);
    pthread_attr_setaffinity_np(&attributes, sizeof processors, &processors);
  }
  auto* path = new std::string(file);
  Reading = pthread_create(&Reader, &attributes, ReadEventFile, path) == 0;
  if (!Reading) delete path;
  pthread_attr_destroy(&attributes);
}

void WaitForEventFileReadAhead() {
  if (!Reading) return;
  pthread_join(Reader, nullptr);
  Reading = false;
}
