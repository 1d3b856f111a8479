// The built engine as a child process: started in a folder with a hold after a rename (the
// preloaded hold_rename fixture), a file-size limit, fewer privileges or a wrapper; waited for
// with a deadline; seen waiting in a system call. Also the engine put into a program folder, and a
// folder made the current directory for engine_main in process.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace orva::test {

// How long a test waits for a run, or for a point of it, before it fails.
inline constexpr std::chrono::seconds kRunLimit{60};

// Holds an engine started with it just after it has renamed a file over `name` (the preloaded
// hold_rename fixture), until let_go() or the end of the scope. One engine per Hold.
class Hold {
 public:
  explicit Hold(std::string name);
  ~Hold();
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;

  bool ok() const { return ok_; }
  // ORVA_TEST_HOLD for the engine, and its two descriptors, to be inherited.
  std::string setting() const;
  std::vector<int> engine_ends() const { return {ready_[1], wait_[0]}; }
  // In this process once the engine has started: only the engine holds its ends, so that its end
  // shows.
  void started();
  // Waits at most `limit` for the engine to reach the hold; false when it ended or did not.
  bool reached(std::chrono::seconds limit = kRunLimit);
  void let_go();

 private:
  std::string name_;
  int ready_[2] = {-1, -1};  // the engine writes a byte once it is held
  int wait_[2] = {-1, -1};   // it waits until this pipe gives a byte or its end
  bool ok_ = false;
};

// How a test starts the built engine, besides its folder and standard error.
struct Launch {
  // When root: without the capabilities that override a file's mode (test::drop_file_privileges).
  bool drop_file_privileges = false;
  rlim_t file_size_limit = RLIM_INFINITY;  // RLIMIT_FSIZE
  Hold* hold = nullptr;                    // held after a rename
  // The signal raised in the engine right after its first open of the file `name`, if any.
  struct SignalAtOpen {
    std::string name;
    int signal = 0;
  } signal_at_open = {};
  // The program and arguments that start the engine instead of the engine alone (it is then the
  // last argument), e.g. in another namespace.
  std::vector<std::string> wrapper = {};
};

// Starts the built engine in `dir`, its standard error into `err_path`, as `launch` says; -1 when
// it cannot be started. The child ends with 126 when it cannot be set up, 127 when the program
// cannot be run.
pid_t start_engine(const std::filesystem::path& dir,
                   const std::filesystem::path& err_path,
                   const Launch& launch = {});

// A child process, killed and reaped at the end of the scope unless it was reaped before.
class Child {
 public:
  explicit Child(pid_t id) : pid(id) {}
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // Its exit code once it has ended (test::exit_code_or_kill: -1 when it ran past `limit`).
  int end_status(std::chrono::seconds limit = kRunLimit);
  // Kills and reaps it.
  void end();

  pid_t pid;
};

// Whether `condition` holds within `limit`, asked again every few milliseconds.
bool eventually(const std::function<bool()>& condition,
                std::chrono::milliseconds limit = kRunLimit);

// Whether `pid` is waiting in the system call `number`, as /proc/PID/syscall shows, within
// `limit`; false when it ended or went on.
bool waits_in_system_call(pid_t pid, long number, std::chrono::milliseconds limit = kRunLimit);
bool waits_in_flock(pid_t pid, std::chrono::milliseconds limit = kRunLimit);

}  // namespace orva::test
