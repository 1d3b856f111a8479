#include "folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "fatal_signals.h"
#include "path_safety.h"

namespace orva {

namespace {

// The working folder's lock while this process holds it or waits for it, where a signal handler
// can reach it: `fd` is the open lock file (-1 for none). Changed only while the fatal signals are
// held back, so that remove_working_folder_lock() from a handler never sees a descriptor that is
// being closed.
struct FolderLockState {
  int fd = -1;
};
FolderLockState folder_lock;

}  // namespace

void WorkingFolderLock::acquire(int unit) {
  release();
  constexpr int kOpen = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  const auto refuse = [unit]() {
    throw runtime_failure(kOpenFailure, unit, kWorkingFolderLockName);
  };
  for (;;) {
    // Anything but a regular file of that name is never opened: a FIFO or a device could block or
    // act on the open.
    struct stat named {};
    if (::fstatat(AT_FDCWD, kWorkingFolderLockName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(named.st_mode)) {
      refuse();
    }
    int fd = -1;
    {
      // Held from the open until the descriptor is recorded: a lock file that this open creates
      // is then always one that the signal handler knows of and removes.
      SignalsHeld held;
      // Read-write where possible: on NFS an exclusive flock is a POSIX write lock, which needs
      // write access.
      fd = ::openat(AT_FDCWD, kWorkingFolderLockName, O_RDWR | O_CREAT | kOpen, 0666);
      if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
        fd = ::openat(AT_FDCWD, kWorkingFolderLockName, O_RDONLY | kOpen);
      }
      if (fd < 0) {
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) refuse();
        return;  // not to be created: the run goes on without the lock
      }
      struct stat opened {};
      if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        refuse();
      }
      folder_lock.fd = fd;
    }
    int locked = -1;
    do {
      locked = ::flock(fd, LOCK_EX);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
      release();  // a file system without locks; the lock is not held, so the file stays
      return;
    }
    SignalsHeld held;
    if (still_named(AT_FDCWD, kWorkingFolderLockName, fd)) return;
    // The engine before removed the lock file while this one waited on it: open the name again.
    folder_lock.fd = -1;
    ::close(fd);
  }
}

void WorkingFolderLock::release() noexcept {
  SignalsHeld held;
  remove_working_folder_lock();
  if (folder_lock.fd >= 0) ::close(folder_lock.fd);
  folder_lock.fd = -1;
}

void remove_working_folder_lock() noexcept {
  const int fd = folder_lock.fd;
  // Only the holder removes the file. While this process waits, another holds the lock and the
  // non-blocking flock fails; once it holds the lock, the flock succeeds on its own descriptor.
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
      still_named(AT_FDCWD, kWorkingFolderLockName, fd)) {
    ::unlinkat(AT_FDCWD, kWorkingFolderLockName, 0);
  }
}

}  // namespace orva
