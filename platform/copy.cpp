// Making a copy: the content read to the end of the source, into a new file
// that has no name until it is complete, then linked in under its name, which
// never replaces what another program put there meanwhile. So a copy appears
// whole or not at all, whatever its size and however the run ends.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <limits>
#include <optional>
#include <vector>

#include "platform/busy.h"
#include "platform/changer.h"
#include "platform/content.h"
#include "platform/fd.h"

namespace platform::detail {

std::string handleOf(int dir, const char* name, int flags) {
  union {
    file_handle handle;
    char bytes[sizeof(file_handle) + MAX_HANDLE_SZ];
  } buffer{};
  buffer.handle.handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  if (name_to_handle_at(dir, name, &buffer.handle, &mount, flags) != 0) {
    return {};
  }
  return std::string(buffer.bytes, sizeof(file_handle) + buffer.handle.handle_bytes);
}

bool Changer::Transfer::steady() const {
  return stampOf(opened) == stampOf(read);
}

FileStamp stampOf(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev),
                   static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size),
                   st.st_mtim.tv_sec,
                   st.st_mtim.tv_nsec,
                   st.st_ctim.tv_sec,
                   st.st_ctim.tv_nsec};
}

int openTemp(System& sys, int dir, const std::string& folder, std::string& name, int& fd,
             mode_t mode) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string bare =
        ".~fm" + std::to_string(getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    name = dir == AT_FDCWD ? joinPosix(folder, bare) : bare;
    fd = sys.openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      return 0;
    }
    if (errno != EEXIST) {
      return errno;
    }
  }
  return EEXIST;
}

int placeNoReplace(System& sys, int fromDir, const std::string& from, int toDir,
                   const std::string& to) {
  if (sys.renameat(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return errno;
  }
  // File systems without the exclusive rename: a hard link fails on an existing name.
  if (sys.linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0) {
    sys.unlinkat(fromDir, from.c_str(), 0);
    return 0;
  }
  if (errno == EEXIST) {
    return EEXIST;
  }
  struct stat st {};
  if (sys.fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return EEXIST;
  }
  return sys.renameat(fromDir, from.c_str(), toDir, to.c_str(), 0) == 0 ? 0 : errno;
}

int writeAll(System& sys, int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = sys.write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return 0;
}

namespace {

constexpr off_t kToTheEnd = std::numeric_limits<off_t>::max();

// Copies bytes from `pos` up to `limit` (kToTheEnd: as far as the file goes
// when the copy reaches what it knew of its end) at the same offsets, in the
// kernel where the file systems allow, in pieces each followed by a busy beat;
// `pos` is where it stopped. errno on failure.
int copyFrom(System& sys, int in, int out, off_t& pos, off_t limit) {
  off_t end = limit;
  struct stat st {};
  if (limit == kToTheEnd) {
    if (fstat(in, &st) != 0) {
      return errno;
    }
    end = st.st_size;
  }
  // A file that tells no size (as pseudo files do) is read to its end.
  bool kernel = end > pos;
  while (kernel) {
    off_t outPos = pos;
    while (pos < end) {
      const ssize_t n = sys.copyFileRange(
          in, &pos, out, &outPos, static_cast<std::size_t>(std::min<off_t>(end - pos, 1 << 24)));
      if (n > 0) {
        stillBusy();
        continue;
      }
      if (n == 0) {
        return 0;  // shorter than it was: the reader sees it changed
      }
      if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
          errno == EBADF) {
        kernel = false;
        break;
      }
      if (errno != EINTR) {
        return errno;
      }
    }
    if (!kernel || limit != kToTheEnd) {
      break;
    }
    // What was written meanwhile is copied on.
    if (fstat(in, &st) != 0) {
      return errno;
    }
    if (st.st_size <= pos) {
      return 0;
    }
    end = st.st_size;
  }
  if (pos >= limit) {
    return 0;
  }
  if (lseek(in, pos, SEEK_SET) < 0 || lseek(out, pos, SEEK_SET) < 0) {
    return errno;
  }
  std::vector<char> buf(1 << 20);
  while (pos < limit) {
    const ssize_t n = readContent(
        sys, in, buf.data(),
        static_cast<std::size_t>(std::min<off_t>(limit - pos, static_cast<off_t>(buf.size()))));
    if (n < 0) {
      return errno;
    }
    if (n == 0) {
      return 0;
    }
    if (const int err = writeAll(sys, out, buf.data(), static_cast<std::size_t>(n))) {
      return err;
    }
    stillBusy();
    pos += n;
  }
  return 0;
}

}  // namespace

