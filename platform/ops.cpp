// The operations on files and folders, with the platform's failure codes. A
// copy that fails leaves no partial file: a small one under a new name is
// removed again, any other is written where its name cannot show until it
// is complete (unnamed, or under a temporary name, then put in place).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <limits>
#include <vector>

#include "platform/busy.h"
#include "platform/content.h"
#include "platform/fs_impl.h"

namespace platform {

using detail::Fd;

namespace detail {

int openTemp(System& sys, const std::string& dir, std::string& path, int& fd, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = joinPosix(dir, ".~fm" + std::to_string(getpid()) + "-" +
                              std::to_string(counter.fetch_add(1)) + ".tmp");
    fd = sys.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      return 0;
    }
    if (errno != EEXIST) {
      return errno;
    }
  }
  return EEXIST;
}

int placeNoReplace(System& sys, const std::string& from, const std::string& to) {
  if (sys.rename(from.c_str(), to.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
    return errno;
  }
  // File systems without the exclusive rename: a hard link fails on an existing name.
  if (sys.link(from.c_str(), to.c_str(), 0) == 0) {
    sys.unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST) {
    return EEXIST;
  }
  struct stat st {};
  if (lstat(to.c_str(), &st) == 0) {
    return EEXIST;
  }
  return sys.rename(from.c_str(), to.c_str(), 0) == 0 ? 0 : errno;
}

// Whole-buffer write; errno on failure.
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

// Copies bytes [from, to) of one open file into another at the same
// offsets, in the kernel where the file systems allow; errno on failure. A
// source that shrank meanwhile ends the copy early. With `toEnd`, a copy
// the kernel could not start (another file system, or a size of 0 as some
// pseudo files report) reads on to the end of the source.
int copyRange(System& sys, int in, int out, off_t from, off_t to, bool toEnd) {
  off_t inPos = from;
  off_t outPos = from;
  while (inPos < to) {
    // In pieces of 16 MiB, each followed by a beat of the busy hook.
    const ssize_t n = sys.copyFileRange(
        in, &inPos, out, &outPos, static_cast<std::size_t>(std::min<off_t>(to - inPos, 1 << 24)));
    if (n > 0) {
      stillBusy();
      continue;  // both offsets moved on
    }
    if (n == 0) {
      return 0;
    }
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
        errno == EBADF) {
      break;
    }
    if (errno != EINTR) {
      return errno;
    }
  }
  if (inPos >= to && (inPos > from || !toEnd)) {
    return 0;
  }
  if (lseek(in, inPos, SEEK_SET) < 0 || lseek(out, inPos, SEEK_SET) < 0) {
    return errno;
  }
  const off_t end = toEnd ? std::numeric_limits<off_t>::max() : to;
  std::vector<char> buf(1 << 20);
  while (inPos < end) {
    const ssize_t n = sys.read(
        in, buf.data(),
        static_cast<std::size_t>(std::min<off_t>(end - inPos, static_cast<off_t>(buf.size()))));
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return errno;
    }
    if (n == 0) {
      return 0;
    }
    if (const int err = writeAll(sys, out, buf.data(), static_cast<std::size_t>(n))) {
      return err;
    }
    stillBusy();
    inPos += n;
  }
  return 0;
}

int copyData(System& sys, int in, int out, off_t size) {
  return copyRange(sys, in, out, 0, size, true);
}

}  // namespace detail

namespace {

// Copies a file's data as copyData does, but a source holding fewer blocks
// than its size needs has holes: only its data ranges are copied and the copy
// is given the source's length, so that the holes stay holes (the kernel copy
// writes them out as zeros otherwise).
int copyKeepingHoles(System& sys, int in, int out, const struct stat& st) {
  const bool sparse = st.st_blocks * 512 < st.st_size;
  if (!sparse) {
    return detail::copyData(sys, in, out, st.st_size);
  }
  off_t data = 0;
  while (data < st.st_size) {
    data = lseek(in, data, SEEK_DATA);
    if (data < 0) {
      if (errno == ENXIO) {
        break;  // only a hole is left
      }
      return errno;
    }
    const off_t hole = lseek(in, data, SEEK_HOLE);
    if (hole < 0) {
      return errno;
    }
    const off_t end = std::min(hole, st.st_size);
    if (const int err = detail::copyRange(sys, in, out, data, end, false)) {
      return err;
    }
    data = end;
  }
  return ftruncate(out, st.st_size) == 0 ? 0 : errno;
}

bool writable(const struct stat& st) {
  return (st.st_mode & S_IWUSR) != 0;
}

// Files up to this size are copied under their final name (see placeCopy).
constexpr off_t kDirectCopyMax = 1 << 20;

FileStamp stampOf(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_size),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec),
                   static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

