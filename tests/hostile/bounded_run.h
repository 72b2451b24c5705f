// Runs of the `folio` command that cannot outlast a bound: the child gets an
// alarm before it starts, so a run that hangs is killed by the kernel. Also
// the signs of a sanitizer report in what a run wrote.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/support.h"

namespace folio::test {

struct BoundedRun {
  int exitCode = -1;  // -1 when the run ended by a signal
  int signal = 0;     // SIGALRM when the bound was reached
  std::string out;
  std::string err;

  bool TimedOut() const { return signal == SIGALRM; }
};

// Runs build/folio with the arguments, standard input from /dev/null, and
// at most `seconds` of real time.
inline BoundedRun RunFolioBounded(const std::vector<std::string>& args, unsigned seconds) {
  TempDir io;
  const std::filesystem::path out = io / "stdout", err = io / "stderr";
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int fdIn = open("/dev/null", O_RDONLY);
    const int fdOut = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fdErr = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fdIn, 0);
    dup2(fdOut, 1);
    dup2(fdErr, 2);
    std::vector<std::string> copies = args;
    std::string binary = FOLIO_BINARY;
    std::vector<char*> argv = {binary.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    signal(SIGALRM, SIG_DFL);
    alarm(seconds);  // survives the exec
    execv(binary.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  BoundedRun run;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = ReadText(out);
  run.err = ReadText(err);
  return run;
}

// What AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer write.
inline bool HasSanitizerReport(std::string_view text) {
  for (std::string_view sign : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:",
                                "UndefinedBehaviorSanitizer", "SUMMARY: "}) {
    if (text.find(sign) != std::string_view::npos) return true;
  }
  return false;
}

}  // namespace folio::test
