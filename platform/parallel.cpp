/*
 * Spreads numbered tasks over the calling thread and short-lived pthreads that share one Work
 * record on the caller's stack. An atomic counter in it hands out task numbers, and a mutex guards
 * the first exception. Helpers are joined before the record goes out of scope.
 */
#include "platform/parallel.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>

namespace {

// More threads than this gained nothing measurable on the work given them.
constexpr unsigned kMostThreads = 8;

}  // namespace

unsigned AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
}

void RunAtOnce(unsigned count, unsigned threads, const std::function<void(unsigned task)>& task) {
  struct Work {
    const std::function<void(unsigned)>* task;
    unsigned count;
    std::atomic<unsigned> next{0};
    std::mutex failing;
    std::exception_ptr failure;
    void Run() {
      // fetch_add gives each number to one thread; with count 3 and two threads, the draws of 3
      // and 4 end the loops.
      for (unsigned i; (i = next.fetch_add(1)) < count;) {
        try {
          (*task)(i);
        } catch (...) {
          std::lock_guard<std::mutex> lock(failing);
          if (!failure) failure = std::current_exception();
        }
      }
    }
  } work;
  work.task = &task;
  work.count = count;
  // A result of 0 or 1 starts no helper; the caller then runs every task itself.
  threads = std::min({threads, count, kMostThreads, AvailableProcessors()});
  pthread_t started[kMostThreads];
  bool running[kMostThreads] = {};
  if (threads > 1) {
    sigset_t all, former;
    // New threads inherit the creator's signal mask, so everything is blocked until they have been
    // created.
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &former);
    pthread_attr_t attributes;
    const bool attributed = ::pthread_attr_init(&attributes) == 0;
    // The tasks need little stack.
    if (attributed) ::pthread_attr_setstacksize(&attributes, 256 * 1024);
    auto run = [](void* shared) -> void* {
      static_cast<Work*>(shared)->Run();
      return nullptr;
    };
    // Slot 0 stands for the caller and is never started or joined.
    for (unsigned t = 1; t < threads; ++t)
      running[t] = ::pthread_create(&started[t], attributed ? &attributes : nullptr, run, &work) == 0;
    if (attributed) ::pthread_attr_destroy(&attributes);
    ::pthread_sigmask(SIG_SETMASK, &former, nullptr);
  }
  work.Run();
  for (unsigned t = 1; t < threads; ++t)
    if (running[t]) ::pthread_join(started[t], nullptr);
  // Read without the mutex, since the joins have ended all other writers.
  if (work.failure) std::rethrow_exception(work.failure);
}