bool before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// File times come from a clock that moves in ticks of a few milliseconds: a
// write within the tick of the one before would leave the modification time
// as it was. So that any later write shows in a stamp, the status of a file
// changed within the current tick is read once that tick is over (waiting at
// most 50 ms, for a time set in the future). Errno on failure.
int settledStatus(int fd, struct stat& st) {
  for (int waited = 0;; ++waited) {
    if (fstat(fd, &st) != 0) {
      return errno;
    }
    timespec now{};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (before(st.st_mtim, now) || waited == 50) {
      return 0;
    }
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
}

}  // namespace

FileSystem::Impl::Placed FileSystem::Impl::openCopy(const struct stat& srcSt, const Located& at,
                                                    bool replace, mode_t born, int& fd,
                                                    std::string& temp, bool& direct) {
  static const bool linkable = access("/proc/self/fd", X_OK) == 0;
  direct = !replace && srcSt.st_size <= kDirectCopyMax;
  if (direct) {
    fd = sys.open(at.posix.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, born);
    if (fd >= 0) {
      return {};
    }
    return errno == EEXIST ? Placed{kOk, true} : Placed{detail::errorFromErrno(errno, false)};
  }
  if (!replace && linkable) {
    fd = sys.open(at.parent.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, born);
    if (fd >= 0) {
      return {};
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      return {detail::errorFromErrno(errno, false)};
    }
  }
  if (const int err = detail::openTemp(sys, at.parent, temp, fd, 0600)) {
    return {detail::errorFromErrno(err, false)};
  }
  return {};
}

ErrorCode FileSystem::Impl::fillCopy(int srcFd, const struct stat& srcSt, int out, bool direct,
                                     const std::optional<std::string>& blob) {
  if (const int err = copyKeepingHoles(sys, srcFd, out, srcSt)) {
    return detail::errorFromErrno(err);
  }
  // A target without user attributes drops the flags.
  const bool blobWritten = blob && detail::writeDosBlob(out, *blob) == 0;
  const timespec times[2] = {srcSt.st_atim, srcSt.st_mtim};
  struct stat outSt {};
  if (futimens(out, times) != 0 || fstat(out, &outSt) != 0) {
    return detail::errorFromErrno(errno);
  }
  // The creation mask, or bits beyond the permissions, need the mode set.
  const mode_t wanted = srcSt.st_mode & 07777;
  const bool modeSet = (outSt.st_mode & 07777) == wanted;
  if (!modeSet && fchmod(out, wanted) != 0) {
    return detail::errorFromErrno(errno);
  }
  if (direct && modeSet) {
    // The listing of the destination need not read the flags we just wrote.
    flags.wrote(outSt, blobWritten ? detail::decodeDosAttrib(*blob) : std::nullopt, blobWritten);
  }
  return kOk;
}

