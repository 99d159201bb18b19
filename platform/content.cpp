/*
 * Opens only a regular file for reading: its type is checked from its status before the open and
 * again on the opened descriptor. Reads repeat when a signal cuts them short.
 */
#include "platform/content.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/detail.h"

namespace platform {

ErrorCode openContentAt(System& system, int dir, const char* name, int& fd, struct stat& st) {
  fd = -1;
  if (system.fstatat(dir, name, &st, 0) != 0) {
    return detail::errorFromErrno(errno);
  }
  if (!S_ISREG(st.st_mode)) {
    return kAccessDenied;
  }
  const int raw = system.openat(dir, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (raw < 0) {
    return detail::errorFromErrno(errno);
  }
  if (fstat(raw, &st) != 0 || !S_ISREG(st.st_mode)) {
    const int err = errno;
    close(raw);
    // If fstat failed, `st` still holds the earlier regular status, so errno is reported.
    // Otherwise the entry was swapped for a non-regular one, giving kAccessDenied.
    return S_ISREG(st.st_mode) ? detail::errorFromErrno(err) : kAccessDenied;
  }
  fd = raw;
  return kOk;
}

ErrorCode openContent(const std::string& posix, int& fd, struct stat& st, System& system) {
  return openContentAt(system, AT_FDCWD, posix.c_str(), fd, st);
}

ssize_t readContent(System& system, int fd, void* buffer, std::size_t size) {
  for (;;) {
    const ssize_t n = system.read(fd, buffer, size);
    // Only EINTR repeats the read; EAGAIN from the non-blocking descriptor returns -1 at once.
    if (n >= 0 || errno != EINTR) {
      return n;
    }
  }
}

}  // namespace platform
