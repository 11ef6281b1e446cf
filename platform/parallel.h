// Work split over a few threads, for the parse of a large file and the readers of its many
// sections.
#pragma once

#include <functional>

// The processors this process may run on (at least 1).
unsigned AvailableProcessors();

// Runs task(0) to task(count - 1) on up to threads threads (no more than the processors), this
// one among them, each thread taking the next task not yet taken, and returns when all are done;
// a thread that cannot be started leaves its share to the others. The threads take no signals
// (those stay with the threads the program made), and neither they nor their start ask the heap
// for memory: a thread that did would get an arena of the heap of its own, which would stay after
// it, so tasks should not either where they can help it. An exception thrown by a task is thrown
// again here once all tasks have ended (the first one thrown, when several are); the other tasks
// still run.
void RunAtOnce(unsigned count, unsigned threads, const std::function<void(unsigned task)>& task);
