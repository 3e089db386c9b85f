// A library to preload into a program under test: a file that opens only
// when the test lets it. While the file named by $HOLD_OPENS_CONTROL
// exists, every open of the path it holds (its first line) waits until the
// control file is gone; the first open held creates "$HOLD_OPENS_CONTROL.held",
// so the test knows the program is waiting. Every other open is the
// system's. Tests build it with the system's C compiler.

#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

typedef int (*openat_fn)(int, const char*, int, ...);

static openat_fn real_openat(void) {
  static openat_fn real;
  if (real == NULL) real = (openat_fn)dlsym(RTLD_NEXT, "openat");
  return real;
}

// The control file's first line, or "" when it does not exist.
static int held_path(const char* control, char* path, size_t size) {
  const int fd = real_openat()(AT_FDCWD, control, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t got = read(fd, path, size - 1);
  close(fd);
  if (got <= 0) return 0;
  path[got] = 0;
  path[strcspn(path, "\n")] = 0;
  return path[0] != 0;
}

// `name` opened from `directory` as an absolute path.
static int absolute(int directory, const char* name, char* path, size_t size) {
  if (name[0] == '/') return snprintf(path, size, "%s", name) < (int)size;
  char base[4096];
  if (directory == AT_FDCWD) {
    if (getcwd(base, sizeof base) == NULL) return 0;
  } else {
    char link[64];
    snprintf(link, sizeof link, "/proc/self/fd/%d", directory);
    const ssize_t got = readlink(link, base, sizeof base - 1);
    if (got < 0) return 0;
    base[got] = 0;
  }
  return snprintf(path, size, "%s/%s", base, name) < (int)size;
}

static void wait_if_held(int directory, const char* name) {
  const char* control = getenv("HOLD_OPENS_CONTROL");
  if (control == NULL || *control == 0 || name == NULL || access(control, F_OK) != 0) return;
  char held[4096];
  char opened[8192];
  if (!held_path(control, held, sizeof held) || !absolute(directory, name, opened, sizeof opened)) return;
  if (strcmp(held, opened) != 0) return;
  const int saved = errno;
  char marker[4200];
  snprintf(marker, sizeof marker, "%s.held", control);
  const int mark = real_openat()(AT_FDCWD, marker, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (mark >= 0) close(mark);
  const struct timespec step = {0, 10 * 1000 * 1000};
  while (access(control, F_OK) == 0) nanosleep(&step, NULL);
  errno = saved;
}

static mode_t mode_of(int flags, va_list arguments) {
  return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(arguments, int) : 0;
}

int openat(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  wait_if_held(directory, name);
  return real_openat()(directory, name, flags, mode);
}

int openat64(int directory, const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  wait_if_held(directory, name);
  return real_openat()(directory, name, flags, mode);
}

int open(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  wait_if_held(AT_FDCWD, name);
  return real_openat()(AT_FDCWD, name, flags, mode);
}

int open64(const char* name, int flags, ...) {
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = mode_of(flags, arguments);
  va_end(arguments);
  wait_if_held(AT_FDCWD, name);
  return real_openat()(AT_FDCWD, name, flags, mode);
}

// The forms a fortified build calls.
int __open_2(const char* name, int flags) { return open(name, flags); }
int __open64_2(const char* name, int flags) { return open(name, flags); }
int __openat_2(int directory, const char* name, int flags) { return openat(directory, name, flags); }
int __openat64_2(int directory, const char* name, int flags) { return openat(directory, name, flags); }
