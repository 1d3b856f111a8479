/*
 * Checks names without following symbolic links. open_folder_of walks the folder part of a path
 * one name at a time, starting from the root or the working folder, and classifies each name with
 * fstatat before opening it. examine reads the type, the permission bits and the immutable and
 * append-only attributes through statx, and is_read_only and replace_refused decide from that
 * entry whether an output file may replace a name. still_named compares the identity of an open
 * file with what its name now points to.
 */
#include "path_safety.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "runtime_failure.h"

namespace orva {

bool still_named(int folder_fd, const char* name, int fd) noexcept {
  struct stat opened {};
  struct stat named {};
  // A file removed since it was opened has no links left, so a zero link count fails even before
  // the name is looked up.
  return ::fstat(fd, &opened) == 0 && opened.st_nlink > 0 &&
         ::fstatat(folder_fd, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && same_file(opened, named);
}

int open_folder_of(const std::string& path, std::string& base, int& failure) {
  const size_t slash = path.rfind('/');
  base = slash == std::string::npos ? path : path.substr(slash + 1);
  // An absolute path starts from the root, any other from the working folder.
  int fd = ::open(path[0] == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    failure = open_failure_number(errno);
    return -1;
  }
  if (slash == std::string::npos) return fd;
  const std::string folders = path.substr(0, slash);
  // Splits the folder part at each slash. For "/a//b/out", folders is "/a//b" and the parts are
  // "", "a", "", "b". Empty parts and "." are skipped, so a leading slash, a doubled slash or "./"
  // does not fail.
  for (size_t pos = 0; pos <= folders.size();) {
    size_t end = folders.find('/', pos);
    if (end == std::string::npos) end = folders.size();
    const std::string part = folders.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty() || part == ".") continue;
    int error = 0;
    struct stat st {};
    if (::fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      error = errno;
    } else if (S_ISLNK(st.st_mode)) {
      error = ELOOP;
    } else if (!S_ISDIR(st.st_mode)) {
      error = ENOTDIR;
    }
    const int next =
        error != 0 ? -1 : ::openat(fd, part.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0 && error == 0) error = errno;
    ::close(fd);
    if (next < 0) {
      failure = open_failure_number(error);
      return -1;
    }
    fd = next;
  }
  return fd;
}

bool examine(int folder_fd, const std::string& base, Entry& entry) {
  struct statx sx {};
  if (::statx(folder_fd, base.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_MODE, &sx) != 0) {
    return false;
  }
  entry.mode = sx.stx_mode;
  // Either attribute makes a rename over the file fail, whatever the permissions.
  entry.unchangeable = (sx.stx_attributes & (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND)) != 0;
  return true;
}

bool is_read_only(int folder_fd, const std::string& base, const Entry& entry) {
  // No write bit at all counts as read-only even for root, who would otherwise pass the access
  // test.
  if ((entry.mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || entry.unchangeable) return true;
  // The test uses the effective ids. Only these three errors mean read-only; any other failure
  // leaves the file replaceable.
  return ::faccessat(folder_fd, base.c_str(), W_OK, AT_EACCESS) != 0 &&
         (errno == EACCES || errno == EROFS || errno == EPERM);
}

int replace_refused(int folder_fd, const std::string& base) {
  if (base.size() > NAME_MAX) return ENAMETOOLONG;
  if (base.empty() || base == "." || base == "..") return EISDIR;
  Entry entry;
  // A name that does not exist yet may be created, so ENOENT gives 0.
  if (!examine(folder_fd, base, entry)) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(entry.mode)) return EISDIR;
  // A symbolic link is itself replaced by the rename, never written through.
  if (S_ISLNK(entry.mode)) return 0;
  if (!S_ISREG(entry.mode)) return EBUSY;
  if (is_read_only(folder_fd, base, entry)) return EACCES;
  return 0;
}

}  // namespace orva
