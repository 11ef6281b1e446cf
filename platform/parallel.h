// Work split over a few threads, for the readers of a large file's many sections.
#pragma once

#include <functional>

// The processors this process may run on (at least 1).
int AvailableProcessors();

// Calls work(0), work(1), ... work(workers - 1) at once: work(0) on the calling thread, each
// other one on a thread of its own, and returns when all have returned. An exception thrown by
// any of them is thrown again here once all have returned (the first one, by worker number).
// Where a thread cannot be started, its work is done on the calling thread after work(0).
void RunOnWorkers(int workers, const std::function<void(int worker)>& work);