FileSystem::Impl::Placed FileSystem::Impl::placeCopy(int srcFd, const struct stat& srcSt,
                                                     const Located& at, bool replace) {
  // A source known to carry no stored flags needs none read nor written.
  std::optional<std::string> blob;
  if (!flags.knownBare(srcSt)) {
    blob = detail::readDosBlob(srcFd);
  }
  const mode_t wanted = srcSt.st_mode & 07777;
  // Writing the flags needs write permission on the file itself; either way
  // the file is born with the source's permissions.
  const mode_t born = (blob ? wanted | S_IWUSR : wanted) & 0777;
  const Keeper::Creating creating(sys, at);
  int raw = -1;
  std::string temp;
  bool direct = false;
  if (const Placed opened = openCopy(srcSt, at, replace, born, raw, temp, direct);
      opened.error != kOk || opened.nameTaken) {
    return opened;
  }
  Fd out(raw);
  const bool unnamed = !direct && temp.empty();
  if (const ErrorCode code = fillCopy(srcFd, srcSt, out.get(), direct, blob)) {
    close(out.release());
    if (!unnamed) {
      sys.unlink(direct ? at.posix.c_str() : temp.c_str());
    }
    return {code};
  }
  int placeErr = 0;
  if (unnamed) {
    // Never replaces: an existing name gives EEXIST, and the copy vanishes.
    const std::string self = "/proc/self/fd/" + std::to_string(out.get());
    placeErr = sys.link(self.c_str(), at.posix.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
  }
  if (close(out.release()) != 0) {
    const int err = errno;
    if (!temp.empty() || placeErr == 0) {
      sys.unlink(temp.empty() ? at.posix.c_str() : temp.c_str());
    }
    return {detail::errorFromErrno(err)};
  }
  if (!temp.empty()) {
    placeErr = !replace ? detail::placeNoReplace(sys, temp, at.posix)
               : sys.rename(temp.c_str(), at.posix.c_str(), 0) == 0 ? 0
                                                                    : errno;
    if (placeErr != 0) {
      sys.unlink(temp.c_str());
    }
  }
  return placeErr == EEXIST ? Placed{kOk, true} : Placed{detail::errorFromErrno(placeErr)};
}

ErrorCode FileSystem::Impl::openSource(std::string_view from, Known source, Fd& in, struct stat& st,
                                       Located& src) {
  // What stands under a listed file's name is a folder now: as if it were gone.
  const auto refused = [source](const struct stat& s) {
    return source == Known::File && S_ISDIR(s.st_mode) ? kFileNotFound : kAccessDenied;
  };
  // A source named as it is on disk is opened straight away, without a
  // lookup; one missing as named (a case variant, a folder on the way) is
  // looked up first, and opened once the target is known to be free.
  std::string exact;
  if (exactPosix(from, exact)) {
    int fd = -1;
    const ErrorCode opened = openContent(exact, fd, st, sys);
    in.reset(fd);
    if (opened == kAccessDenied) {
      return refused(st);
    }
    if (opened != kOk && opened != kFileNotFound && opened != kPathNotFound) {
      return opened;
    }
  }
  if (in.get() >= 0) {
    return kOk;
  }
  if (const ErrorCode code = locate(from, src)) {
    return code;
  }
  if (!src.exists) {
    return kFileNotFound;
  }
  if (S_ISDIR(src.st.st_mode)) {
    return refused(src.st);
  }
  st = src.st;
  return kOk;
}

ErrorCode FileSystem::Impl::copyFile(std::string_view from, std::string_view to, bool failIfExists,
                                     Known source, FileStamp* copied) {
  Fd in;
  struct stat st {};
  Located src;
  if (const ErrorCode code = openSource(from, source, in, st, src)) {
    return code;
  }
  // A new name the folder cache knows to be free needs no look on disk: the
  // exclusive creation still refuses one that appeared meanwhile.
  Located dst;
  if (const ErrorCode code = locate(to, dst, Lookup::NewName, failIfExists)) {
    return code;
  }
  if (dst.isRoot) {
    return kAccessDenied;
  }
  if (dst.exists) {
    if (failIfExists) {
      return kFileExists;
    }
    const std::uint32_t attrs = attributesOf(dst);
    const bool sameFile = dst.st.st_dev == st.st_dev && dst.st.st_ino == st.st_ino;
    if (sameFile || (attrs & (kAttrDirectory | kAttrReadOnly | kAttrHidden)) != 0) {
      return kAccessDenied;
    }
  }
  if (in.get() < 0) {
    int fd = -1;
    if (const ErrorCode code = openContent(src.posix, fd, st, sys)) {
      return code == kAccessDenied && source == Known::File && S_ISDIR(st.st_mode) ? kFileNotFound
                                                                                   : code;
    }
    in.reset(fd);
  }
  if (copied != nullptr) {
    if (const int err = settledStatus(in.get(), st)) {
      return detail::errorFromErrno(err);
    }
    *copied = stampOf(st);
  }
  return placeCopy(in.get(), st, dst, dst.exists).code(kFileExists);
}

ErrorCode FileSystem::Impl::moveFile(std::string_view from, std::string_view to, Known source,
                                     Names toNames) {
  Located src;
  Located dst;
  if (const ErrorCode code = locate(from, src)) {
    return code;
  }
  if (!src.exists) {
    return kFileNotFound;
  }
  if (src.isRoot) {
    return kAccessDenied;
  }
  // A new name the folder cache knows to be free needs no look on disk: the
  // exclusive rename still refuses one that appeared meanwhile.
  if (const ErrorCode code = locate(to, dst, lookupFor(toNames, Lookup::NewName), true)) {
    return code;
  }
  if (dst.isRoot) {
    return kAccessDenied;
  }
  // The entry itself: the lookup read it, unless it is a link (then it read
  // what the link leads to).
  struct stat srcLink = src.st;
  if (src.isLink && lstat(src.posix.c_str(), &srcLink) != 0) {
    return detail::errorFromErrno(errno);
  }
  if (source == Known::File && S_ISDIR(srcLink.st_mode)) {
    return kFileNotFound;
  }
  // The name as given: a new one is where the lookup put it.
  const std::string target = dst.exists ? detail::joinPosix(dst.parent, dst.given) : dst.posix;
  if (dst.exists) {
    struct stat dstLink {};
    const bool sameEntry = lstat(dst.posix.c_str(), &dstLink) == 0 &&
                           dstLink.st_dev == srcLink.st_dev && dstLink.st_ino == srcLink.st_ino &&
                           dst.parent == src.parent;
    if (!sameEntry) {
      return kAlreadyExists;
    }
    if (src.name == dst.given) {
      return kOk;  // moved onto itself
    }
    // A new letter case for the same name.
    return sys.rename(src.posix.c_str(), target.c_str(), 0) == 0 ? kOk
                                                                 : detail::errorFromErrno(errno);
  }
  if (S_ISDIR(srcLink.st_mode) &&
      (target == src.posix || target.compare(0, src.posix.size() + 1, src.posix + "/") == 0)) {
    return kAccessDenied;  // a folder into itself
  }
  const Keeper::Creating creating(sys, dst);
  if (dst.parentSt.st_dev == srcLink.st_dev) {
    const int err = detail::placeNoReplace(sys, src.posix, target);
    if (err != EXDEV) {  // a bind mount of the same volume still needs the copy
      return err == 0 ? kOk : detail::errorFromErrno(err);
    }
  }
  // Another volume: a complete copy first, the source deleted only then.
  if (S_ISDIR(srcLink.st_mode)) {
    return kNotSameDevice;
  }
  if (const ErrorCode code = S_ISLNK(srcLink.st_mode) ? linkAnew(src.posix, target)
                                                      : copyAcross(src.posix, srcLink, dst)) {
    return code;
  }
  if (sys.unlink(src.posix.c_str()) != 0) {
    const ErrorCode code = detail::errorFromErrno(errno);
    sys.unlink(target.c_str());  // the source stays: no second copy either
    return code;
  }
  return kOk;
}

ErrorCode FileSystem::Impl::linkAnew(const std::string& link, const std::string& target) {
  std::string text(256, '\0');
  for (;;) {
    const ssize_t n = readlink(link.c_str(), text.data(), text.size());
    if (n < 0) {
      return detail::errorFromErrno(errno);
    }
    if (static_cast<std::size_t>(n) < text.size()) {
      text.resize(static_cast<std::size_t>(n));
      break;
    }
    text.resize(text.size() * 2);
  }
  // Never replaces: an existing name gives EEXIST.
  return sys.symlink(text.c_str(), target.c_str()) == 0 ? kOk : detail::errorFromErrno(errno);
}

ErrorCode FileSystem::Impl::copyAcross(const std::string& from, const struct stat& entry,
                                       const Located& dst) {
  // Only a regular file's content is read: a pipe could wait for ever, a
  // device never end.
  if (!S_ISREG(entry.st_mode)) {
    return kAccessDenied;
  }
  int fd = -1;
  struct stat st {};
  const ErrorCode opened = openContent(from, fd, st, sys);
  Fd in(fd);
  if (opened != kOk) {
    return opened;
  }
  if (st.st_dev != entry.st_dev || st.st_ino != entry.st_ino) {
    return kSharingViolation;  // another entry took the name meanwhile
  }
  return placeCopy(in.get(), st, dst, false).code(kAlreadyExists);
}

ErrorCode FileSystem::Impl::deleteFile(std::string_view path, Known what,
                                       const FileStamp* unchanged) {
  Located at;
  if (const ErrorCode code = locateExisting(path, at, kFileNotFound)) {
    return code;
  }
  if (at.isRoot) {
    return kAccessDenied;
  }
  // The lookup read the entry itself: a link is removed as an entry, whatever it leads to.
  if (!at.isLink && S_ISDIR(at.st.st_mode)) {
    return what == Known::File ? kFileNotFound : kAccessDenied;
  }
  if (!at.isLink && !writable(at.st)) {
    return kAccessDenied;
  }
  if (unchanged != nullptr && !(stampOf(at.st) == *unchanged)) {
    return kSharingViolation;
  }
  return sys.unlink(at.posix.c_str()) == 0 ? kOk : detail::errorFromErrno(errno);
}

ErrorCode FileSystem::Impl::createDirectory(std::string_view path, Names names) {
  Located at;
  if (const ErrorCode code = locate(path, at, lookupFor(names, Lookup::NewName))) {
    return code;
  }
  if (at.isRoot) {
    return kAccessDenied;
  }
  if (at.exists) {
    return kAlreadyExists;
  }
  return sys.mkdir(at.posix.c_str(), 0777) == 0 ? kOk : detail::errorFromErrno(errno);
}

ErrorCode FileSystem::Impl::removeDirectory(std::string_view path) {
  Located at;
  if (const ErrorCode code = locate(path, at)) {
    return code;
  }
  if (at.isRoot) {
    return kAccessDenied;
  }
  if (!at.exists) {
    return kFileNotFound;
  }
  struct stat link {};
  if (lstat(at.posix.c_str(), &link) != 0 || !S_ISDIR(link.st_mode)) {
    return kNotADirectory;
  }
  if (!writable(link)) {
    return kAccessDenied;
  }
  if (sys.rmdir(at.posix.c_str()) == 0) {
    return kOk;
  }
  return errno == EEXIST ? kDirNotEmpty : detail::errorFromErrno(errno);
}

std::uint32_t FileSystem::Impl::attributesOf(const Located& at) const {
  const std::string_view name = at.isRoot ? std::string_view() : std::string_view(at.name);
  // A link's attributes are its own: nothing is read through it.
  return at.isLink ? detail::linkAttributes(name, S_ISDIR(at.st.st_mode))
                   : detail::attributesOf(name, at.st.st_mode, detail::readDosFlags(at.posix));
}

ErrorCode FileSystem::Impl::getAttributes(std::string_view path, std::uint32_t& attributes) {
  Located at;
  if (const ErrorCode code = locateExisting(path, at, kFileNotFound)) {
    return code;
  }
  attributes = attributesOf(at);
  return kOk;
}

ErrorCode FileSystem::Impl::setAttributes(std::string_view path, std::uint32_t attributes,
                                          Known what) {
  Located at;
  if (const ErrorCode code = locateExisting(path, at, kFileNotFound)) {
    return code;
  }
  if (at.isLink) {
    return kOk;  // a link keeps no attributes, and none go through it to its target
  }
  if (what == Known::File && S_ISDIR(at.st.st_mode)) {
    return kFileNotFound;
  }
  // The flags live in a user attribute, which only files and folders can
  // hold. A plain file known to carry no stored flags reads as archive
  // already: archive alone (what the full delete asks before each file) needs
  // no write.
  const bool same = S_ISREG(at.st.st_mode) && (attributes & detail::kStoredFlags) == kAttrArchive &&
                    flags.knownBare(at.st);
  const int err = same || !(S_ISREG(at.st.st_mode) || S_ISDIR(at.st.st_mode))
                      ? 0
                      : detail::writeDosFlags(sys, at.posix, attributes);
  if (err != 0 && err != ENOTSUP) {
    return detail::errorFromErrno(err);
  }
  const mode_t mode = at.st.st_mode & 07777;
  const mode_t wanted =
      (attributes & kAttrReadOnly) != 0 ? (mode & ~mode_t{0222}) : (mode | S_IWUSR);
  if (wanted != mode && sys.chmod(at.posix.c_str(), wanted) != 0) {
    return detail::errorFromErrno(errno);
  }
  return kOk;
}

ErrorCode FileSystem::Impl::setCurrentDirectory(std::string_view path, Names names) {
  Located at;
  if (const ErrorCode code = locateExisting(path, at, kFileNotFound, lookupFor(names))) {
    return code;
  }
  if (!S_ISDIR(at.st.st_mode)) {
    return kNotADirectory;
  }
  if (chdir(at.posix.c_str()) != 0) {
    return detail::errorFromErrno(errno);
  }
  cwd = lettered(at.letter, at.posix);
  driveFolders[at.letter] = cwd;
  return kOk;
}

ErrorCode FileSystem::Impl::readFile(std::string_view path, std::string& bytes,
                                     std::size_t maxBytes) {
  Located at;
  if (const ErrorCode code = locateExisting(path, at, kFileNotFound)) {
    return code;
  }
  if (S_ISDIR(at.st.st_mode)) {
    return kAccessDenied;
  }
  int fd = -1;
  struct stat st {};
  const ErrorCode opened = openContent(at.posix, fd, st, sys);
  Fd in(fd);
  if (opened != kOk) {
    return opened;
  }
  bytes.clear();
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = sys.read(in.get(), buf.data(), buf.size());
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return detail::errorFromErrno(errno);
    }
    if (n == 0) {
      return kOk;
    }
    if (bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
      bytes.clear();
      return kIoError;
    }
    bytes.append(buf.data(), static_cast<std::size_t>(n));
  }
}

}  // namespace platform
