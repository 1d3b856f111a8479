// Preloaded into the engine by tests (LD_PRELOAD), beside hold_rename.cpp: sends the engine a
// signal the moment a given file has been opened, before the engine has done anything with the
// descriptor, so that a test can put a signal exactly there.
//   ORVA_TEST_SIGNAL_AT_OPEN="NAME,SIGNAL"
// After the first openat(..., NAME, ...) that succeeds, the engine raises SIGNAL; a signal that the
// engine holds back then stays pending until it lets it through.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int openat(int dir, const char* name, int flags, ...) {
  using Openat = int (*)(int, const char*, int, ...);
  static const auto next = reinterpret_cast<Openat>(::dlsym(RTLD_NEXT, "openat"));
  static bool sent = false;
  mode_t mode = 0;
  if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  const int fd = next(dir, name, flags, mode);
  const int saved = errno;
  const char* setting = std::getenv("ORVA_TEST_SIGNAL_AT_OPEN");
  char wanted[256];
  int signal = 0;
  if (!sent && fd >= 0 && setting != nullptr &&
      std::sscanf(setting, "%255[^,],%d", wanted, &signal) == 2 && std::strcmp(name, wanted) == 0) {
    sent = true;
    ::raise(signal);
  }
  errno = saved;
  return fd;
}
