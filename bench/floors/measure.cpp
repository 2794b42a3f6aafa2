// Runs one process and reports what the kernel accounted to it, as a line on standard
// error: "wall_ms cpu_ms peak_kib status". The child's own output goes to /dev/null.
// A small launcher of its own, because a child's peak resident memory includes the
// process it was forked from until it executes: measured from a large parent (a
// script's interpreter), every figure would start at the parent's size.
//
//   zentrel-measure PROGRAM [ARGUMENT...]
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: zentrel-measure PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  timespec start{}, end{};
  ::clock_gettime(CLOCK_MONOTONIC, &start);
  const pid_t child = ::fork();
  if (child == 0) {
    const int devNull = ::open("/dev/null", O_RDWR);
    ::dup2(devNull, 0);
    ::dup2(devNull, 1);
    ::dup2(devNull, 2);
    ::execv(argv[1], argv + 1);
    ::_exit(127);
  }
  if (child < 0) return 1;
  int status = 0;
  rusage usage{};
  if (::wait4(child, &status, 0, &usage) != child) return 1;
  ::clock_gettime(CLOCK_MONOTONIC, &end);
  const double wallMs = (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6;
  const double cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
  const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::fprintf(stderr, "%.3f %.3f %ld %d\n", wallMs, cpuMs, usage.ru_maxrss, exitStatus);
  return 0;
}