int copyContent(System& sys, int in, int out, const struct stat& st) {
  off_t pos = 0;
  // A source holding fewer blocks than its size needs has holes: only its
  // data ranges are copied, so that the holes stay holes (the kernel copy
  // writes them out as zeros otherwise).
  const bool sparse = st.st_blocks * 512 < st.st_size;
  while (sparse && pos < st.st_size) {
    const off_t data = lseek(in, pos, SEEK_DATA);
    if (data < 0) {
      if (errno != ENXIO) {
        return errno;
      }
      break;  // only a hole is left
    }
    const off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) {
      return errno;
    }
    pos = data;
    if (const int err = copyFrom(sys, in, out, pos, std::min(hole, st.st_size))) {
      return err;
    }
  }
  if (sparse) {
    pos = st.st_size;
  }
  if (const int err = copyFrom(sys, in, out, pos, kToTheEnd)) {
    return err;
  }
  return sparse && ftruncate(out, std::max(pos, st.st_size)) != 0 ? errno : 0;
}

}  // namespace platform::detail

namespace platform::detail {
namespace {

// The time of a status that a write within the same tick of the file clock
// would leave as it is.
bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// How an unnamed file is linked in: by its descriptor where the process may
// (AT_EMPTY_PATH needs the right to read any file), else through its /proc entry.
std::atomic<bool> linkByDescriptor{true};

int linkUnnamed(System& sys, int fd, int dir, const char* name) {
  if (linkByDescriptor.load(std::memory_order_relaxed)) {
    if (sys.linkat(fd, "", dir, name, AT_EMPTY_PATH) == 0) {
      return 0;
    }
    if (errno != ENOENT && errno != EPERM && errno != EINVAL) {
      return errno;
    }
    linkByDescriptor.store(false, std::memory_order_relaxed);
  }
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  return sys.linkat(AT_FDCWD, self.c_str(), dir, name, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

// Whether a failure to carry an extended attribute only means the target
// cannot hold it (its file system keeps none of that kind, or only a
// privileged user may set it), which a move accepts as `mv` does.
bool cannotHold(int err) {
  return err == ENOTSUP || err == EPERM || err == EACCES || err == EINVAL;
}

int writeAttributes(System& sys, int fd,
                    const std::vector<std::pair<std::string, std::string>>& attributes) {
  for (const auto& [name, value] : attributes) {
    if (sys.fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0 && !cannotHold(errno)) {
      return errno;
    }
  }
  return 0;
}

}  // namespace

// File times come from a clock that moves in ticks of a few milliseconds: a
// write within the tick of the one before would leave the times as they
// were. So the status of a file changed within the current tick is read
// again once that tick is over (waiting at most 50 ms, for a time set in
// the future). This is the kernel's own clock, which no test can move.
int statusPastItsTick(int fd, struct stat& st) {
  for (int waited = 0;; ++waited) {
    if (fstat(fd, &st) != 0) {
      return errno;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if ((before(st.st_mtim, now) && before(st.st_ctim, now)) || waited == 50) {
      return 0;
    }
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

ErrorCode Changer::openSource(const Entry& src, Expect expect, Transfer& t) {
  if (!src.exists) {
    return kFileNotFound;
  }
  // What stands under a listed file's name is a folder now: as if it were gone.
  if (S_ISDIR(src.st.st_mode)) {
    return expect == Expect::File ? kFileNotFound : kAccessDenied;
  }
  if (src.isLink && S_ISLNK(src.st.st_mode)) {
    return kFileNotFound;  // a dangling link, or a loop
  }
  int fd = -1;
  const ErrorCode opened = openContentAt(sys_, src.folder->fd(), src.at(), fd, t.opened);
  t.in.reset(fd);
  return opened;
}

Changer::Placed Changer::openCopy(const Entry& at, bool replace, mode_t born, Transfer& t) {
  int fd = -1;
  if (!replace) {
    fd = sys_.openat(at.folder->fd(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, born);
    if (fd >= 0) {
      t.out.reset(fd);
      return {};
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return {errorFromErrno(errno, false)};
    }
  }
  // A folder that cannot hold an unnamed file: a hidden temporary name.
  if (const int err = openTemp(sys_, at.folder->fd(), {}, t.temp, fd, born)) {
    return {errorFromErrno(err, false)};
  }
  t.out.reset(fd);
  return {};
}

ErrorCode Changer::keepIdentity(Transfer& t, Keep keep) {
  const struct stat& src = t.read;
  struct stat out {};
  if (fstat(t.out.get(), &out) != 0) {
    return errorFromErrno(errno);
  }
  std::vector<std::pair<std::string, std::string>> plain;
  std::vector<std::pair<std::string, std::string>> acls;
  if (keep == Keep::Move) {
    // The owner where the user may (root), else the group where the user
    // is one of its members; neither is an error when refused.
    if ((out.st_uid != src.st_uid || out.st_gid != src.st_gid) &&
        sys_.fchown(t.out.get(), src.st_uid, src.st_gid) != 0) {
      sys_.fchown(t.out.get(), static_cast<uid_t>(-1), src.st_gid);
    }
    if (fstat(t.out.get(), &out) != 0) {
      return errorFromErrno(errno);
    }
    // Access lists apart: they must follow the mode.
    for (auto& attribute : extendedAttributes(nullptr, t.in.get())) {
      (attribute.first.starts_with("system.posix_acl_") ? acls : plain)
          .push_back(std::move(attribute));
    }
  }
  // Attributes while the new file is still writable by its owner.
  if (const int err = writeAttributes(sys_, t.out.get(), plain)) {
    return errorFromErrno(err);
  }
  if (t.blob) {
    t.blobWritten =
        sys_.fsetxattr(t.out.get(), kDosAttribName, t.blob->data(), t.blob->size(), 0) == 0;
    if (!t.blobWritten && !cannotHold(errno)) {
      return errorFromErrno(errno);
    }
  }
  // A set-id bit goes only with the owner (and group) it was given by.
  mode_t wanted = src.st_mode & 07777;
  if (out.st_uid != src.st_uid) {
    wanted &= ~mode_t{S_ISUID | S_ISGID};
  } else if (out.st_gid != src.st_gid) {
    wanted &= ~mode_t{S_ISGID};
  }
  if ((out.st_mode & 07777) != wanted && sys_.fchmod(t.out.get(), wanted) != 0) {
    return errorFromErrno(errno);
  }
  // An access list after the mode, which carries its group bits.
  if (const int err = writeAttributes(sys_, t.out.get(), acls)) {
    return errorFromErrno(err);
  }
  const timespec times[2] = {src.st_atim, src.st_mtim};
  return sys_.futimens(t.out.get(), times) == 0 ? kOk : errorFromErrno(errno);
}

ErrorCode Changer::fillCopy(Transfer& t, Keep keep) {
  if (const int err = copyContent(sys_, t.in.get(), t.out.get(), t.opened)) {
    return errorFromErrno(err);
  }
  // What the copy holds is the source as it stands after the last read.
  if (fstat(t.in.get(), &t.read) != 0) {
    return errorFromErrno(errno);
  }
  return keepIdentity(t, keep);
}

Changer::Placed Changer::linkCopy(Transfer& t, const Entry& at, bool replace) {
  const int dir = at.folder->fd();
  const std::string& name = replace ? at.name : at.given;
  int err = 0;
  if (t.temp.empty()) {
    // Never replaces: an existing name gives EEXIST, and the copy vanishes.
    err = linkUnnamed(sys_, t.out.get(), dir, name.c_str());
  } else {
    err = !replace ? placeNoReplace(sys_, dir, t.temp, dir, name)
          : sys_.renameat(dir, t.temp.c_str(), dir, name.c_str(), 0) == 0 ? 0
                                                                          : errno;
    if (err != 0) {
      sys_.unlinkat(dir, t.temp.c_str(), 0);
    }
  }
  if (err == 0 && fstat(t.out.get(), &t.placed) != 0) {
    err = errno;
  }
  // A file system that reports a failed write only when the file is closed.
  if (close(t.out.release()) != 0 && err == 0) {
    err = errno;
    sys_.unlinkat(dir, name.c_str(), 0);
  }
  return err == EEXIST ? Placed{kOk, true} : Placed{errorFromErrno(err)};
}

Changer::Placed Changer::placeCopy(Transfer& t, const Entry& at, bool replace, Keep keep) {
  // A source known to carry no stored flags needs none read nor written.
  if (keep == Keep::Copy && !flags_.knownBare(t.opened)) {
    t.blob = readDosBlob(t.in.get());
  }
  // Unnamed, only its owner may reach it until it is complete.
  const Keeper::Creating creating(sys_, at);
  if (const Placed opened = openCopy(at, replace, 0600, t);
      opened.error != kOk || opened.nameTaken) {
    return opened;
  }
  ErrorCode code = fillCopy(t, keep);
  // A move takes only a source that held still while it was read.
  if (code == kOk && keep == Keep::Move && !t.steady()) {
    code = kSharingViolation;
  }
  if (code != kOk) {
    t.out.reset();
    if (!t.temp.empty()) {
      sys_.unlinkat(at.folder->fd(), t.temp.c_str(), 0);
    }
    return {code};
  }
  const Placed placed = linkCopy(t, at, replace);
  if (placed.error == kOk && !placed.nameTaken && keep == Keep::Copy) {
    // The listing of the destination need not read the flags we just wrote.
    flags_.wrote(t.placed, t.blobWritten ? decodeDosAttrib(*t.blob) : std::nullopt, t.blobWritten);
  }
  return placed;
}

}  // namespace platform::detail
