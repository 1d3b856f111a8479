#include "output_unit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "fatal_signals.h"
#include "path_safety.h"

namespace orva {

bool OutputSink::write(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool OutputSink::close(int fd) { return ::close(fd) == 0; }

OutputSink& system_sink() {
  static OutputSink sink;
  return sink;
}

namespace {

// The temporary files of the open units, where a signal handler can reach them: the one table of
// the process, changed only while the fatal signals are held back, so that a handler never sees a
// half-changed entry.
struct TemporaryFile {
  bool used = false;
  int folder_fd = -1;   // the folder of the name (O_PATH)
  int fd = -1;          // the temporary file for writing, until finish() closes it
  int lock_fd = -1;     // a duplicate of fd, which keeps the file's lock until rename or removal
  off_t complete = -1;  // length of its complete records, -1 when none are marked
  char temp[64] = {};
  char name[NAME_MAX + 1] = {};
};

constexpr int kMaxTemporaryFiles = 16;
constexpr int kMaxAttempts = 100;  // names tried for one temporary file
TemporaryFile temporary_files[kMaxTemporaryFiles];

// Publishes the complete records of `t` under its name, or removes the temporary file. Only
// async-signal-safe calls.
void settle(const TemporaryFile& t) noexcept {
  if (t.complete >= 0 && ::ftruncate(t.lock_fd, t.complete) == 0 &&
      ::renameat(t.folder_fd, t.temp, t.folder_fd, t.name) == 0) {
    return;
  }
  ::unlinkat(t.folder_fd, t.temp, 0);
}

// Reads a decimal number below `limit` at `p`, as "%d" prints it (no sign, no leading zero), and
// moves `p` past it; false when there is none.
bool read_number(const char*& p, long limit, long& value) {
  if (*p < '0' || *p > '9' || (p[0] == '0' && p[1] >= '0' && p[1] <= '9')) return false;
  value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value >= limit) return false;
  }
  return true;
}

// True when `name` is exactly a name that OutputUnit::open gives a temporary file,
// ".orva-PID-SLOT-ATTEMPT.tmp".
bool is_temporary_file_name(const char* name) {
  static constexpr char prefix[] = ".orva-";
  if (std::strncmp(name, prefix, sizeof prefix - 1) != 0) return false;
  const char* p = name + sizeof prefix - 1;
  long pid = 0, slot = 0, attempt = 0;
  if (!read_number(p, static_cast<long>(INT_MAX) + 1, pid) || pid == 0 || *p++ != '-') return false;
  if (!read_number(p, kMaxTemporaryFiles, slot) || *p++ != '-') return false;
  return read_number(p, kMaxAttempts, attempt) && std::strcmp(p, ".tmp") == 0;
}

// Removes the temporary file `name` from the folder `folder_fd` when no engine holds it: a regular
// file of this user whose lock this process can take. It is examined without following a link
// before anything is opened, opened without blocking, and compared again once open; after the lock
// is taken, the name must still name the file locked.
void remove_if_abandoned(int folder_fd, const char* name) noexcept {
  struct stat named {};
  if (::fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(named.st_mode) ||
      named.st_uid != ::geteuid()) {
    return;
  }
  // For writing where possible, as the lock on NFS needs.
  constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int fd = ::openat(folder_fd, name, O_WRONLY | kOpen);
  if (fd < 0 && errno == EACCES) fd = ::openat(folder_fd, name, O_RDONLY | kOpen);
  if (fd < 0) return;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && same_file(named, opened) &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && still_named(folder_fd, name, fd)) {
    ::unlinkat(folder_fd, name, 0);
  }
  ::close(fd);
}

// Removes from the folder `folder_fd` the temporary files that no engine holds.
void remove_dead_temporary_files_in(int folder_fd) noexcept {
  const int fd = ::openat(folder_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    if (is_temporary_file_name(entry->d_name)) remove_if_abandoned(fd, entry->d_name);
  }
  ::closedir(dir);
}

