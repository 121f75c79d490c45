// Loaded with LD_PRELOAD: a file whose name holds "hung-mount" is on a network file system
// whose server went away: a read of it never answers. Every other file is the system's.
#include <dlfcn.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

bool Hangs(int fd) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  return std::strstr(path, "hung-mount") != nullptr;
}

[[noreturn]] void HangForEver() {
  for (;;) pause();  // a signal handled on this thread does not end it either
}

// NFS's, a file system whose reads may hang.
constexpr long kNfsMagic = 0x6969;

using FstatfsFunction = int (*)(int, struct statfs*);
using PreadFunction = ssize_t (*)(int, void*, size_t, off_t);
using ReadFunction = ssize_t (*)(int, void*, size_t);

}  // namespace

extern "C" {

int fstatfs(int fd, struct statfs* where) {
  static const auto real = reinterpret_cast<FstatfsFunction>(dlsym(RTLD_NEXT, "fstatfs"));
  const int answer = real(fd, where);
  if (answer == 0 && Hangs(fd)) where->f_type = kNfsMagic;
  return answer;
}

int fstatfs64(int fd, struct statfs64* where) {
  static const auto real =
      reinterpret_cast<int (*)(int, struct statfs64*)>(dlsym(RTLD_NEXT, "fstatfs64"));
  const int answer = real(fd, where);
  if (answer == 0 && Hangs(fd)) where->f_type = kNfsMagic;
  return answer;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
  if (Hangs(fd)) HangForEver();
  static const auto real = reinterpret_cast<PreadFunction>(dlsym(RTLD_NEXT, "pread"));
  return real(fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
  return pread(fd, buffer, count, offset);
}

ssize_t read(int fd, void* buffer, size_t count) {
  if (Hangs(fd)) HangForEver();
  static const auto real = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  return real(fd, buffer, count);
}

}  // extern "C"
