/*
 * Starts the built engine as a forked child and watches it. start_engine copies this process's
 * environment. When a Hold or a signal at open is asked for, it preloads the hooks library and
 * passes their settings in environment variables. The child sets its standard error, folder,
 * inherited descriptors, file-size limit and privileges before execvpe. A Hold is two pipes: the
 * engine writes a byte to ready at the hold and waits on wait for a byte or end of file, so
 * started() must follow the fork before reached() and let_go(). Child, eventually and
 * waits_in_system_call wait on the process with deadlines.
 */
#include "engine_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "privileges.h"
#include "process_wait.h"
#include "test_support.h"

namespace orva::test {

namespace fs = std::filesystem;

Hold::Hold(std::string name) : name_(std::move(name)) {
  ok_ = ::pipe2(ready_, O_CLOEXEC) == 0 && ::pipe2(wait_, O_CLOEXEC) == 0;
}

Hold::~Hold() {
  for (int fd : {ready_[0], ready_[1], wait_[0], wait_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

std::string Hold::setting() const {
  return name_ + "," + std::to_string(ready_[1]) + "," + std::to_string(wait_[0]);
}

namespace {
void close_end(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}
}  // namespace

void Hold::started() {
  // With this process's copies closed, the engine alone writes ready and reads wait: reached()
  // sees end of file when the engine ends, and the close in let_go reaches the engine as end of
  // file.
  close_end(ready_[1]);
  close_end(wait_[0]);
}

bool Hold::reached(std::chrono::seconds limit) {
  pollfd p{ready_[0], POLLIN, 0};
  char byte = 0;
  // True only for a byte within the limit; a timeout makes poll give 0, and an ended engine makes
  // read give 0.
  return ::poll(&p, 1, static_cast<int>(limit.count() * 1000)) == 1 &&
         ::read(ready_[0], &byte, 1) == 1;
}

void Hold::let_go() { close_end(wait_[1]); }

pid_t start_engine(const fs::path& dir, const fs::path& err_path, const Launch& launch) {
  std::vector<std::string> args = launch.wrapper;
  args.push_back(engine_path().string());
  std::vector<std::string> env;
  bool asan_options = false;
  int preload = -1;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  const bool hooked = launch.hold != nullptr || !launch.signal_at_open.name.empty();
  if (hooked) {
    // An instrumented engine accepts a library loaded before the sanitizer's run-time.
    for (std::string& e : env) {
      if (e.rfind("ASAN_OPTIONS=", 0) == 0) {
        // Appended, so the other ASAN_OPTIONS settings stay.
        e += ":verify_asan_link_order=0";
        asan_options = true;
      }
    }
    if (!asan_options) env.emplace_back("ASAN_OPTIONS=verify_asan_link_order=0");
    // Named through a descriptor: LD_PRELOAD splits its list at blanks, which the path of the
    // build folder may hold. The descriptor goes through every exec to the engine.
    preload = ::open(ORVA_ENGINE_HOOKS_LIBRARY, O_RDONLY | O_CLOEXEC);
    if (preload < 0) return -1;
    env.push_back("LD_PRELOAD=/proc/self/fd/" + std::to_string(preload));
    if (launch.hold != nullptr) env.push_back("ORVA_TEST_HOLD=" + launch.hold->setting());
    if (!launch.signal_at_open.name.empty()) {
      env.push_back("ORVA_TEST_SIGNAL_AT_OPEN=" + launch.signal_at_open.name + "," +
                    std::to_string(launch.signal_at_open.signal));
    }
  }
  std::vector<char*> argv, envp;
  for (std::string& a : args) argv.push_back(a.data());
  for (std::string& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // On any failure between fork and exec the child only calls _exit, with 126 so that setup
    // failures differ from an exec failure's 127.
    if (err < 0 || ::chdir(dir.c_str()) != 0 || ::dup2(err, 2) != 2) ::_exit(126);
    if (launch.hold != nullptr) {
      for (int fd : launch.hold->engine_ends()) {
        // Clearing FD_CLOEXEC lets the engine's two hold ends survive execvpe.
        if (::fcntl(fd, F_SETFD, 0) != 0) ::_exit(126);
      }
    }
    if (hooked && ::fcntl(preload, F_SETFD, 0) != 0) ::_exit(126);
    if (launch.file_size_limit != RLIM_INFINITY) {
      rlimit limit{};
      if (::getrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
      // Only the soft limit changes; the hard limit read by getrlimit stays, and setrlimit fails
      // if the soft one would pass it.
      limit.rlim_cur = launch.file_size_limit;
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
    }
    if (launch.drop_file_privileges && drop_file_privileges() != 0) ::_exit(126);
    ::execvpe(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  if (preload >= 0) ::close(preload);
  if (launch.hold != nullptr) launch.hold->started();
  return pid;
}

Child::~Child() {
  if (pid > 0 && ::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
}

int Child::end_status(std::chrono::seconds limit) {
  const int status = exit_code_or_kill(pid, limit);
  pid = -1;
  return status;
}

void Child::end() {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  pid = -1;
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (condition()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

bool waits_in_system_call(pid_t pid, long number, std::chrono::milliseconds limit) {
  const std::string syscall_file = "/proc/" + std::to_string(pid) + "/syscall";
  const std::string call = std::to_string(number) + " ";
  bool waiting = false;
  eventually(
      [&] {
        // The file starts with the number of the blocking call and a space; the space keeps 7 from
        // matching 73.
        waiting = read_file(syscall_file).rfind(call, 0) == 0;
        if (waiting) return true;
        siginfo_t info{};
        // WNOWAIT sees that the process ended without reaping it, so its status can still be
        // collected; an ended process stops the polling with waiting still false.
        return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == pid;  // ended
      },
      limit);
  return waiting;
}

bool waits_in_flock(pid_t pid, std::chrono::milliseconds limit) {
  return waits_in_system_call(pid, SYS_flock, limit);
}

}  // namespace orva::test