// Creates a new temporary file for `t` in `folder_fd` under the next free name and locks it; the
// descriptor, or -1 with errno set. A sweep of another engine may take the fresh file before its
// lock is taken here: then the name no longer names it, or the lock is taken, and the next name is
// tried.
int create_temporary_file(TemporaryFile& t, int folder_fd, int slot) {
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    std::snprintf(
        t.temp, sizeof t.temp, ".orva-%ld-%d-%d.tmp", static_cast<long>(::getpid()), slot, attempt);
    const int fd =
        ::openat(folder_fd, t.temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // A file system without locks leaves the file unlocked: no sweep can take its lock either.
    const bool taken = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!taken && still_named(folder_fd, t.temp, fd)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

void OutputUnit::fail(int number) const { throw runtime_failure(number, unit_, path_); }

void OutputUnit::open(int unit, const std::string& path) {
  discard();
  unit_ = unit;
  path_ = path;
  written_ = 0;
  if (path.empty() || path.find('\0') != std::string::npos) fail(kBadFileName);
  std::string base;
  int failure = 0;
  const int folder_fd = open_folder_of(path, base, failure);
  if (folder_fd < 0) fail(failure);
  if (const int error = replace_refused(folder_fd, base); error != 0) {
    ::close(folder_fd);
    fail(open_failure_number(error));
  }

  SignalsHeld held;
  int slot = 0;
  while (slot < kMaxTemporaryFiles && temporary_files[slot].used) ++slot;
  if (slot == kMaxTemporaryFiles) {
    ::close(folder_fd);
    fail(kOpenFailure);
  }
  TemporaryFile& t = temporary_files[slot];
  const int fd = create_temporary_file(t, folder_fd, slot);
  const int lock_fd = fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (lock_fd < 0) {
    const int error = errno;
    if (fd >= 0) {
      ::unlinkat(folder_fd, t.temp, 0);
      ::close(fd);
    }
    ::close(folder_fd);
    fail(open_failure_number(error));
  }
  std::snprintf(t.name, sizeof t.name, "%s", base.c_str());
  t.folder_fd = folder_fd;
  t.fd = fd;
  t.lock_fd = lock_fd;
  t.complete = -1;
  t.used = true;
  slot_ = slot;
}

void OutputUnit::write_record(std::string_view bytes) {
  if (slot_ < 0 || temporary_files[slot_].fd < 0) fail(kWriteError);
  std::string record;
  record.reserve(bytes.size() + 2);
  record.append(bytes);
  record += '\r';  // the line end byte by byte: into the reserved room, without a call
  record += '\n';
  if (!sink_->write(temporary_files[slot_].fd, record)) fail(kWriteError);
  written_ += static_cast<long>(record.size());
}

void OutputUnit::mark_complete() {
  if (slot_ < 0) return;
  SignalsHeld held;
  temporary_files[slot_].complete = written_;
}

void OutputUnit::finish() {
  if (slot_ < 0 || temporary_files[slot_].fd < 0) return;
  int fd = -1;
  {
    SignalsHeld held;
    fd = temporary_files[slot_].fd;
    temporary_files[slot_].fd = -1;
  }
  if (!sink_->close(fd)) fail(kWriteError);
}

void OutputUnit::close() {
  if (slot_ < 0) return;
  finish();
  SignalsHeld held;
  const TemporaryFile& t = temporary_files[slot_];
  if (::renameat(t.folder_fd, t.temp, t.folder_fd, t.name) != 0) {
    fail(open_failure_number(errno));
  }
  release();
}

void OutputUnit::discard() noexcept {
  if (slot_ < 0) return;
  SignalsHeld held;
  ::unlinkat(temporary_files[slot_].folder_fd, temporary_files[slot_].temp, 0);
  release();
}

void OutputUnit::publish_complete() noexcept {
  if (slot_ < 0) return;
  SignalsHeld held;
  settle(temporary_files[slot_]);
  release();
}

void OutputUnit::release() noexcept {
  SignalsHeld held;
  TemporaryFile& t = temporary_files[slot_];
  if (t.fd >= 0) ::close(t.fd);
  ::close(t.lock_fd);  // the lock goes with the last descriptor, once the name is settled
  ::close(t.folder_fd);
  t = TemporaryFile{};
  slot_ = -1;
}

void remove_temporary_output_files() noexcept {
  for (const TemporaryFile& t : temporary_files) {
    if (t.used) settle(t);
  }
}

namespace {

// Calls act(folder_fd, base) on the folder of `path`, opened as by open_folder_of(); nothing when
// the name is not valid, a folder of it is missing or a link, or there is no memory for its parts.
template <typename Act>
void in_folder_of(const std::string& path, Act act) noexcept {
  if (path.empty() || path.find('\0') != std::string::npos) return;
  try {
    std::string base;
    int failure = 0;
    const int folder_fd = open_folder_of(path, base, failure);
    if (folder_fd < 0) return;
    act(folder_fd, base);
    ::close(folder_fd);
  } catch (...) {
  }
}

}  // namespace

void remove_output_file(const std::string& path) noexcept {
  in_folder_of(path, [](int folder_fd, const std::string& base) {
    Entry entry;
    if (!examine(folder_fd, base, entry)) return;
    if (S_ISLNK(entry.mode) || (S_ISREG(entry.mode) && !is_read_only(folder_fd, base, entry))) {
      ::unlinkat(folder_fd, base.c_str(), 0);
    }
  });
}

void remove_dead_temporary_files_beside(const std::string& path) noexcept {
  in_folder_of(
      path, [](int folder_fd, const std::string&) { remove_dead_temporary_files_in(folder_fd); });
}

}  // namespace orva
