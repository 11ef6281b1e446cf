// Prints a generated SCHEDULE.INI of realistic sections for a run of the real program that
// starts now: nothing falls due in the first minutes (8, or MINUTES) and nothing expires.
//   bench_schedule_file EVENTS [MINUTES] > SCHEDULE.INI
#include "bench/schedule_file.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || std::atoi(argv[1]) < 0) {
    std::fprintf(stderr, "usage: %s EVENTS [MINUTES]\n", argv[0]);
    return 2;
  }
  std::string text = GenerateSchedule(QuietShapeAroundNow(std::atoi(argv[1]), argc > 2 ? std::atoi(argv[2]) : 8));
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}
