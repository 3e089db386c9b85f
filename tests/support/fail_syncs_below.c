// A library to preload into a program under test: fsync and fdatasync
// answer EIO for every file or folder below $FAIL_SYNC_BELOW (a failing
// disk under one folder); every other call is the system's. Tests build
// it with the system's C compiler.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int below(int fd) {
  const char* folder = getenv("FAIL_SYNC_BELOW");
  if (folder == NULL || *folder == 0) return 0;
  char link[64];
  char path[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t size = readlink(link, path, sizeof path - 1);
  if (size < 0) return 0;
  path[size] = 0;
  return strncmp(path, folder, strlen(folder)) == 0;
}

int fsync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
  if (below(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}

int fdatasync(int fd) {
  static int (*real)(int);
  if (real == NULL) real = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
  if (below(fd)) {
    errno = EIO;
    return -1;
  }
  return real(fd);
}
