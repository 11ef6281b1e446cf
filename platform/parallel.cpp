#include "platform/parallel.h"

#include <sched.h>

#include <exception>
#include <system_error>
#include <thread>
#include <vector>

int AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  const unsigned known = std::thread::hardware_concurrency();
  return known > 0 ? static_cast<int>(known) : 1;
}

void RunOnWorkers(int workers, const std::function<void(int worker)>& work) {
  if (workers < 1) return;
  std::vector<std::exception_ptr> failures(static_cast<std::size_t>(workers));
  auto run = [&](int worker) {
    try {
      work(worker);
    } catch (...) {
      failures[static_cast<std::size_t>(worker)] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  std::vector<int> unstarted;
  threads.reserve(static_cast<std::size_t>(workers - 1));
  for (int worker = 1; worker < workers; ++worker) {
    try {
      threads.emplace_back(run, worker);
    } catch (const std::system_error&) {
      unstarted.push_back(worker);  // no thread to be had: done here, after the first
    }
  }
  run(0);
  for (int worker : unstarted) run(worker);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : failures)
    if (failure) std::rethrow_exception(failure);
}
