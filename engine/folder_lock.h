// The working folder's lock: one analysis at a time in a folder. Its state is kept where a signal
// handler can reach it, so that a fatal signal removes the lock file before the process ends.
#pragma once

#include "runtime_failure.h"

namespace orva {

// The lock file of the working folder: hidden, and no name that the engine or the front end
// removes as a work file or a temporary file.
inline constexpr char kWorkingFolderLockName[] = ".ORVA-V4.lock";

// One analysis at a time in a working folder: the folder lock of ARCHITECTURE.md on the lock file
// kWorkingFolderLockName in the current folder, held from acquire() until release() or the
// destructor. A second engine in the folder waits in acquire() until the first lets go; the fatal
// signals still end it while it waits. The holder removes the lock file just before it lets go,
// also from a signal handler (remove_working_folder_lock()). Where the lock file cannot be created
// or locked (a folder that may not be written, a file system without locks), the run goes on
// without the lock: nothing can be published in such a folder either. One per process.
class WorkingFolderLock {
 public:
  WorkingFolderLock() = default;
  ~WorkingFolderLock() { release(); }
  WorkingFolderLock(const WorkingFolderLock&) = delete;
  WorkingFolderLock& operator=(const WorkingFolderLock&) = delete;

  // Waits for the lock. Throws RuntimeFailure 30 on `unit` when the lock file's name is a symbolic
  // link, a folder, a FIFO, a device or a socket: such a name is never followed, opened or removed.
  void acquire(int unit);
  // Removes the lock file and lets go of the lock; nothing when it is not held.
  void release() noexcept;
};

// Removes the lock file of the working folder when this process holds its lock. Only
// async-signal-safe calls; for a signal handler, before the process ends and lets go of the lock.
void remove_working_folder_lock() noexcept;

}  // namespace orva
