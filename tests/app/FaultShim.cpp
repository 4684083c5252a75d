// Preloaded (LD_PRELOAD) into the program by the fault tests, to fail what a disk or a system
// rarely fails on request:
//   FAULT_WRITE_FILE=path, FAULT_WRITE_AT=n: the n-th write() to that file (from 1) fails with
//     EIO and writes nothing; every other write() goes through.
//   FAULT_WRITE_FILE=path, FAULT_CLOSE=1: close() of that file closes it and answers EIO, as a
//     network file system tells of a write it could not make.
//   FAULT_NO_UTF8_LOCALE=1: newlocale() has no C.UTF-8 locale.
#include <dlfcn.h>
#include <errno.h>
#include <locale.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

long g_writes = 0;  // writes to the watched file so far

// Whether fd is the file the variable names (the same file, whatever way it was opened).
bool IsWatched(int fd) {
  const char* path = getenv("FAULT_WRITE_FILE");
  if (path == nullptr) return false;
  struct stat byFd, byPath;
  return fstat(fd, &byFd) == 0 && stat(path, &byPath) == 0 && byFd.st_dev == byPath.st_dev &&
         byFd.st_ino == byPath.st_ino;
}

}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
  if (IsWatched(fd)) {
    const char* at = getenv("FAULT_WRITE_AT");
    if (at != nullptr && ++g_writes == atol(at)) {
      errno = EIO;
      return -1;
    }
  }
  return syscall(SYS_write, fd, data, size);
}

extern "C" int close(int fd) {
  const bool fails = getenv("FAULT_CLOSE") != nullptr && IsWatched(fd);
  const long rc = syscall(SYS_close, fd);
  if (fails && rc == 0) {
    errno = EIO;
    return -1;
  }
  return static_cast<int>(rc);
}

extern "C" locale_t newlocale(int mask, const char* name, locale_t base) {
  if (getenv("FAULT_NO_UTF8_LOCALE") != nullptr && name != nullptr &&
      strcmp(name, "C.UTF-8") == 0) {
    errno = ENOENT;
    return static_cast<locale_t>(0);
  }
  using NewLocale = locale_t (*)(int, const char*, locale_t);
  static const auto real = reinterpret_cast<NewLocale>(dlsym(RTLD_NEXT, "newlocale"));
  return real(mask, name, base);
}
