// An inode flag (FS_IMMUTABLE_FL, FS_APPEND_FL), set on a file or folder as chattr does, for the
// lifetime of an InodeFlag. Only what it changed is restored: a flag that was set before stays,
// and nothing is cleared when setting failed. Setting takes CAP_LINUX_IMMUTABLE and a file system
// that has the flags; error() says why not.
#pragma once

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

namespace orva::test {

class InodeFlag {
 public:
  InodeFlag(std::filesystem::path path, int flag) : path_(std::move(path)), flag_(flag) {
    error_ = change([&](int flags) {
      if ((flags & flag_) == 0) set_ = true;
      return flags | flag_;
    });
    if (error_ != 0) set_ = false;
  }
  ~InodeFlag() {
    if (set_) change([&](int flags) { return flags & ~flag_; });
  }
  InodeFlag(const InodeFlag&) = delete;
  InodeFlag& operator=(const InodeFlag&) = delete;

  // 0 when the flag is on, else the errno of the step that failed.
  int error() const { return error_; }

 private:
  // Reads the flags, writes what `next` makes of them; 0 or the errno.
  template <typename Next>
  int change(Next next) const {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    int flags = 0;
    int error = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
      error = errno;
    } else {
      const int wanted = next(flags);
      if (wanted != flags && ::ioctl(fd, FS_IOC_SETFLAGS, &wanted) != 0) error = errno;
    }
    ::close(fd);
    return error;
  }

  std::filesystem::path path_;
  int flag_;
  int error_ = 0;
  bool set_ = false;
};

}  // namespace orva::test
