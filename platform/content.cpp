#include "platform/content.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/detail.h"

namespace platform {

ErrorCode openContent(const std::string& posix, int& fd, struct stat& st, System& system) {
  fd = -1;
  if (stat(posix.c_str(), &st) != 0) {
    return detail::errorFromErrno(errno);
  }
  if (!S_ISREG(st.st_mode)) {
    return kAccessDenied;
  }
  const int raw = system.open(posix.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (raw < 0) {
    return detail::errorFromErrno(errno);
  }
  // No other status flag was asked for: clearing them all clears O_NONBLOCK.
  if (fstat(raw, &st) != 0 || !S_ISREG(st.st_mode) || fcntl(raw, F_SETFL, 0) != 0) {
    const int err = errno;
    close(raw);
    return S_ISREG(st.st_mode) ? detail::errorFromErrno(err) : kAccessDenied;
  }
  fd = raw;
  return kOk;
}

}  // namespace platform
