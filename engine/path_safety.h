// Names looked at without following symbolic links: a name's folder opened one folder at a time,
// what a name is, whether an output file may replace it (the read-only rule of ARCHITECTURE.md),
// and whether an open file still has the name it was opened by. The output files (output_unit.h)
// and the working folder's lock (folder_lock.h) reach their names through these.
#pragma once

#include <sys/stat.h>

#include <string>

namespace orva {

// True when `a` and `b` describe the same file.
inline bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// True when `name` in `folder_fd` still names the open file `fd`, and that file still has a name:
// no other process has removed or replaced it since it was opened. Only async-signal-safe calls.
bool still_named(int folder_fd, const char* name, int fd) noexcept;

// Opens the folder part of `path` one folder at a time, following no symbolic link, and returns its
// descriptor (O_PATH) with the last part of the name in `base`; -1 with the open-failure number in
// `failure` when a folder is missing, is not a folder or is a link.
int open_folder_of(const std::string& path, std::string& base, int& failure);

// What an earlier file of a name is: its type and permissions, and whether it may not be changed
// at all (immutable or append-only, which no permission, root's included, overrides).
struct Entry {
  mode_t mode = 0;
  bool unchangeable = false;
};

// The entry `base` in `folder_fd`, the name itself when it is a symbolic link; false with errno
// set when there is none.
bool examine(int folder_fd, const std::string& base, Entry& entry);

// True when the regular file `base` in `folder_fd` is read-only: this process may not write it, no
// write permission is set at all, or it is immutable or append-only (a rename over it fails). The
// second test makes a file that the user marked read-only one for root too, so that it is kept
// whoever runs the engine; EPERM is how a file system that shows no attributes answers for an
// immutable file.
bool is_read_only(int folder_fd, const std::string& base, const Entry& entry);

// Why `base` in `folder_fd` cannot be replaced by an output file (an errno value), or 0: a folder,
// a read-only regular file (kept, as the user marked it: the report, DEF.OUT and MODULI.OUT
// alike), or something other than a regular file or a symbolic link (a device or a pipe is never
// replaced).
int replace_refused(int folder_fd, const std::string& base);

}  // namespace orva
