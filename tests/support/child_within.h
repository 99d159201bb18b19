// Runs a call in a child process under a time bound: a call that would hang
// (an open that waits on a pipe, a copy of a device without end) fails its
// test instead of stopping the run, and the child is killed with what it holds.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace fmtest {

// The value `work` returns (0 to 255) in a child, or nothing when the child
// has not ended within `limit`.
inline std::optional<int> inChildWithin(std::chrono::milliseconds limit,
                                        const std::function<int()>& work) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(work() & 0xff);
  }
  if (child < 0) {
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!WIFEXITED(status)) {
    return std::nullopt;
  }
  return WEXITSTATUS(status);
}

}  // namespace fmtest
