// folio_bench_measure: runs a command and reports what it cost, from the
// kernel's own accounting of the child.
//
//   folio_bench_measure PIDFILE -- COMMAND [ARG ...]
//
// Writes the child's process id to PIDFILE as soon as it runs (so that a
// script can look at /proc/PID while it lives), waits for it, and prints
//   wall_ns=N user_us=N system_us=N max_rss_kb=N exit=N
// on standard output. Exit code 0 when the command could be run, 2 otherwise.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>

int main(int argc, char** argv) {
  if (argc < 4 || std::strcmp(argv[2], "--") != 0) {
    std::fprintf(stderr, "usage: folio_bench_measure PIDFILE -- COMMAND [ARG ...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) {
    std::fprintf(stderr, "folio_bench_measure: cannot start a process: %s.\n", std::strerror(errno));
    return 2;
  }
  if (child == 0) {
    execvp(argv[3], argv + 3);
    std::fprintf(stderr, "folio_bench_measure: cannot run %s: %s.\n", argv[3], std::strerror(errno));
    _exit(127);
  }
  {
    std::ofstream pidFile(argv[1], std::ios::trunc);
    pidFile << child << '\n';
  }
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0) {
    if (errno != EINTR) {
      std::fprintf(stderr, "folio_bench_measure: lost the child process: %s.\n", std::strerror(errno));
      return 2;
    }
  }
  const auto wall = std::chrono::steady_clock::now() - start;
  const int exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto micros = [](const timeval& t) { return static_cast<long long>(t.tv_sec) * 1000000 + t.tv_usec; };
  std::printf("wall_ns=%lld user_us=%lld system_us=%lld max_rss_kb=%ld exit=%d\n",
              (long long)std::chrono::duration_cast<std::chrono::nanoseconds>(wall).count(), micros(usage.ru_utime),
              micros(usage.ru_stime), usage.ru_maxrss, exitCode);
  return exitCode == 127 ? 2 : 0;
}
