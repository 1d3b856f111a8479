// Waiting for a child process with a deadline, so that a process that hangs fails its test
// instead of holding it.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

namespace orva::test {

// Waits up to `limit` for the end of `pid`, a child of this process (adopted or not), and reaps
// it. Its wait status once it has ended; nothing when it still runs at the deadline (it is left
// running) or is no child of this process.
inline std::optional<int> wait_for_end(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t ended = ::waitpid(pid, &status, WNOHANG);
    if (ended == pid) return status;
    if (ended < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

// A wait status as a shell gives it: the exit status, or 128 + the number of the signal that
// ended the process.
inline int exit_code(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// Waits as wait_for_end() does and gives the exit code; a process still running at the deadline
// is killed, reaped, and gives -1.
inline int exit_code_or_kill(pid_t pid, std::chrono::milliseconds limit) {
  if (const std::optional<int> status = wait_for_end(pid, limit)) return exit_code(*status);
  if (::kill(pid, SIGKILL) == 0) {
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  return -1;
}

}  // namespace orva::test
