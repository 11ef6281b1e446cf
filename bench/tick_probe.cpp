// TickScan with nothing due, called many times between two marker system calls, so that
// strace can show every system call the check makes:
//   strace -f -o TRACE bench_tick_probe [events] [calls]
// The markers are writes to the invalid descriptor -1 with the texts "tickscan begin" and
// "tickscan end". The program also prints how often the file was parsed meanwhile.
#include "bench/bench_support.h"
#include "bench/schedule_file.h"

#include "core/settings.h"
#include "engine/dispatch.h"
#include "engine/next_occurrence.h"
#include "platform/process.h"
#include "platform/profile.h"
#include "platform/timebase.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void Mark(const char* text) {
  // Fails with EBADF, and shows in the trace with its text.
  ssize_t ignored = ::write(-1, text, std::char_traits<char>::length(text));
  (void)ignored;
}

}  // namespace

int main(int argc, char** argv) {
  int events = argc > 1 ? std::atoi(argv[1]) : 1000;
  long calls = argc > 2 ? std::atol(argv[2]) : 1000;
  ScratchFolder folder("scheduler-bench-tick");
  WriteTextFile(folder.File("SCHEDULE.INI"), GenerateSchedule(QuietShapeAroundNow(events)));
  SetProgramPaths(folder.path().c_str());
  long launches = 0;
  SetLaunchRecorderForTesting([&](const std::string&) {
    ++launches;
    return true;
  });

  // As the running program stands between two ticks: refreshed, and the last check just made.
  ReplaceLastCheckTime(CurrentTimeValue());
  ComputeNextMoments();
  if (NextEventMoment.month == 0) {
    std::fprintf(stderr, "no enabled event in the generated file\n");
    return 1;
  }
  long parses = ProfileParseCount();
  Mark("tickscan begin");
  for (long i = 0; i < calls; ++i) TickScan();
  Mark("tickscan end");
  std::printf("TickScan calls: %ld, events: %d, parses meanwhile: %ld, events performed: %ld\n", calls, events,
              ProfileParseCount() - parses, launches);
  return 0;
}
