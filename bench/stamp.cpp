// Appends the moment of its own start (the wall clock in nanoseconds since 1970) to FILE: the
// program the punctuality probe's events start. It links nothing but the C library, so that
// little of its own start lies between its exec and its reading of the clock.
//   bench_stamp FILE
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (argc != 2) return 2;
  char line[32];
  const int length = std::snprintf(line, sizeof line, "%lld%09ld\n", static_cast<long long>(now.tv_sec),
                                   static_cast<long>(now.tv_nsec));
  int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return 1;
  const bool written = ::write(fd, line, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  return written ? 0 : 1;
}
